#pragma once

#include "core/Color3B.h"
#include "core/Rect.h"
#include "rendering/CustomCommand.h"
#include "rendering/GroupCommand.h"
#include "rendering/StencilLayer.h"
#include "widgets/LayoutProtocol.h"
#include "widgets/Widget.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <functional>
#include <string>

namespace lark {
class DrawNode;
class LayerColor;
class LayerGradient;
} // namespace lark

namespace lark::ui {

class Scale9Sprite;

/// The container widget: clips its children to its rectangle (through a
/// stencil bit or the scissor box), draws a solid, gradient and/or nine-slice
/// picture background, arranges its widget children with a manager chosen by
/// its layout type, and is the unit of focus navigation.
class Layout : public Widget, public LayoutProtocol {
public:
    enum Type : int32_t { ABSOLUTE = 0, VERTICAL = 1, HORIZONTAL = 2, RELATIVE = 3 };
    enum ClippingType : int32_t { STENCIL = 0, SCISSOR = 1 };
    enum BackGroundColorType : int32_t { NONE = 0, SOLID = 1, GRADIENT = 2 };
    enum TextureResType : int32_t { LOCAL = 0, PLIST = 1 };

    /// Picks the index of the child that gains the focus passed into the layout.
    using PassFocusCallback = std::function<int(FocusDirection, Widget*)>;

    /// A new autoreleased layout (absolute, no clipping, no background), or null.
    static Layout* create();

    Layout();
    ~Layout() override;

    std::string description() const override { return "Layout"; }
    void addChild(Node* child) override;
    void addChild(Node* child, int32_t localZOrder) override;
    /// Widgets get a layout parameter of the layout's kind first.
    void addChild(Node* child, int32_t localZOrder, int32_t tag) override;
    void addChild(Node* child, int32_t localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildren() override;
    void removeAllChildrenWithCleanup(bool cleanup) override;
    /// The background's solid, gradient and picture nodes are protected
    /// children the layout does not hold: taken away, they are forgotten at
    /// once, and the next background set makes new ones.
    void removeProtectedChild(Node* child, bool cleanup = true) override;
    void removeAllProtectedChildrenWithCleanup(bool cleanup) override;
    void onEnter() override;
    void onExit() override;
    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    bool init() override;
    Widget* findNextFocusedWidget(FocusDirection direction, Widget* current) override;
    void onSizeChanged() override;
    Widget* createCloneInstance() override;
    void copySpecialProperties(Widget* model) override;
    void copyClonedWidgetChildren(Widget* model) override;

    virtual void setClippingEnabled(bool enabled);
    virtual bool isClippingEnabled() const { return _clippingEnabled; }
    /// Stores the type (also when unchanged), gives every widget child a
    /// parameter of that kind, and lays out again at the next visit.
    virtual void setLayoutType(int32_t type);
    virtual int32_t getLayoutType() const { return _layoutType; }
    virtual void forceDoLayout();
    /// Lays the children out when something changed since the last time.
    void doLayout() override;
    LayoutManager* createLayoutManager() override;
    Size getLayoutContentSize() const override { return _contentSize; }
    const Vector<Node*>& getLayoutElements() const override { return _children; }

    /// Gives the widget a default parameter of the layout's kind when its
    /// current one is of another kind or missing.
    void supplyLayoutParameter(Widget* widget);

    // Clipping.
    void setClippingType(int32_t type);
    int32_t getClippingType() const { return _clippingType; }
    /// The rectangle the scissor box clips to, in world points: the layout's
    /// own, cut by every clipping layout above it.
    Rect getClippingRect();
    /// The index of the innermost stencil bit a layout uses, -1 outside every
    /// stencil layout's pass.
    static int getStencilLayer() { return s_layer; }

    // Background.
    void setBackgroundImage(const std::string& fileName, int32_t texType = LOCAL);
    void setBackgroundImageCapInsets(const Rect& capInsets);
    const Rect& getBackgroundImageCapInsets() const { return _backGroundImageCapInsets; }
    void setBackgroundImageScale9Enabled(bool enabled);
    bool isBackgroundImageScale9Enabled() const { return _backGroundScale9Enabled; }
    void setBackgroundColorType(int32_t type);
    int32_t getBackgroundColorType() const { return _colorType; }
    /// The solid colour.
    void setBackgroundColor(const Color3B& colour);
    /// The gradient's start and end colours.
    void setBackgroundColor(const Color3B& start, const Color3B& end);
    const Color3B& getBackgroundColor() const { return _cColor; }
    const Color3B& getBackgroundStartColor() const { return _gStartColor; }
    const Color3B& getBackgroundEndColor() const { return _gEndColor; }
    void setBackgroundColorOpacity(uint8_t opacity);
    uint8_t getBackgroundColorOpacity() const { return _cOpacity; }
    void setBackgroundColorVector(const Vec2& vector);
    const Vec2& getBackgroundColorVector() const { return _alongVector; }
    void setBackgroundImageColor(const Color3B& colour);
    void setBackgroundImageOpacity(uint8_t opacity);
    const Size& getBackgroundImageTextureSize() const { return _backGroundImageTextureSize; }
    const std::string& getBackgroundImageFileName() const { return _backGroundImageFileName; }
    Scale9Sprite* getBackgroundImage() const { return _backGroundImage; }
    LayerColor* getSolidColorLayer() const { return _colorRender; }
    LayerGradient* getGradientLayer() const { return _gradientRender; }

    // Focus.
    void setLoopFocus(bool loop) { _loopFocus = loop; }
    bool isLoopFocus() const { return _loopFocus; }
    void setPassFocusToChild(bool pass) { _passFocusToChild = pass; }
    bool isPassFocusToChild() const { return _passFocusToChild; }

    /// The default child search: the focusable child nearest to `base`.
    int nearestChildIndex(FocusDirection direction, Widget* base);
    /// The focusable child farthest from `base`.
    int farthestChildIndex(FocusDirection direction, Widget* base);
    /// The children's summed size, averaged across the stacking axis.
    Size accumulatedLayoutSize() const;
    /// The world position of a widget's centre (a layout's by its accumulated size).
    static Vec2 worldCentreOf(Widget* widget);

protected:
    bool clipsChildren() const override { return _clippingEnabled; }
    bool isLayoutContainer() const override { return true; }

    void addBackgroundImage();
    void setStencilClippingSize();
    void stencilClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);
    void scissorClippingVisit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags);

