#pragma once

#include "MainScreenDriver.h"

#include "core/Rect.h"
#include "scene/Label.h"
#include "scene/Node.h"

#include <cstdio>
#include <string>

namespace vallorin::test {

/// A point of the launched application's window, in pixels from its top
/// left (the rig's screen is 640 x 1136 points at scale 1), as the window
/// system gives a click.
struct ScreenPoint {
    float x = 0;
    float y = 0;
};

inline ScreenPoint centreOf(lark::Node* node) {
    const lark::Vec2 at = worldCentre(node);
    return {at.x, 1136 - at.y};
}

/// The centre of a rectangle given in screen points, origin top left.
inline ScreenPoint centreOf(const lark::Rect& rect) {
    return {rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2};
}

/// A line of what a child's step left, for its parent to hold.
inline void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

inline std::string yesNo(bool value) {
    return value ? "yes" : "no";
}

/// The first node under `root` of type T that shows `text` in one of its labels.
template <typename T> T* showing(lark::Node* root, const std::string& text) {
    for (T* node : nodesOf<T>(root)) {
        for (lark::Label* label : nodesOf<lark::Label>(node)) {
            if (label->getString() == text) {
                return node;
            }
        }
    }
    return nullptr;
}

} // namespace vallorin::test
