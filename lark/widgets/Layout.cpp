/*
 * Defines a widget container that places its children with a layout manager chosen by its layout
 * type. It can clip their drawing with a stencil or a scissor box, and it keeps optional
 * background image, colour and gradient layers as protected children. Child, type and size changes
 * set a dirty flag, and visit consumes it by running doLayout before drawing. Clipped drawing
 * brackets the children between render commands that set and restore the stencil or scissor state.
 * The rest of the code is directional focus search: it walks the linear layouts' children, passes
 * focus into nested layouts and hands it up to parent layouts.
 */
#include "widgets/Layout.h"

#include "core/AffineTransform.h"
#include "core/Director.h"
#include "core/GLView.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/ScopeExit.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/Renderer.h"
#include "scene/DrawNode.h"
#include "scene/LayerColor.h"
#include "scene/LayerGradient.h"
#include "widgets/LinearHorizontalLayoutManager.h"
#include "widgets/LinearLayoutParameter.h"
#include "widgets/LinearVerticalLayoutManager.h"
#include "widgets/ObjectFactory.h"
#include "widgets/RelativeLayoutManager.h"
#include "widgets/RelativeLayoutParameter.h"
#include "widgets/Scale9Sprite.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <xxhash.h>

namespace lark::ui {

// One value shared by every layout, passed to the stencil layer's begin and end.
int Layout::s_layer = -1;

namespace {

// The factory entry's maker; it returns a new layout as a Ref.
Ref* makeLayout() {
    return Layout::create();
}

// The object factory knows the layout by name from program start.
const ObjectFactory::TypeEntry s_layoutTypeEntry("Layout", makeLayout);

} // namespace

Layout* Layout::create() {
    return makeRef<Layout>();
}

Layout::Layout() = default;

Layout::~Layout() {
    // The stencil is retained by the layout itself (see setClippingEnabled), so it is released
    // here rather than by a child list.
    safeRelease(_clippingStencil);
}

bool Layout::init() {
    if (!Widget::init()) {
        return false;
    }
    // A layout starts at zero size with its anchor at the bottom-left, and its focus pass defaults
    // to the nearest child.
    setIgnoreSize(false);
    setContentSize(Size::ZERO);
    setAnchorPoint(Vec2::ZERO);
    onPassFocusToChild = [this](FocusDirection direction, Widget* base) {
        return nearestChildIndex(direction, base);
    };
    return true;
}

// The stencil enters and exits with the layout, by Node's rule for the
// nodes it keeps outside its lists (Node::callOwned).
void Layout::onEnter() {
    // Held because the base onEnter runs children's code, which may let go of the layout before it
    // marks itself.
    const RetainGuard self(this);
    Widget::onEnter();
    callOwned(_clippingStencil, ChildCall::Enter);
    // Entering forces a fresh layout and clipping rectangle on the next visit.
    _doLayoutDirty = true;
    _clippingRectDirty = true;
}

void Layout::onExit() {
    Widget::onExit();
    callOwned(_clippingStencil, ChildCall::Exit);
}

// Children.

void Layout::addChild(Node* child) {
    // A null child is logged and ignored rather than passed on.
    if (!child) {
        log("Layout::addChild: no child given");
        return;
    }
    addChild(child, child->getLocalZOrder(), child->getTag());
}

void Layout::addChild(Node* child, int32_t localZOrder) {
    if (!child) {
        log("Layout::addChild: no child given");
        return;
    }
    addChild(child, localZOrder, child->getTag());
}

// A child's enter and exit are its own members, which may let go of the
// layout: the layout is held until it has marked itself.

void Layout::addChild(Node* child, int32_t localZOrder, int32_t tag) {
    const RetainGuard self(this);
    // Done before adding, so the child already has a parameter of the right kind when it is added.
    supplyLayoutParameter(dynamic_cast<Widget*>(child));
    Widget::addChild(child, localZOrder, tag);
    _doLayoutDirty = true;
}

void Layout::addChild(Node* child, int32_t localZOrder, const std::string& name) {
    const RetainGuard self(this);
    supplyLayoutParameter(dynamic_cast<Widget*>(child));
    Widget::addChild(child, localZOrder, name);
    _doLayoutDirty = true;
}

void Layout::removeChild(Node* child, bool cleanup) {
    const RetainGuard self(this);
    Widget::removeChild(child, cleanup);
    // Removal leaves a gap that the next pass closes.
    _doLayoutDirty = true;
}

void Layout::removeAllChildren() {
    const RetainGuard self(this);
    Widget::removeAllChildren();
    _doLayoutDirty = true;
}

void Layout::removeAllChildrenWithCleanup(bool cleanup) {
    const RetainGuard self(this);
    Widget::removeAllChildrenWithCleanup(cleanup);
    _doLayoutDirty = true;
}

void Layout::removeProtectedChild(Node* child, bool cleanup) {
    // Clears the layout's own pointer to a background layer being removed, so the setters that use
    // these pointers never reach a removed node.
    if (child && child == _backGroundImage) {
        _backGroundImage = nullptr;
    } else if (child && child == _colorRender) {
        _colorRender = nullptr;
    } else if (child && child == _gradientRender) {
        _gradientRender = nullptr;
    }
    Widget::removeProtectedChild(child, cleanup);
}

void Layout::removeAllProtectedChildrenWithCleanup(bool cleanup) {
    // All three layer pointers go with the protected children.
    _backGroundImage = nullptr;
    _colorRender = nullptr;
    _gradientRender = nullptr;
    Widget::removeAllProtectedChildrenWithCleanup(cleanup);
}

// A parameter is replaced only when it is missing or of the wrong kind, so existing margins and
// alignments are kept. Non-widget children and layout types other than relative and linear are
// left alone.
void Layout::supplyLayoutParameter(Widget* widget) {
    if (!widget) {
        return;
    }
    switch (_layoutType) {
    case RELATIVE:
        if (!dynamic_cast<RelativeLayoutParameter*>(widget->getLayoutParameter())) {
            widget->setLayoutParameter(RelativeLayoutParameter::create());
        }
        break;
    case VERTICAL:
    case HORIZONTAL:
        if (!dynamic_cast<LinearLayoutParameter*>(widget->getLayoutParameter())) {
            widget->setLayoutParameter(LinearLayoutParameter::create());
        }
        break;
    default:
        break;
    }
}

// Layout.

void Layout::setLayoutType(int32_t type) {
    _layoutType = type;
    // Gives every child a parameter suited to the new type, then re-lays out on the next pass.
    for (Node* child : _children) {
        supplyLayoutParameter(dynamic_cast<Widget*>(child));
    }
    _doLayoutDirty = true;
}

void Layout::forceDoLayout() {
    _doLayoutDirty = true;
    // Runs the pass now, even if nothing was marked.
    doLayout();
}

void Layout::doLayout() {
    if (!_doLayoutDirty) {
        return;
    }
    // Marked clean first: placing a child runs its own setPosition, which
    // may change the children or the layout; such a change marks the layout
    // again, for the next pass. The layout is held while its children move,
    // and a pass that a call leaves by an exception is made again next time.
    _doLayoutDirty = false;
    RetainGuard hold(this);
    // The count taken at entry lets the exit guard tell an exception leaving this pass from one
    // already being handled.
    const int exceptions = std::uncaught_exceptions();
    const ScopeExit unfinished([this, exceptions] {
        if (std::uncaught_exceptions() > exceptions) {
            _doLayoutDirty = true;
        }
    });
    // Sorted first so that the manager sees the children in their drawing order.
    sortAllChildren();
    // A new manager is made for each pass; types with no manager leave the children where they
    // are.
    if (LayoutManager* manager = createLayoutManager()) {
        manager->doLayout(this);
    }
}

LayoutManager* Layout::createLayoutManager() {
    switch (_layoutType) {
    case VERTICAL:
        return LinearVerticalLayoutManager::create();
    case HORIZONTAL:
        return LinearHorizontalLayoutManager::create();
    case RELATIVE:
        return RelativeLayoutManager::create();
    default:
        return nullptr;
    }
}

// Size.

void Layout::onSizeChanged() {
    Widget::onSizeChanged();
    // Redraws the stencil rectangle at the new size, then recentres the background and resizes the
    // colour layers.
    setStencilClippingSize();
    _doLayoutDirty = true;
    _clippingRectDirty = true;
    if (_backGroundImage) {
        _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
        // Only a sliced image is stretched; an unsliced one keeps its own size, centred.
        if (_backGroundScale9Enabled) {
            _backGroundImage->setPreferredSize(_contentSize);
        }
    }
    if (_colorRender) {
        _colorRender->setContentSize(_contentSize);
    }
    if (_gradientRender) {
        _gradientRender->setContentSize(_contentSize);
    }
}

// Clipping.

void Layout::setClippingEnabled(bool enabled) {
    if (enabled == _clippingEnabled) {
        return;
    }
    _clippingEnabled = enabled;
    // The flag changes for every clipping type, but only the stencil type owns a node to make or
    // drop.
    if (_clippingType != STENCIL) {
        return;
    }
    if (enabled) {
        _clippingStencil = DrawNode::create();
        if (!_clippingStencil) {
            log("Layout: cannot make the clipping stencil");
            return;
        }
        // Retained here because the layout keeps the stencil outside its child lists; the
        // destructor or the disable branch lets it go.
        _clippingStencil->retain();
        setStencilClippingSize();
        callOwned(_clippingStencil, ChildCall::Enter);
    } else if (_clippingStencil) {
        DrawNode* stencil = _clippingStencil;
        // Cleared before the exit runs, so code run by the exit sees no stencil; the scope guard
        // releases it even if exitOwned throws.
        _clippingStencil = nullptr;
        const ScopeExit release([stencil] { letGo(stencil); });
        exitOwned(stencil);
    }
}

void Layout::setClippingType(int32_t type) {
    if (type == _clippingType) {
        return;
    }
    const bool clipping = _clippingEnabled;
    // setClippingEnabled is overridable: the first call may let go of the layout.
    const RetainGuard self(this);
    // Disabling under the old type drops that type's stencil, and enabling under the new type
    // makes one if needed. The clipping state is unchanged overall.
    setClippingEnabled(false);
    _clippingType = type;
    setClippingEnabled(clipping);
}

void Layout::setStencilClippingSize() {
    // Only an enabled stencil clip with a live stencil node is redrawn.
    if (!_clippingEnabled || _clippingType != STENCIL || !_clippingStencil) {
        return;
    }
    const Vec2 corners[4] = {Vec2::ZERO, Vec2(_contentSize.width, 0),
                             Vec2(_contentSize.width, _contentSize.height), Vec2(0, _contentSize.height)};
    const Color4F green(0, 1, 0, 1);
    _clippingStencil->clear();
    // A filled rectangle over the content with no border; it is the shape the stencil masks to.
    _clippingStencil->drawPolygon(corners, 4, green, 0, green);
}

Rect Layout::getClippingRect() {
    // The content rectangle's bounds in the world. The node's origin is its
    // content's bottom-left corner whatever the anchor.
    const Rect own = affineTransformRect(Rect(0, 0, _contentSize.width, _contentSize.height),
                                         getNodeToWorldAffineTransform());

    _clippingParent = nullptr;
    // Walks up only through parent layouts, and stops at the first that clips or at the first
    // non-layout parent.
    for (Node* parent = _parent; parent; parent = parent->getParent()) {
        auto* layout = dynamic_cast<Layout*>(parent);
        if (!layout) {
            break;
        }
        if (layout->isClippingEnabled()) {
            _clippingParent = layout;
            break;
        }
    }

    Rect clip = own;
    if (_clippingParent) {
        // Recursive, so the result is cut by every clipping layout above. Example: own
        // (0,0,100,100) with parent (50,50,100,100) gives (50,50,50,50); disjoint rectangles give
        // zero width or height.
        const Rect parentRect = _clippingParent->getClippingRect();
        const float left = std::max(own.getMinX(), parentRect.getMinX());
        const float bottom = std::max(own.getMinY(), parentRect.getMinY());
        const float right = std::min(own.getMaxX(), parentRect.getMaxX());
        const float top = std::min(own.getMaxY(), parentRect.getMaxY());
        clip = Rect(left, bottom, std::max(0.0f, right - left), std::max(0.0f, top - bottom));
    }
    // Worked out at every use: a layout that moves, or whose clipping parent
    // moves or resizes, clips where it is now.
    _clippingRect = clip;
    _clippingRectDirty = false;
    return _clippingRect;
}

void Layout::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) {
        return;
    }
    RetainGuard hold(this);
    // Recorded so that a pass which removes the layout from its parent can be noticed.
    Node* const parent = _parent;
    // Renderers are brought up to date, then the children are placed, before anything is drawn.
    updateRenderers();
    doLayout();
    // The pass may have taken the layout away or hidden it: then it draws nothing.
    if (_parent != parent || !_visible) {
        return;
    }
    if (!_clippingEnabled) {
        // The renderers are updated already.
        ProtectedNode::visit(renderer, parentTransform, parentFlags);
        return;
    }
    // An unknown clipping type draws nothing while clipping is enabled.
    switch (_clippingType) {
    case STENCIL:
        stencilClippingVisit(renderer, parentTransform, parentFlags);
        break;
    case SCISSOR:
        scissorClippingVisit(renderer, parentTransform, parentFlags);
        break;
    default:
        break;
    }
}

