// Keyboard input through the platform, as the user types it: SDL text and
// key events reach a text field attached to the text-input dispatcher.

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/ViewRig.h"
#include "scene/Scene.h"
#include "scene/TextFieldTTF.h"

namespace lark {
namespace {

void pushText(Uint32 window, const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
    SDL_PushEvent(&event);
}

void pressKey(Uint32 window, SDL_Keycode key) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event event{};
        event.type = type;
        event.key.windowID = window;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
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
    pushText(window, "x");
    rig.pump();
    EXPECT_EQ(field->getString(), "");

    ASSERT_TRUE(field->attachWithIME());
    EXPECT_TRUE(rig.view()->isKeyboardShown());
    pushText(window, "中关村");
    pushText(window, "路");
    pushText(window, "1");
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
    pushText(window, "a");
    pressKey(window, SDLK_RETURN);
    pushText(window, "b");
    rig.pump();
    EXPECT_EQ(field->getString(), "a");
    EXPECT_FALSE(rig.view()->isKeyboardShown());
    EXPECT_FALSE(rig.view()->isFirstResponder());
}

} // namespace
} // namespace lark
