/*
 * Builds one camera-list row lazily. create runs initWithFileInfo, which keeps a copy of the
 * camera and sets the row's height to kHeight. visit calls buildRow on the first visit in which
 * the row is visible, before drawing. buildRow lays a colored band over the whole row and centers
 * an icon, the name, a play icon and a divider on the row's middle height. A missing picture is
 * logged by the picture helper and left out, and the rest of the row is still built.
 */
#include "screens/PlaceInfoLayer.h"

#include "core/Log.h"
#include "scene/Label.h"
#include "scene/LayerColor.h"
#include "scene/Sprite.h"

#include <new>

namespace {

// The picture, or null (logged) when the application lacks it.
lark::Sprite* picture(const char* name) {
    lark::Sprite* sprite = lark::Sprite::create(name);
    if (!sprite) {
        lark::log("PlaceInfoLayer: missing picture %s", name);
    }
    return sprite;
}

} // namespace

PlaceInfoLayer* PlaceInfoLayer::create(const FileInfo& camera) {
    return lark::makeRef<PlaceInfoLayer>([&](PlaceInfoLayer* row) { return row->initWithFileInfo(camera); });
}

bool PlaceInfoLayer::initWithFileInfo(const FileInfo& camera) {
    if (!XLayer::init()) {
        return false;
    }
    _camera = camera;
    // Only the height is set here; the width stays what XLayer::init gave the layer.
    setContentSize(lark::Size(getContentSize().width, kHeight));
    return true;
}

void PlaceInfoLayer::visit(lark::Renderer* renderer, const lark::Mat4& parentTransform,
                           uint32_t parentFlags) {
    // A hidden row stays empty. buildRow sets _rowBuilt before it adds anything, so only the first
    // visible visit builds the row.
    if (!_rowBuilt && isVisible()) {
        buildRow();
    }
    XLayer::visit(renderer, parentTransform, parentFlags);
}

void PlaceInfoLayer::buildRow() {
    _rowBuilt = true;
    const lark::Size size = getContentSize();
    auto* band = lark::LayerColor::create(lark::Color4B(183, 225, 245, 255), size.width, size.height);
    band->setPosition(lark::Vec2(0, 0));
    addChild(band, 0);

    float nameX = 25;
    const float middle = size.height * 0.5f;
    if (lark::Sprite* icon = picture("12dinwei.png")) {
        icon->setAnchorPoint(lark::Vec2(0, 0.5f));
        icon->setPosition(lark::Vec2(25, middle));
        addChild(icon);
        // The name starts 25 points right of the icon's right edge. For example, an icon 40 wide
        // at x 25 puts the name at 90. Without the icon, the name stays at 25.
        nameX = icon->getPositionX() + icon->getContentSize().width + 25;
    }

    lark::Label* name = lark::Label::createWithSystemFont(_camera.name, "Arial", 30);
    name->setAnchorPoint(lark::Vec2(0, 0.5f));
    name->setColor(lark::Color3B(89, 87, 87));
    name->setPosition(lark::Vec2(nameX, middle));
    addChild(name);

    if (lark::Sprite* play = picture("13bofang.png")) {
        play->setAnchorPoint(lark::Vec2(1, 0.5f));
        play->setPosition(lark::Vec2(size.width - 25, middle));
        addChild(play);
    }

    if (lark::Sprite* divider = picture("14xian.png")) {
        divider->setAnchorPoint(lark::Vec2(0, 0));
        divider->setPosition(lark::Vec2(0, 0));
        const float width = divider->getContentSize().width;
        if (width > 0) {
            // Stretches the divider to the row's width. A picture of zero width is left unscaled
            // so that nothing is divided by zero.
            divider->setScaleX(size.width / width);
        }
        addChild(divider);
    }
}