void Layout::stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (!_visible) {
        return;
    }
    // The layout's own transform is pushed on the model-view stack for the stencil commands, and
    // popped at the end.
    const uint32_t flags = applyParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    // The group keeps the stencil steps and the masked drawing together in one render queue.
    _groupCommand.init(_globalZOrder);
    renderer->addCommand(&_groupCommand);
    renderer->pushGroup(_groupCommand.getRenderQueueID());

    // The stencil steps depend on nothing but the layout itself; what they
    // mask is drawn by the commands between them.
    const Layout* self = this;
    // Hashes the layout's address, so every frame of one layout declares the same content.
    const uint64_t stencilSignature = XXH3_64bits(&self, sizeof(self));
    _beforeVisitCmdStencil.init(_globalZOrder);
    _beforeVisitCmdStencil.func = [this]() { onBeforeVisitStencil(); };
    _beforeVisitCmdStencil.declareContent(stencilSignature);
    renderer->addCommand(&_beforeVisitCmdStencil);
    if (_clippingStencil) {
        _clippingStencil->visit(renderer, _modelViewTransform, flags);
    }
    _afterDrawStencilCmd.init(_globalZOrder);
    _afterDrawStencilCmd.func = [this]() { onAfterDrawStencil(); };
    _afterDrawStencilCmd.declareContent(stencilSignature);
    renderer->addCommand(&_afterDrawStencilCmd);

    // Drawn between the after-draw and after-visit stencil commands, so it is masked by the
    // stencil.
    visitChildrenAndSelf(renderer, flags);

    _afterVisitCmdStencil.init(_globalZOrder);
    _afterVisitCmdStencil.func = [this]() { onAfterVisitStencil(); };
    _afterVisitCmdStencil.declareContent(stencilSignature);
    renderer->addCommand(&_afterVisitCmdStencil);

    renderer->popGroup();
    _director->popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
}

