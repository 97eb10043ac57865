// The toolkit drawn for real: a title-bar screen with a menu of the
// application's pictures and an open message box, rendered on the headless
// GL rig; the picture is kept in the test output folder.

#include "toolkit/XBaseLayer.h"
#include "toolkit/XDrawNode.h"
#include "toolkit/XMenu.h"
#include "toolkit/XMenuLayer.h"
#include "toolkit/XMenuSprite.h"
#include "toolkit/XMessageBox.h"

#include "ViewRig.h"
#include "core/FileUtils.h"
#include "platform/FileUtilsLinux.h"
#include "scene/Label.h"
#include "scene/LayerColor.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using lark::test::PixelImage;
using lark::test::Rgba;

lark::FileUtilsLinux* files() {
    return static_cast<lark::FileUtilsLinux*>(lark::FileUtils::getInstance());
}

lark::Label* text(const std::string& words, float size) {
    lark::Label* label = lark::Label::createWithSystemFont(words, "Arial", size);
    label->setColor(lark::Color3B(89, 87, 87));
    return label;
}

// The darkest and the brightest red channel in a rectangle (GL coordinates).
std::pair<int, int> redRange(const PixelImage& picture, int x, int y, int width, int height) {
    int darkest = 255;
    int brightest = 0;
    for (int j = y; j < y + height; ++j) {
        for (int i = x; i < x + width; ++i) {
            darkest = std::min<int>(darkest, picture.at(i, j).r);
            brightest = std::max<int>(brightest, picture.at(i, j).r);
        }
    }
    return {darkest, brightest};
}

// A list row as the main screen draws one: pin, name, play button, divider.
lark::Node* row(const std::string& name) {
    auto* body = lark::LayerColor::create(lark::Color4B(183, 225, 245, 255), 640, 60);
    auto* pin = lark::Sprite::create("12dinwei.png");
    pin->setAnchorPoint(lark::Vec2(0, 0.5f));
    pin->setPosition(25, 30);
    body->addChild(pin);
    lark::Label* label = text(name, 30);
    label->setAnchorPoint(lark::Vec2(0, 0.5f));
    label->setPosition(25 + pin->getContentSize().width + 25, 30);
    body->addChild(label);
    auto* play = lark::Sprite::create("13bofang.png");
    play->setAnchorPoint(lark::Vec2(1, 0.5f));
    play->setPosition(615, 30);
    body->addChild(play);
    auto* line = lark::Sprite::create("14xian.png");
    line->setAnchorPoint(lark::Vec2::ZERO);
    body->addChild(line);
    return body;
}

