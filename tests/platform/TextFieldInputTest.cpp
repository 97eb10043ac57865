// Keyboard input through the platform, as the user types it: SDL text and
// key events reach a text field attached to the text-input dispatcher.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/PushedEvents.h"
#include "platform/ViewRig.h"
#include "scene/Scene.h"
#include "scene/TextFieldTTF.h"

namespace lark {
namespace {

void pressKey(Uint32 window, SDL_Keycode key) {
    test::pushKey(window, key, true);
    test::pushKey(window, key, false);
}

TEST(TextFieldInput, TypedChineseBackspaceAndReturnReachTheAttachedField) {
    test::ViewRigOptions options;
    options.width = 320;
    options.height = 568;
    test::ViewRig rig(options);
    ASSERT_TRUE(rig.valid());
    Scene* scene = Scene::create();
    TextFieldTTF* field = TextFieldTTF::create("输入路段名称", "Arial", 28);
    ASSERT_NE(field, nullptr);
    field->setPosition(320, 568);
    scene->addChild(field);
    rig.director()->runWithScene(scene);
    const Uint32 window = rig.view()->getWindowID();

    // Nothing reaches a field that is not attached.
    test::pushText(window, "x");
    rig.pump();
    EXPECT_EQ(field->getString(), "");

    ASSERT_TRUE(field->attachWithIME());
    EXPECT_TRUE(rig.view()->isKeyboardShown());
    test::pushText(window, "中关村");
    test::pushText(window, "路");
    test::pushText(window, "1");
    rig.pump();
    EXPECT_EQ(field->getString(), "中关村路1");
    EXPECT_EQ(field->Label::getString(), "中关村路1");

    pressKey(window, SDLK_BACKSPACE);
    pressKey(window, SDLK_BACKSPACE);
    rig.pump();
    EXPECT_EQ(field->getString(), "中关村");
    rig.drawAndCapture();
    EXPECT_GT(field->getContentSize().width, 0);

    field->setSecureTextEntry(true);
    EXPECT_EQ(field->Label::getString(), "•••••••••"); // one per byte

    for (int i = 0; i < 3; ++i) {
        pressKey(window, SDLK_BACKSPACE);
    }
    rig.pump();
    EXPECT_EQ(field->getString(), "");
    EXPECT_EQ(field->Label::getString(), "输入路段名称");

    // Return ends the input: the field lets go and the keyboard hides.
    test::pushText(window, "a");
    pressKey(window, SDLK_RETURN);
    test::pushText(window, "b");
    rig.pump();
    EXPECT_EQ(field->getString(), "a");
    EXPECT_FALSE(rig.view()->isKeyboardShown());
    EXPECT_FALSE(rig.view()->isFirstResponder());
}

} // namespace
} // namespace lark