void Layout::onBeforeVisitStencil() {
    // Opens the stencil layer for the stencil node's drawing.
    _stencilLayer.begin(s_layer, false);
}

void Layout::onAfterDrawStencil() {
    // Switches the stencil layer from drawing the mask to drawing the masked content.
    _stencilLayer.beginContent();
}

void Layout::onAfterVisitStencil() {
    // Closes the stencil layer opened in onBeforeVisitStencil.
    _stencilLayer.end(s_layer);
}

void Layout::scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    // The scissor steps set the clipping rectangle, which comes from the
    // layout's place and size in the world (and its clipping parents'); the
    // rectangle itself is worked out when they run.
    const struct {
        const void* layout;
        Mat4 toWorld;
        float width;
        float height;
    } scissorInput{this, getNodeToWorldTransform(), _contentSize.width, _contentSize.height};
    const uint64_t scissorSignature = XXH3_64bits(&scissorInput, sizeof(scissorInput));
    _beforeVisitCmdScissor.init(_globalZOrder);
    _beforeVisitCmdScissor.func = [this]() { onBeforeVisitScissor(); };
    _beforeVisitCmdScissor.declareContent(scissorSignature);
    renderer->addCommand(&_beforeVisitCmdScissor);

    // The children draw between the two scissor commands.
    ProtectedNode::visit(renderer, parentTransform, parentFlags);

    _afterVisitCmdScissor.init(_globalZOrder);
    _afterVisitCmdScissor.func = [this]() { onAfterVisitScissor(); };
    _afterVisitCmdScissor.declareContent(scissorSignature);
    renderer->addCommand(&_afterVisitCmdScissor);
}