TEST(ToolkitScreenshot, ATitleBarScreenWithPicturesAndAMessageBox) {
    lark::test::ViewRigOptions options;
    options.width = 640;
    options.height = 1136;
    lark::test::ViewRig rig(options);
    ASSERT_TRUE(rig.valid());
    files()->setBundleFolder(std::string(LARK_SOURCE_DIR) + "/Resources");

    auto* scene = lark::Scene::create();
    XBaseLayer* screen = XBaseLayer::create();
    screen->setTitle("清河路口");
    scene->addChild(screen);
    rig.director()->runWithScene(scene);
    rig.harness().frame();

    // The share item at the right end of the title bar.
    XMenuSprite* share = XMenuSprite::create("17souchang.png", "", "", nullptr);
    share->setAnchorPoint(lark::Vec2(1, 0.5f));
    share->setPosition(640, 1136 - 36);
    screen->getBackMenu()->addChild(share);

    // The strip under the title bar with the region selector and the search box.
    auto* strip = lark::Sprite::create("back.png");
    strip->setAnchorPoint(lark::Vec2(0.5f, 1));
    strip->setPosition(320, 1136 - 72);
    screen->addChild(strip, 5);
    const float stripY = 1136 - 72 - strip->getContentSize().height * 0.5f;
    XMenuSprite* region = XMenuSprite::create("qu.png", "qu.png", "qu.png", nullptr);
    region->setAnchorPoint(lark::Vec2(0, 0.5f));
    region->setPosition(10, stripY);
    lark::Label* all = text("全部", 35);
    all->setAnchorPoint(lark::Vec2(0, 0.5f));
    all->setPosition(10, region->getContentSize().height * 0.5f);
    region->addChild(all);
    screen->getMenu()->addChild(region);
    auto* search = lark::Sprite::create("search.png");
    search->setAnchorPoint(lark::Vec2(1, 0.5f));
    search->setPosition(620, stripY);
    screen->addChild(search, 6);
    XMenuSprite* lens = XMenuSprite::create("11sousuo.png", "", "", nullptr);
    lens->setAnchorPoint(lark::Vec2(1, 0.5f));
    lens->setPosition(610, stripY);
    screen->getMenu()->addChild(lens);

    // Two camera rows and the advertising pictures.
    float y = stripY - 45 - 30;
    for (const char* name : {"清河大街与滨江路口", "东城区人民广场"}) {
        XMenuLayer* item = XMenuLayer::create(row(name), nullptr, nullptr, nullptr);
        item->setPosition(320, y);
        screen->getMenu()->addChild(item);
        y -= 63;
    }
    XMenuLayer* wide =
        XMenuLayer::create(XDrawNode::create("21guanggao.png", false), nullptr, nullptr, nullptr);
    wide->setTouchEffect(1);
    wide->setPosition(320, 300 + 130);
    screen->getMenu()->addChild(wide);

    XMessageBox* box = XMessageBox::create("请选择清晰度", "高清", "低清", nullptr);
    ASSERT_NE(box, nullptr);
    XPushDialog::create(box);
    rig.harness().frame();
    ASSERT_EQ(box->getParent(), scene);

    // The window is opaque on screen: the saved picture is too.
    PixelImage picture = rig.drawAndCapture();
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = 255;
    }
    const std::string path = lark::test::testOutputDir() + "/toolkit-screen.png";
    ASSERT_TRUE(picture.savePng(path));
    std::printf("toolkit screenshot: %s\n", path.c_str());
    ASSERT_EQ(picture.width, 640);
    ASSERT_EQ(picture.height, 1136);

    // Under the box's dim layer (black at 100/255) the bar and the page keep their hues.
    const auto dim = [](int c) { return uint8_t(c * 155 / 255); };
    EXPECT_TRUE(
        lark::test::pixelNear(picture, 320, 1136 - 6, Rgba{0, dim(129), dim(198), 255}, 3, "toolkit_bar"));
    EXPECT_TRUE(
        lark::test::pixelNear(picture, 320, 700, Rgba{dim(239), dim(239), dim(239), 255}, 3, "toolkit_page"));
    // The title, the back arrow and the share icon are lighter than the bar.
    EXPECT_GT(redRange(picture, 240, 1136 - 60, 160, 48).second, 100) << "title";
    EXPECT_GT(redRange(picture, 15, 1136 - 56, 40, 40).second, 100) << "back arrow";
    EXPECT_GT(redRange(picture, 580, 1136 - 56, 50, 40).second, 100) << "share icon";

    // The panel, undimmed, in the lower quarter: white with dark text in it.
    const lark::Vec2 panel = box->getPanel()->getPosition();
    const lark::Size panelSize = box->getPanel()->getContentSize();
    EXPECT_TRUE(lark::test::pixelNear(picture, int(panel.x) + 40, int(panel.y + panelSize.height) - 40,
                                      Rgba{255, 255, 255, 255}, 2, "toolkit_panel"));
    EXPECT_LT(redRange(picture, int(panel.x + panelSize.width / 2) - 60, int(panel.y + panelSize.height) - 60,
                       120, 40)
                  .first,
              150)
        << "the message near the panel's top";
    for (XMenuNode* button : {box->getConfirmItem(), box->getCancelItem()}) {
        const lark::Vec2 centre = button->convertToWorldSpace(
            lark::Vec2(button->getContentSize().width / 2, button->getContentSize().height / 2));
        EXPECT_LT(redRange(picture, int(centre.x) - 30, int(centre.y) - 15, 60, 30).first, 150)
            << "a button's text at its centre";
    }
    files()->setBundleFolder("");
}

} // namespace