    // Run inside the render pass.
    void onBeforeVisitStencil();
    void onAfterDrawStencil();
    void onAfterVisitStencil();
    void onBeforeVisitScissor();
    void onAfterVisitScissor();

    // Focus search.
    Widget* searchFocus(FocusDirection direction, Widget* current);
    int extremeChildIndex(FocusDirection direction, Widget* base, bool nearest);
    /// The truncated distance from `base` to the nearest (or farthest) focusable widget inside.
    float extremeChildDistance(Widget* base, bool nearest) const;
    int firstFocusableChildIndex() const;
    Widget* widgetChildFrom(int64_t index) const;
    Widget* firstLeafWidget() const;
    void chooseChildSearch(FocusDirection direction, Widget* focused);
    Widget* passFocusToChild(FocusDirection direction, Widget* current);
    bool hasFocusableChild() const;
    Widget* previousFocusedWidget(FocusDirection direction, Widget* current);
    Widget* nextFocusedWidget(FocusDirection direction, Widget* current);
    /// A focusable child found by a step: a layout takes the search over,
    /// another widget gains the focus from `current`.
    Widget* focusFound(FocusDirection direction, Widget* current, Widget* found);
    static bool isAtContainerEdge(Widget* widget, FocusDirection direction);
    static bool ancestorLoopsFocus(Widget* widget, FocusDirection direction);

    PassFocusCallback onPassFocusToChild;
    bool _backGroundScale9Enabled = false;
    Scale9Sprite* _backGroundImage = nullptr;
    std::string _backGroundImageFileName;
    Rect _backGroundImageCapInsets;
    int32_t _colorType = NONE;
    int32_t _bgImageTexType = LOCAL;
    Size _backGroundImageTextureSize;
    Color3B _backGroundImageColor = Color3B::WHITE;
    uint8_t _backGroundImageOpacity = 255;
    LayerColor* _colorRender = nullptr;
    LayerGradient* _gradientRender = nullptr;
    Color3B _cColor = Color3B::WHITE;
    Color3B _gStartColor = Color3B::WHITE;
    Color3B _gEndColor = Color3B::WHITE;
    Vec2 _alongVector = Vec2(0.0f, -1.0f);
    uint8_t _cOpacity = 255;
    bool _clippingEnabled = false;
    int32_t _layoutType = ABSOLUTE;
    int32_t _clippingType = STENCIL;
    DrawNode* _clippingStencil = nullptr;
    Rect _clippingRect;
    Layout* _clippingParent = nullptr;
    bool _clippingRectDirty = true;

    // The stencil level and the scissor state saved around the clipped subtree.
    StencilLayer _stencilLayer{"Layout"};
    GLboolean _scissorOldState = GL_FALSE;
    GLint _scissorOldBox[4] = {};

    GroupCommand _groupCommand;
    CustomCommand _beforeVisitCmdStencil;
    CustomCommand _afterDrawStencilCmd;
    CustomCommand _afterVisitCmdStencil;
    CustomCommand _beforeVisitCmdScissor;
    CustomCommand _afterVisitCmdScissor;

    bool _doLayoutDirty = true;
    bool _isInterceptTouch = false;
    bool _loopFocus = false;
    bool _passFocusToChild = true;
    bool _isFocusPassing = false;

    static int s_layer;
};

} // namespace lark::ui