void Layout::onBeforeVisitScissor() {
    // The prior scissor state and box are saved for onAfterVisitScissor to restore.
    _scissorOldState = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, _scissorOldBox);

    // Worked out when the command runs, so it reflects where the layout and its clipping parents
    // are at that moment.
    const Rect clip = getClippingRect();
    glEnable(GL_SCISSOR_TEST);
    if (GLView* view = _director->getGLView()) {
        view->setScissorInPoints(clip.origin.x, clip.origin.y, clip.size.width, clip.size.height);
    }
    if (_scissorOldState) {
        // Inside another scissor (a scroll view's, say): keep within it too.
        GLint box[4] = {};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        // Intersects the new box with the saved one. Example: saved (0,0,200,200) and new
        // (150,150,100,100) give (150,150,50,50); disjoint boxes give zero size.
        const GLint left = std::max(box[0], _scissorOldBox[0]);
        const GLint bottom = std::max(box[1], _scissorOldBox[1]);
        const GLint right = std::min(box[0] + box[2], _scissorOldBox[0] + _scissorOldBox[2]);
        const GLint top = std::min(box[1] + box[3], _scissorOldBox[1] + _scissorOldBox[3]);
        glScissor(left, bottom, std::max(0, right - left), std::max(0, top - bottom));
    }
}

void Layout::onAfterVisitScissor() {
    // The scissor as the enclosing clip left it.
    glScissor(_scissorOldBox[0], _scissorOldBox[1], _scissorOldBox[2], _scissorOldBox[3]);
    // The test stays on if it was already on when this layout's clip began.
    if (!_scissorOldState) {
        glDisable(GL_SCISSOR_TEST);
    }
}

// Background.

void Layout::addBackgroundImage() {
    // Made unsliced, at z -1 above the colour layers at -2, with tag -1, and centred on the
    // layout.
    _backGroundImage = Scale9Sprite::create();
    if (!_backGroundImage) {
        log("Layout: cannot make the background image");
        return;
    }
    _backGroundImage->setScale9Enabled(false);
    addProtectedChild(_backGroundImage, -1, -1);
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
}

void Layout::setBackgroundImageScale9Enabled(bool enabled) {
    if (enabled == _backGroundScale9Enabled) {
        return;
    }
    _backGroundScale9Enabled = enabled;
    // The image's adding is a member a subclass may override, which may let
    // go of the layout.
    const RetainGuard self(this);
    // A missing image is made and loaded from the stored name; with no stored name
    // setBackgroundImage returns at once.
    if (!_backGroundImage) {
        addBackgroundImage();
        setBackgroundImage(_backGroundImageFileName, _bgImageTexType);
    }
    if (!_backGroundImage) {
        return;
    }
    _backGroundImage->setScale9Enabled(enabled);
    // Reapplies the stored insets, which are only set on the image when slicing is on.
    setBackgroundImageCapInsets(_backGroundImageCapInsets);
    if (enabled) {
        // Slicing again resets the picture to its own size: stretch it over the layout.
        _backGroundImage->setPreferredSize(_contentSize);
    }
}

void Layout::setBackgroundImage(const std::string& fileName, int32_t texType) {
    // An empty name changes nothing, not even the stored name.
    if (fileName.empty()) {
        return;
    }
    // The image's adding is a member a subclass may override, which may let
    // go of the layout.
    const RetainGuard self(this);
    if (!_backGroundImage) {
        addBackgroundImage();
        if (!_backGroundImage) {
            return;
        }
        // A new image takes the layout's slicing setting before it is loaded.
        _backGroundImage->setScale9Enabled(_backGroundScale9Enabled);
    }
    _backGroundImageFileName = fileName;
    _bgImageTexType = texType;
    switch (texType) {
    case PLIST:
        _backGroundImage->initWithSpriteFrameNameOnly(fileName);
        break;
    case LOCAL:
        _backGroundImage->initWithFileOnly(fileName);
        break;
    default:
        // An unknown type is logged, yet the name and type are still stored and the size,
        // position, colour and opacity are still applied.
        log("Layout: unknown background texture type %d", texType);
        break;
    }
    if (_backGroundScale9Enabled) {
        _backGroundImage->setPreferredSize(_contentSize);
    }
    _backGroundImageTextureSize = _backGroundImage->getContentSize();
    _backGroundImage->setPosition(Vec2(_contentSize.width / 2, _contentSize.height / 2));
    _backGroundImage->setColor(_backGroundImageColor);
    _backGroundImage->setOpacity(_backGroundImageOpacity);
}

