#pragma once

#include "core/Color4B.h"
#include "scene/Layer.h"
#include "scene/TextFieldDelegate.h"

#include <cstdint>
#include <string>

namespace lark {
class Action;
class EventListenerCustom;
class EventListenerTouchOneByOne;
class LayerColor;
class Sprite;
} // namespace lark

class XEditBoxDelegate;
class XTextInputField;

/// A one-line text entry: a background picture, the text clipped to the box's
/// text area (the box less its left and right insets, none by default) and
/// scrolled left when it grows past it (its field then lays out and draws
/// only the end that reaches across the area), a blinking caret while focused,
/// an optional digits-only filter and an optional password display. A tap
/// released inside the box focuses it (the keyboard's text comes in through
/// its text field); a touch that begins or ends outside unfocuses it, on the
/// engine's screen or on a native view over it (a map, a web page). The box
/// owns the text; every change is reported to its delegate.
class XEditBox : public lark::Layer, public lark::TextFieldDelegate {
public:
    /// Input modes: any text, or only digits and ".".
    static constexpr int kInputAny = 0;
    static constexpr int kInputNumeric = 1;
    /// Display modes: the text, or one "*" per byte.
    static constexpr int kDisplayText = 0;
    static constexpr int kDisplayPassword = 1;

    /// An empty background name leaves that state's picture unchanged (an
    /// empty normal background gives an empty picture).
    static XEditBox* create(const std::string& placeholder, const std::string& normalBackground,
                            const std::string& focusedBackground, const std::string& fontName,
                            const lark::Color4B& textColor, float fontSize);
    ~XEditBox() override;

    bool init(const std::string& placeholder, const std::string& normalBackground,
              const std::string& focusedBackground, const std::string& fontName,
              const lark::Color4B& textColor, float fontSize);

    void setInputMode(int mode) { _inputMode = mode; }
    int getInputMode() const { return _inputMode; }
    void setDisplayMode(int mode) { _displayMode = mode; }
    int getDisplayMode() const { return _displayMode; }
    /// Keeps the placeholder, the text and the caret between `left` points
    /// from the box's left edge and `right` points from its right edge (a
    /// rounded border, an icon inside the box); the text is clipped there.
    void setTextInsets(float left, float right);
    float getLeftInset() const { return _leftInset; }
    float getRightInset() const { return _rightInset; }
    /// Not retained.
    void setDelegate(XEditBoxDelegate* delegate) { _delegate = delegate; }
    std::string getText() const { return _text; }
    bool isFocused() const { return _focused; }

    /// Every byte a digit or "."; true for the empty text.
    static bool isNumeric(const std::string& text);

    /// Appends the text when the input mode allows it, then refreshes.
    bool insertText(const std::string& text);
    /// Removes the last whole character of the text, then refreshes; nothing
    /// at all (no refresh, no report) when the text is empty.
    bool deleteBackward();

    void onEnter() override;
    void onExit() override;
    bool onTouchBegan(lark::Touch* touch, lark::Event* event) override;
    void onTouchEnded(lark::Touch* touch, lark::Event* event) override;

    // The text field's questions.
    bool onTextFieldAttach(lark::TextFieldTTF* sender) override { return false; }
    bool onTextFieldDetach(lark::TextFieldTTF* sender) override { return false; }
    bool onTextFieldInsertText(lark::TextFieldTTF* sender, const char* text, size_t length) override;
    bool onTextFieldDeleteBackward(lark::TextFieldTTF* sender, const char* deletedText,
                                   size_t length) override;

    XTextInputField* getTextField() const { return _field; }
    lark::LayerColor* getCaret() const { return _caret; }
    lark::Sprite* getBackground() const { return _background; }

private:
    void focus();
    void unfocus();
    void refreshDisplay();
    /// Places the text in the text area (scrolled when too long) and the caret after it.
    void layoutText();
    bool hits(lark::Touch* touch) const;
    /// Removes the touch and overlay listeners, when made.
    void removeListeners();

    lark::EventListenerTouchOneByOne* _touchListener = nullptr;
    lark::EventListenerCustom* _overlayTouchListener = nullptr;
    XTextInputField* _field = nullptr;
    lark::LayerColor* _caret = nullptr;
    std::string _text;
    lark::Action* _blink = nullptr;
    std::string _placeholder;
    int _inputMode = kInputAny;
    int _displayMode = kDisplayText;
    std::string _focusedBackground;
    std::string _normalBackground;
    lark::Sprite* _background = nullptr;
    lark::LayerColor* _stencil = nullptr; // the clipping node's
    float _leftInset = 0;
    float _rightInset = 0;
    XEditBoxDelegate* _delegate = nullptr;
    bool _focused = false;
    /// When the press on the box was given (XScreens::inputMark).
    uint32_t _pressGiven = 0;
};
