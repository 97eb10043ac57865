#include "state/ProcessExit.h"

#include "data/SettingsWriter.h"
#include "net/XHttp.h"

#include "core/Director.h"
#include "platform/LKEAGLView.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "widgets/VideoPlayer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

int ProcessExit::statusAfterOutput(int status, bool closing) {
    errno = 0;
    bool written = std::fflush(stdout) == 0;
    int why = written ? 0 : errno;
    // The stream keeps the error of a write that failed before, whose
    // reason is gone by now.
    written = written && !std::ferror(stdout);
    if (closing && std::fclose(stdout) != 0 && written) {
        written = false;
        why = errno;
    }
    if (written) {
        return status;
    }
    std::fprintf(stderr, "vallorin: standard output could not be written%s%s\n", why ? ": " : "",
                 why ? std::strerror(why) : "");
    std::fflush(stderr);
    return status == 0 ? 1 : status;
}

void ProcessExit::leave(int status) {
    stopEverything();
    // Other threads may still log: standard output is flushed, not closed.
    status = statusAfterOutput(status, false);
    std::fflush(nullptr);
    _exit(status);
}