void Layout::setBackgroundImageCapInsets(const Rect& capInsets) {
    // Stored in every case, so a later switch to slicing can use the insets.
    _backGroundImageCapInsets = capInsets;
    if (_backGroundScale9Enabled && _backGroundImage) {
        _backGroundImage->setCapInsets(capInsets);
    }
}

void Layout::setBackgroundColorType(int32_t type) {
    // Setting the same type again keeps the existing layers.
    if (type == _colorType) {
        return;
    }
    // The protected children's removal and adding are members a subclass
    // may override, which may let go of the layout.
    const RetainGuard self(this);
    auto drop = [this](Node*& layer) {
        if (layer) {
            removeProtectedChild(layer, true);
            layer = nullptr;
        }
    };
    // Copies let drop clear them while removeProtectedChild clears the members; the copies are
    // written back afterwards.
    Node* solid = _colorRender;
    Node* gradient = _gradientRender;
    switch (_colorType) {
    case GRADIENT:
        drop(gradient);
        break;
    case SOLID:
        drop(solid);
        break;
    // NONE here is the old type, so both layers are dropped.
    case NONE:
        drop(gradient);
        drop(solid);
        break;
    default:
        break;
    }
    _colorRender = static_cast<LayerColor*>(solid);
    _gradientRender = static_cast<LayerGradient*>(gradient);

    _colorType = type;
    switch (_colorType) {
    case GRADIENT:
        // Built from the stored colours, opacity and vector, so values set earlier apply to it.
        _gradientRender = LayerGradient::create();
        if (_gradientRender) {
            _gradientRender->setContentSize(_contentSize);
            _gradientRender->setOpacity(_cOpacity);
            _gradientRender->setStartColor(_gStartColor);
            _gradientRender->setEndColor(_gEndColor);
            _gradientRender->setVector(_alongVector);
            addProtectedChild(_gradientRender, -2, -1);
        }
        break;
    case SOLID:
        // The solid layer takes the stored colour and opacity and is sized to the content.
        _colorRender = LayerColor::create(Color4B(_cColor.r, _cColor.g, _cColor.b, _cOpacity),
                                          _contentSize.width, _contentSize.height);
        if (_colorRender) {
            addProtectedChild(_colorRender, -2, -1);
        }
        break;
    default:
        break;
    }
}

void Layout::setBackgroundColor(const Color3B& colour) {
    // Stored even with no layer, so a layer made later picks it up.
    _cColor = colour;
    if (_colorRender) {
        _colorRender->setColor(colour);
    }
}

void Layout::setBackgroundColor(const Color3B& start, const Color3B& end) {
    _gStartColor = start;
    if (_gradientRender) {
        _gradientRender->setStartColor(start);
    }
    _gEndColor = end;
    if (_gradientRender) {
        _gradientRender->setEndColor(end);
    }
}

// Both layer types share this opacity; it is applied only to the layer of the current type.
void Layout::setBackgroundColorOpacity(uint8_t opacity) {
    _cOpacity = opacity;
    if (_colorType == SOLID && _colorRender) {
        _colorRender->setOpacity(opacity);
    } else if (_colorType == GRADIENT && _gradientRender) {
        _gradientRender->setOpacity(opacity);
    }
}

void Layout::setBackgroundColorVector(const Vec2& vector) {
    _alongVector = vector;
    if (_gradientRender) {
        _gradientRender->setVector(vector);
    }
}

void Layout::setBackgroundImageColor(const Color3B& colour) {
    _backGroundImageColor = colour;
    if (_backGroundImage) {
        _backGroundImage->setColor(colour);
    }
}

void Layout::setBackgroundImageOpacity(uint8_t opacity) {
    _backGroundImageOpacity = opacity;
    if (_backGroundImage) {
        _backGroundImage->setOpacity(opacity);
    }
}

// Cloning.

Widget* Layout::createCloneInstance() {
    return Layout::create();
}

void Layout::copyClonedWidgetChildren(Widget* model) {
    Widget::copyClonedWidgetChildren(model);
}

void Layout::copySpecialProperties(Widget* model) {
    auto* layout = dynamic_cast<Layout*>(model);
    if (!layout) {
        return;
    }
    // Slicing is set before the image so that the image loads with the model's slicing.
    // setClippingType then re-applies clipping under the model's type.
    setBackgroundImageScale9Enabled(layout->_backGroundScale9Enabled);
    setBackgroundImage(layout->_backGroundImageFileName, layout->_bgImageTexType);
    setBackgroundImageCapInsets(layout->_backGroundImageCapInsets);
    setBackgroundColorType(layout->_colorType);
    setBackgroundColor(layout->_cColor);
    setBackgroundColor(layout->_gStartColor, layout->_gEndColor);
    setBackgroundColorOpacity(layout->_cOpacity);
    setBackgroundColorVector(layout->_alongVector);
    setLayoutType(layout->_layoutType);
    setClippingEnabled(layout->_clippingEnabled);
    setClippingType(layout->_clippingType);
    _loopFocus = layout->_loopFocus;
    _passFocusToChild = layout->_passFocusToChild;
    _isInterceptTouch = layout->_isInterceptTouch;
}

