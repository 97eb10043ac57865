/*
 * Keeps the owner node sized and placed relative to its parent. The percent setters resize the
 * owner at once and recompute the margins on that axis from the new geometry. refreshLayout works
 * out a position and size from the edge mode, margins, percentages and stretch flags. It writes
 * them to the owner, then walks down through refreshChildren into every child holding a component
 * under kName. Each write to the owner is made under retain guards and followed by a check that
 * the owner still holds this component and has the same parent.
 */
#include "widgets/LayoutComponent.h"

#include "core/RetainGuard.h"
#include "scene/Node.h"

#include <algorithm>
#include <new>

namespace lark::ui {

LayoutComponent::LayoutComponent() {
    // This name is the key refreshChildren uses to find the component on each child.
    _name = kName;
}

LayoutComponent* LayoutComponent::create() {
    return makeRef(new (std::nothrow) LayoutComponent(),
                   [](LayoutComponent* object) { return object->init(); });
}

void LayoutComponent::setPercentContentSizeEnabled(bool enabled) {
    // Only the flags change here; nothing is resized until a percent setter or refreshLayout runs.
    _usingPercentWidth = enabled;
    _usingPercentHeight = enabled;
}

void LayoutComponent::setPercentContentSize(const Vec2& percent) {
    setPercentWidth(percent.x);
    setPercentHeight(percent.y);
}

void LayoutComponent::setPercentWidth(float percent) {
    _percentWidth = percent;
    Node* parent = _owner ? _owner->getParent() : nullptr;
    // Without an owner or parent only the fraction is stored; refreshLayout applies it later if
    // percent width or stretching is switched on.
    if (!parent) {
        return;
    }
    Size size = _owner->getContentSize();
    // Example: a parent 400 wide and percent 0.25 give a width of 100, and the height is kept.
    size.width = parent->getContentSize().width * percent;
    // Margins are recomputed only when the owner kept this component and its parent through the
    // resize.
    if (resizeOwner(size)) {
        refreshHorizontalMargin();
    }
}

void LayoutComponent::setPercentHeight(float percent) {
    _percentHeight = percent;
    Node* parent = _owner ? _owner->getParent() : nullptr;
    if (!parent) {
        return;
    }
    Size size = _owner->getContentSize();
    size.height = parent->getContentSize().height * percent;
    if (resizeOwner(size)) {
        refreshVerticalMargin();
    }
}

bool LayoutComponent::resizeOwner(const Size& size) {
    // The owner's setter may take it away or drop this component: both are
    // held, and the margins are left alone when it did.
    Node* const owner = _owner;
    // The parent is taken before the setter runs so that a move to another parent can be detected
    // afterwards.
    Node* const parent = owner->getParent();
    RetainGuard holdOwner(owner);
    RetainGuard hold(this);
    owner->setContentSize(size);
    return _owner == owner && owner->getParent() == parent;
}

void LayoutComponent::refreshHorizontalMargin() {
    Node* parent = _owner ? _owner->getParent() : nullptr;
    if (!parent) {
        return;
    }
    const float x = _owner->getPosition().x;
    const float anchor = _owner->getAnchorPoint().x;
    const float width = _owner->getContentSize().width;
    // Example: x 150, anchor 0.5, width 100 and parent width 400 give left 150 - 50 = 100 and
    // right 400 - (150 + 50) = 200.
    _leftMargin = x - anchor * width;
    _rightMargin = parent->getContentSize().width - (x + (1.0f - anchor) * width);
}

void LayoutComponent::refreshVerticalMargin() {
    Node* parent = _owner ? _owner->getParent() : nullptr;
    if (!parent) {
        return;
    }
    const float y = _owner->getPosition().y;
    const float anchor = _owner->getAnchorPoint().y;
    const float height = _owner->getContentSize().height;
    _bottomMargin = y - anchor * height;
    _topMargin = parent->getContentSize().height - (y + (1.0f - anchor) * height);
}

void LayoutComponent::refreshLayout() {
    // When inactive, ownerless or unparented nothing changes, and the children are not refreshed
    // either.
    if (!_actived || !_owner || !_owner->getParent()) {
        return;
    }
    Node* parent = _owner->getParent();
    float px = _owner->getPosition().x;
    float py = _owner->getPosition().y;
    float w = _owner->getContentSize().width;
    float h = _owner->getContentSize().height;
    const float parentWidth = parent->getContentSize().width;
    const float parentHeight = parent->getContentSize().height;
    const Vec2& anchor = _owner->getAnchorPoint();

    switch (_horizontalEdge) {
    case HorizontalEdge::None:
        if (_isStretchWidth && !_edgeSuspended) {
            // Stretch without an edge pins the left side to the left margin. Example: parent 400,
            // percent 0.5, left margin 20, anchor 0.5 give w 200 and px 20 + 100 = 120.
            w = parentWidth * _percentWidth;
            px = _leftMargin + w * anchor.x;
        } else {
            if (_usingPositionPercentX) {
                px = parentWidth * _positionPercentX;
            }
            if (_usingPercentWidth) {
                w = parentWidth * _percentWidth;
            }
        }
        break;
    case HorizontalEdge::Left:
        // While suspended the current x and width stay as they are.
        if (_edgeSuspended) {
            break;
        }
        if (_usingPercentWidth || _isStretchWidth) {
            w = parentWidth * _percentWidth;
        }
        px = _leftMargin + w * anchor.x;
        break;
    case HorizontalEdge::Right:
        if (_edgeSuspended) {
            break;
        }
        if (_usingPercentWidth || _isStretchWidth) {
            w = parentWidth * _percentWidth;
        }
        // Example: parent 400, right margin 30, w 100, anchor 0 give px 400 - (30 + 100) = 270.
        px = parentWidth - (_rightMargin + (1.0f - anchor.x) * w);
        break;
    case HorizontalEdge::Center:
        if (_edgeSuspended) {
            break;
        }
        if (_isStretchWidth) {
            // Stretching fills the space between both margins and clamps at zero. Example: 400 -
            // 100 - 50 = 250; margins wider than the parent give 0.
            w = std::max(0.0f, parentWidth - _leftMargin - _rightMargin);
            px = _leftMargin + w * anchor.x;
        } else {
            if (_usingPercentWidth) {
                w = parentWidth * _percentWidth;
            }
            // Centred placement uses the position percent even when _usingPositionPercentX is off.
            px = parentWidth * _positionPercentX;
        }
        break;
    }

    // The vertical axis follows the horizontal rules, with bottom in place of left and top in
    // place of right.
    switch (_verticalEdge) {
    case VerticalEdge::None:
        if (_isStretchHeight && !_edgeSuspended) {
            h = parentHeight * _percentHeight;
            py = _bottomMargin + h * anchor.y;
        } else {
            if (_usingPositionPercentY) {
                py = parentHeight * _positionPercentY;
            }
            if (_usingPercentHeight) {
                h = parentHeight * _percentHeight;
            }
        }
        break;
    case VerticalEdge::Bottom:
        if (_edgeSuspended) {
            break;
        }
        if (_usingPercentHeight || _isStretchHeight) {
            h = parentHeight * _percentHeight;
        }
        py = _bottomMargin + h * anchor.y;
        break;
    case VerticalEdge::Top:
        if (_edgeSuspended) {
            break;
        }
        if (_usingPercentHeight || _isStretchHeight) {
            h = parentHeight * _percentHeight;
        }
        py = parentHeight - (_topMargin + (1.0f - anchor.y) * h);
        break;
    case VerticalEdge::Center:
        if (_edgeSuspended) {
            break;
        }
        if (_isStretchHeight) {
            h = std::max(0.0f, parentHeight - _topMargin - _bottomMargin);
            py = _bottomMargin + h * anchor.y;
        } else {
            if (_usingPercentHeight) {
                h = parentHeight * _percentHeight;
            }
            py = parentHeight * _positionPercentY;
        }
        break;
    }

    // The owner's own setters may take it away or drop this component: both
    // are held, and the refresh stops when the owner has left its parent.
    Node* const owner = _owner;
    RetainGuard holdOwner(owner);
    RetainGuard hold(this);
    // Position goes first and size second. Either setter can detach the owner, so the check after
    // each one stops the refresh before it touches a node that has left.
    owner->setPosition(Vec2(px, py));
    if (_owner != owner || owner->getParent() != parent) {
        return;
    }
    owner->setContentSize(Size(w, h));
    if (_owner != owner || owner->getParent() != parent) {
        return;
    }
    // Children are refreshed only after the owner has its new size, so their fractions and margins
    // are measured against it.
    refreshChildren(owner);
}

void LayoutComponent::refreshChildren(Node* node) {
    if (!node) {
        return;
    }
    // A copy: a child's refresh may change the children.
    const Vector<Node*> children = node->getChildren();
    for (Node* child : children) {
        auto* component = dynamic_cast<LayoutComponent*>(child->getComponent(kName));
        // A child that an earlier sibling's refresh took away from its parent is skipped.
        if (component && child->getParent()) {
            component->refreshLayout();
        }
    }
}

} // namespace lark::ui
