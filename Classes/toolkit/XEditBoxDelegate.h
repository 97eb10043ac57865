#pragma once

class XEditBox;

/// Told of every change of an edit box's text.
class XEditBoxDelegate {
public:
    virtual ~XEditBoxDelegate() = default;
    virtual void onTextChanged(XEditBox* box) = 0;
};