// Focus navigation.

namespace {

// Only widgets with focus enabled count; other nodes never do.
bool isFocusable(Node* node) {
    auto* widget = dynamic_cast<Widget*>(node);
    return widget && widget->isFocusEnabled();
}

float distanceBetween(const Vec2& a, const Vec2& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// No focus search may visit more steps than this over one layout's children;
// past it the children hold no focusable widget the search can reach.
size_t stepLimit(size_t childCount) {
    // Example: 3 children allow 8 steps, enough for one wrapped pass over them.
    return 2 * childCount + 2;
}

} // namespace

Widget* Layout::findNextFocusedWidget(FocusDirection direction, Widget* current) {
    // Layouts hand the search to each other; one with nothing to focus (an
    // empty layout, say) can hand it straight back. Past this depth the
    // search gives up and the focus stays where it is.
    static int depth = 0;
    constexpr int kMaxDepth = 64;
    if (depth >= kMaxDepth) {
        log("Layout: the focus search found no widget to move to; the focus stays");
        _isFocusPassing = false;
        return s_focusedWidget;
    }
    ++depth;
    const ScopeExit leave([] { --depth; });
    // The focus callbacks of the search may take either away.
    RetainGuard hold(this);
    RetainGuard holdCurrent(current);
    return searchFocus(direction, current);
}

Widget* Layout::searchFocus(FocusDirection direction, Widget* current) {
    // This layout is taking a pass or holds the focus itself: the focus either goes into a child
    // or is handed up to the parent layout.
    if (_isFocusPassing || isFocused()) {
        auto* parent = dynamic_cast<Layout*>(_parent);
        // The search below runs focus callbacks, which may take either away.
        RetainGuard holdParent(parent);
        _isFocusPassing = false;
        if (_passFocusToChild) {
            Widget* widget = passFocusToChild(direction, current);
            // A plain widget, a failed pass or a missing parent ends the search; a nested layout
            // sends the search on from the parent, with this layout as the current widget.
            if (!widget || !dynamic_cast<Layout*>(widget) || !parent) {
                return widget;
            }
            parent->_isFocusPassing = true;
            return parent->findNextFocusedWidget(direction, this);
        }
        if (!parent) {
            return this;
        }
        parent->_isFocusPassing = true;
        return parent->findNextFocusedWidget(direction, this);
    }
    if (!current) {
        // With no current widget there is nothing to move from.
        return nullptr;
    }
    // An unfocused plain widget is already the answer.
    if (!current->isFocused() && !dynamic_cast<Layout*>(current)) {
        return current;
    }
    bool acrossTheStack = false;
    switch (_layoutType) {
    case VERTICAL:
        if (direction == FocusDirection::DOWN) {
            return nextFocusedWidget(direction, current);
        }
        if (direction == FocusDirection::UP) {
            return previousFocusedWidget(direction, current);
        }
        acrossTheStack = direction == FocusDirection::LEFT || direction == FocusDirection::RIGHT;
        break;
    case HORIZONTAL:
        if (direction == FocusDirection::RIGHT) {
            return nextFocusedWidget(direction, current);
        }
        if (direction == FocusDirection::LEFT) {
            return previousFocusedWidget(direction, current);
        }
        acrossTheStack = direction == FocusDirection::UP || direction == FocusDirection::DOWN;
        break;
    default:
        break;
    }
    // Relative and other layout types do not move the focus across children, so it stays put.
    if (!acrossTheStack) {
        return current;
    }
    // Leaving across the stack is allowed inside the container, or when a looping ancestor wraps
    // it.
    if (!isAtContainerEdge(this, direction) || ancestorLoopsFocus(current, direction)) {
        return Widget::findNextFocusedWidget(direction, this);
    }
    return current;
}

Widget* Layout::focusFound(FocusDirection direction, Widget* current, Widget* found) {
    // A layout is entered rather than focused: it takes a pass and searches among its own
    // children.
    if (auto* layout = dynamic_cast<Layout*>(found)) {
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    return moveFocus(current, found);
}

Widget* Layout::nextFocusedWidget(FocusDirection direction, Widget* current) {
    const size_t limit = stepLimit(_children.size());
    for (size_t step = 0; step < limit; ++step) {
        const auto count = static_cast<int64_t>(_children.size());
        // The index is taken afresh from the current widget at each step, as the walk moves
        // current forward.
        const int64_t index = _children.getIndex(current) + 1;
        Widget* widget = nullptr;
        if (index < count) {
            widget = widgetChildFrom(index);
            if (!widget) {
                return current;
            }
        } else if (_loopFocus) {
            // Looping around a layout with no focusable child would never end, so the walk stops.
            if (!hasFocusableChild()) {
                break;
            }
            widget = widgetChildFrom(0);
        } else {
            // At the end without looping, the search goes up unless the layout sits at its
            // container's edge with no looping ancestor.
            if (!isAtContainerEdge(current, direction) || ancestorLoopsFocus(this, direction)) {
                return Widget::findNextFocusedWidget(direction, this);
            }
            break;
        }
        // Unfocusable widgets are stepped over until the step limit is used up.
        if (widget->isFocusEnabled()) {
            return focusFound(direction, current, widget);
        }
        current = widget;
    }
    // Once the limit is used up, a layout reached last is returned; otherwise the focus stays with
    // the currently focused widget.
    return dynamic_cast<Layout*>(current) ? current : s_focusedWidget;
}

Widget* Layout::previousFocusedWidget(FocusDirection direction, Widget* current) {
    const size_t limit = stepLimit(_children.size());
    for (size_t step = 0; step < limit; ++step) {
        const auto count = static_cast<int64_t>(_children.size());
        // Mirrors nextFocusedWidget, walking toward index 0 and wrapping to the last child.
        const int64_t index = _children.getIndex(current);
        Widget* widget = nullptr;
        if (index >= 1) {
            widget = widgetChildFrom(index - 1);
            if (!widget) {
                return current;
            }
        } else if (_loopFocus) {
            if (!hasFocusableChild()) {
                break;
            }
            widget = widgetChildFrom(count - 1);
        } else {
            if (!isAtContainerEdge(current, direction) || ancestorLoopsFocus(this, direction)) {
                return Widget::findNextFocusedWidget(direction, this);
            }
            break;
        }
        if (widget->isFocusEnabled()) {
            return focusFound(direction, current, widget);
        }
        current = widget;
    }
    return dynamic_cast<Layout*>(current) ? current : s_focusedWidget;
}

Widget* Layout::passFocusToChild(FocusDirection direction, Widget* current) {
    if (!hasFocusableChild()) {
        // With nothing focusable inside, the layout itself is the result.
        return this;
    }
    Widget* focused = s_focusedWidget;
    chooseChildSearch(direction, focused);
    // A copy, taken after chooseChildSearch has set the callback, so replacing the member during
    // the call is harmless.
    const PassFocusCallback pick = onPassFocusToChild;
    const int index = pick ? pick(direction, focused) : 0;
    // widgetChildFrom moves past non-widgets, so the index need not point at a widget.
    Widget* widget = widgetChildFrom(index);
    if (auto* layout = dynamic_cast<Layout*>(widget)) {
        layout->_isFocusPassing = true;
        return layout->findNextFocusedWidget(direction, layout);
    }
    return widget ? moveFocus(current, widget) : nullptr;
}

void Layout::chooseChildSearch(FocusDirection direction, Widget* focused) {
    Widget* leaf = firstLeafWidget();
    if (!focused || !leaf) {
        return;
    }
    // Compares the focused widget with the first leaf. Example: moving RIGHT from x 100 toward a
    // leaf at x 300 picks nearest; from x 400 it picks farthest.
    const Vec2 f = worldCentreOf(focused);
    const Vec2 l = worldCentreOf(leaf);
    bool nearest;
    switch (direction) {
    case FocusDirection::LEFT:
        nearest = f.x > l.x;
        break;
    case FocusDirection::RIGHT:
        nearest = f.x <= l.x;
        break;
    case FocusDirection::UP:
        nearest = f.y < l.y;
        break;
    case FocusDirection::DOWN:
        nearest = f.y > l.y;
        break;
    // Other directions leave the callback as it was.
    default:
        return;
    }
    if (nearest) {
        onPassFocusToChild = [this](FocusDirection d, Widget* base) { return nearestChildIndex(d, base); };
    } else {
        onPassFocusToChild = [this](FocusDirection d, Widget* base) { return farthestChildIndex(d, base); };
    }
}

int Layout::nearestChildIndex(FocusDirection direction, Widget* base) {
    return extremeChildIndex(direction, base, true);
}

int Layout::farthestChildIndex(FocusDirection direction, Widget* base) {
    return extremeChildIndex(direction, base, false);
}

// A nested layout stands for its own nearest or farthest focusable child.
int Layout::extremeChildIndex(FocusDirection direction, Widget* base, bool nearest) {
    if (!base || base == this) {
        // With no base, or the layout itself as base, the first focusable child is picked.
        return firstFocusableChildIndex();
    }
    const auto d = static_cast<int32_t>(direction);
    if (d < 0 || d > 3) {
        return 0;
    }
    const Vec2 basePosition = worldCentreOf(base);
    // Strict comparison keeps the earlier child on ties; with no focusable child the result is 0.
    float best = nearest ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    int found = 0;
    for (size_t i = 0; i < _children.size(); ++i) {
        Node* child = _children.at(i);
        if (!isFocusable(child)) {
            continue;
        }
        auto* layout = dynamic_cast<Layout*>(child);
        // A nested layout is measured by its own nearest or farthest child, not by its centre.
        const float distance =
            layout ? layout->extremeChildDistance(base, nearest)
                   : distanceBetween(worldCentreOf(static_cast<Widget*>(child)), basePosition);
        if (nearest ? distance < best : distance > best) {
            best = distance;
            found = static_cast<int>(i);
        }
    }
    return found;
}

float Layout::extremeChildDistance(Widget* base, bool nearest) const {
    const Vec2 basePosition = worldCentreOf(base);
    float best = nearest ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    // Nested layouts are searched whether or not they are focusable themselves. An empty one
    // returns the starting sentinel, which never wins the comparison.
    for (Node* child : _children) {
        float distance;
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            distance = layout->extremeChildDistance(base, nearest);
        } else if (isFocusable(child)) {
            distance = distanceBetween(worldCentreOf(static_cast<Widget*>(child)), basePosition);
        } else {
            continue;
        }
        // Truncated, so distances such as 10.2 and 10.9 both count as 10.
        distance = std::trunc(distance);
        best = nearest ? std::min(best, distance) : std::max(best, distance);
    }
    return best;
}

Size Layout::accumulatedLayoutSize() const {
    Size sum;
    int counted = 0;
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            const Size size = layout->accumulatedLayoutSize();
            sum.width += size.width;
            sum.height += size.height;
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            ++counted;
            const Size& size = widget->getContentSize();
            LayoutMargin margin;
            if (LayoutParameter* parameter = widget->getLayoutParameter()) {
                margin = parameter->getMargin();
            }
            // Each margin adds half its width or height to the sum.
            sum.width += size.width + (margin.left + margin.right) * 0.5f;
            sum.height += size.height + (margin.top + margin.bottom) * 0.5f;
        }
    }
    if (counted > 0) {
        // Across the stacking axis the children's sizes are averaged.
        if (_layoutType == VERTICAL) {
            // Example: a vertical layout with widgets 100 and 60 wide sums 160, then 160 - 1*160/2
            // = 80, their average. Nested layouts' sizes add to the sum but do not count toward
            // the average.
            sum.width -= (counted - 1) * sum.width / counted;
        } else if (_layoutType == HORIZONTAL) {
            sum.height -= (counted - 1) * sum.height / counted;
        }
    }
    return sum;
}

