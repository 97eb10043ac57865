// Frames of the interactions users meet, in the real application in a
// window (SDL's x11 driver; bench/frames.sh runs it under Xvfb with Mesa's
// software renderer, against the demo city), at the phone's size (320 x 568
// points at scale 1) and at 320 x 480 points at scale 3.2:
//
//     FrameBench [ROUNDS]      (3 rounds unless said)
//     FrameBench --round       (one round in this process: what the rounds run)
//
// The interactions (frames/FrameRound.h says how each is driven): the
// advertising page dragged and wheeled, the map dragged, back to the main
// screen from the video screen (its pins drop), a camera's video screen
// opened until its video plays, a tap on the search box. For each, at each
// size: the frames presented, the first, median, 95th percentile and worst
// frame time, the frames over 16.7 ms, the main thread's processor time per
// frame, the overlays' paints per frame where the code counts them; beside
// them the floor program (frames/FrameFloor.cpp: one textured quad a frame
// through the same SDL, EGL and GLES2 stack, in a window of the same pixels)
// for the same number of frames, and the program's processor time per frame
// less the floor's. Each round is a fresh process; every round is printed,
// then the medians of the rounds.
//
// A frame's time is the time of the run loop's pass that presented it (the
// platform's events handled, the director's frame drawn, the overlays drawn
// and the buffers swapped), passes that present following each other at
// once (frames/FrameLoop.h).

#include "frames/FrameDriver.h"
#include "frames/FrameRound.h"

#include "state/ProcessExit.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One round: the figures go to the fd the driver reads (3), the program's
// own lines to standard output and error.
int runRound() {
    // The application's pictures, as the program finds them beside it.
    setenv("LARK_RESOURCES_DIR", VALLORIN_RESOURCES, 0);
    FILE* figures = fdopen(3, "w");
    if (!figures) {
        std::fprintf(stderr, "FrameBench: --round writes its figures on fd 3, which is not open\n");
        return 1;
    }
    FrameRound round;
    const bool ran = round.start() && round.run(figures);
    std::fflush(figures);
    // The program's own way out: players stopped, no static destructors.
    ProcessExit::leave(ran ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--round") == 0) {
        return runRound();
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::fprintf(stderr, "FrameBench: cannot find this program\n");
        return 1;
    }
    self[length] = '\0';
    FrameDriver driver(self, LARK_FRAME_FLOOR, rounds);
    return driver.run() ? 0 : 1;
}
