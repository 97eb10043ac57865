// The process entry of Vallorin: the application object exists before the
// platform's application loop starts with the application delegate.
//
//   vallorin [--help] [--check] [--headless] [--frames N] [--until-cameras] [--screenshot PATH]
//
// The exit status is the run's (3 when no display can be opened for the
// window), 1 when the screenshot could not be saved or what the program
// wrote to standard output could not be written (the help, the lines of a
// run), 2 for arguments it cannot take, and 0 for arguments it can take
// under --check, and for --help.
#include "app/AddressSpaceLimit.h"
#include "app/AppController.h"
#include "app/AppDelegate.h"
#include "app/RunOptions.h"
#include "app/ScreenSettings.h"
#include "state/ProcessExit.h"

#include "core/Log.h"
#include "platform/LKPlatformApplication.h"

#include <cstdio>
#include <string>

namespace {
AppDelegate s_sharedApplication;
}

int main(int argc, char** argv) {
    RunOptions options;
    std::string problem;
    if (!options.parse(argc, argv, &problem)) {
        std::fprintf(stderr, "vallorin: %s\nusage: %s %s\n", problem.c_str(),
                     lark::shownInLog(argv[0]).c_str(), RunOptions::usage());
        return 2;
    }
    if (options.helpOnly) {
        std::printf(
            "usage: %s %s\n\nShows a city's traffic cameras (the camera server and the weather service\n"
            "are settings: see the README).\n\n%s",
            lark::shownInLog(argv[0]).c_str(), RunOptions::usage(), RunOptions::options());
        // The help is all this run gives: lost, the run failed.
        return ProcessExit::statusAfterOutput(0, true);
    }
    if (options.checkOnly) {
        return 0;
    }
    // Below it the GL driver and the video decoders die, mostly without a word.
    if (!AddressSpaceLimit::allowsTheScreens()) {
        return 1;
    }
    const std::string plan = options.describe();
    if (!plan.empty()) {
        lark::log("vallorin: %s", plan.c_str());
    }
    options.applyToPlatform();
    // The window is made of the screen the screens can be laid out on.
    ScreenSettings::apply();
    AppController controller(options);
    int status = lark::LKPlatformApplication::sharedApplication()->run(&controller);
    if (status == lark::LKPlatformApplication::kNoDisplay) {
        lark::log("vallorin: ending without a window; --headless runs the program without one");
    }
    if (status == 0 && controller.screenshotFailed()) {
        status = 1;
    }
    // The window closed or the frames ran out: the same prompt exit as the back key.
    ProcessExit::leave(status);
}