Vec2 Layout::worldCentreOf(Widget* widget) {
    if (!widget) {
        return Vec2::ZERO;
    }
    const auto* layout = dynamic_cast<Layout*>(widget);
    // A layout's centre comes from its children's accumulated size; a widget's comes from its
    // content size.
    const Size size = layout ? layout->accumulatedLayoutSize() : widget->getContentSize();
    return widget->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

int Layout::firstFocusableChildIndex() const {
    for (size_t i = 0; i < _children.size(); ++i) {
        if (isFocusable(_children.at(i))) {
            return static_cast<int>(i);
        }
    }
    // 0 when no child is focusable, which is also the first index.
    return 0;
}

Widget* Layout::widgetChildFrom(int64_t index) const {
    const auto count = static_cast<int64_t>(_children.size());
    // Negative indices start the search at 0. The search runs forward from the index, then wraps
    // from the start; example: children [node, widget, node] with index 2 give the widget at 1.
    if (index < 0) {
        index = 0;
    }
    for (int64_t i = index; i < count; ++i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(static_cast<size_t>(i)))) {
            return widget;
        }
    }
    for (int64_t i = 0; i < std::min(index, count); ++i) {
        if (auto* widget = dynamic_cast<Widget*>(_children.at(static_cast<size_t>(i)))) {
            return widget;
        }
    }
    return nullptr;
}

