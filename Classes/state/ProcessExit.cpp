#include "state/ProcessExit.h"

#include "data/SettingsWriter.h"
#include "net/XHttp.h"

#include "core/Director.h"
#include "platform/LKEAGLView.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "widgets/VideoPlayer.h"

#include <unistd.h>

#include <cstdio>

namespace {

void stopPlayersUnder(lark::Node* node) {
    if (auto* player = dynamic_cast<lark::experimental::ui::VideoPlayer*>(node)) {
        player->stop();
    }
    for (lark::Node* child : node->getChildren()) {
        stopPlayersUnder(child);
    }
}

} // namespace

void ProcessExit::stopEverything() {
    // The director's end takes the window down (its GL view ends with it) and
    // goes with every scene and so every player: then there is no director
    // to stop, and asking for one would make a new one.
    if (lark::LKEAGLView::viewForWindowID(0)) {
        lark::Director* director = lark::Director::getInstance();
        if (lark::Scene* scene = director->getRunningScene()) {
            stopPlayersUnder(scene);
        }
        director->end();
    }
    XHttp::getInstance()->destroyClient();
    // The settings handed to the writer are on the disk before the process ends.
    SettingsWriter::getInstance()->flush();
}

void ProcessExit::leave(int status) {
    stopEverything();
    std::fflush(nullptr);
    _exit(status);
}
