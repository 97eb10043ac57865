#pragma once

#include "toolkit/XMenuNode.h"

namespace lark {
class Node;
} // namespace lark

/// A button made of any node (list rows, advertising pictures, the message
/// box's buttons). The selected and disabled nodes are optional.
class XMenuLayer : public XMenuNode {
public:
    /// Returns the item even when its initialiser failed.
    static XMenuLayer* create(lark::Node* normal, lark::Node* selected, lark::Node* disabled,
                              const Callback& callback);

    ~XMenuLayer() override;

    virtual bool initWithLayers(lark::Node* normal, lark::Node* selected, lark::Node* disabled,
                                const Callback& callback);

    void selected() override;
    void activate() override;
    void unselected() override;
    void pressCancelled() override;
    void setEnabled(bool enabled) override;

    lark::Node* getNormalNode() const { return _normal; }
    lark::Node* getSelectedNode() const { return _selectedNode; }
    lark::Node* getDisabledNode() const { return _disabledNode; }

private:
    void showPressed();
    void showNormal();
    /// The enabled or the disabled look, as the item is now.
    void showEnabledLook();

    // Children of the item.
    lark::Node* _normal = nullptr;
    lark::Node* _selectedNode = nullptr;
    lark::Node* _disabledNode = nullptr;
};