Widget* Layout::firstLeafWidget() const {
    // Depth-first: an empty nested layout is skipped rather than returned.
    for (Node* child : _children) {
        if (auto* layout = dynamic_cast<Layout*>(child)) {
            if (Widget* leaf = layout->firstLeafWidget()) {
                return leaf;
            }
        } else if (auto* widget = dynamic_cast<Widget*>(child)) {
            return widget;
        }
    }
    return nullptr;
}

bool Layout::hasFocusableChild() const {
    return std::any_of(_children.begin(), _children.end(), isFocusable);
}

bool Layout::isAtContainerEdge(Widget* widget, FocusDirection direction) {
    Node* node = widget;
    // Climbs through the layout parents; at each linear parent the node must be first or last in
    // the direction of travel.
    while (node) {
        auto* parent = dynamic_cast<Layout*>(node->getParent());
        if (!parent) {
            return true;
        }
        const ptrdiff_t index = parent->getChildren().getIndex(node);
        const auto last = static_cast<ptrdiff_t>(parent->getChildren().size()) - 1;
        switch (parent->getLayoutType()) {
        case HORIZONTAL:
            if (direction == FocusDirection::LEFT && index != 0) {
                return false;
            }
            if (direction == FocusDirection::RIGHT && index != last) {
                return false;
            }
            break;
        case VERTICAL:
            if (direction == FocusDirection::UP && index != 0) {
                return false;
            }
            if (direction == FocusDirection::DOWN && index != last) {
                return false;
            }
            break;
        // A relative or other parent never counts as an edge.
        default:
            return false;
        }
        node = parent;
    }
    return true;
}

bool Layout::ancestorLoopsFocus(Widget* widget, FocusDirection direction) {
    for (Node* node = widget; node;) {
        auto* parent = dynamic_cast<Layout*>(node->getParent());
        if (!parent) {
            return false;
        }
        // The nearest looping ancestor decides: along its axis it wraps, across it the walk goes
        // on upward, and a looping non-linear layout stops it.
        if (parent->isLoopFocus()) {
            const bool vertical = direction == FocusDirection::UP || direction == FocusDirection::DOWN;
            const int32_t type = parent->getLayoutType();
            if (type == VERTICAL) {
                if (vertical) {
                    return true;
                }
            } else if (type == HORIZONTAL) {
                if (!vertical) {
                    return true;
                }
            } else {
                return false;
            }
        }
        node = parent;
    }
    return false;
}

} // namespace lark::ui
