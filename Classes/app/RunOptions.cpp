/*
 * Reads the command line into the option fields, words the help and the run's plan, and sets SDL's
 * driver for headless runs. After launch it watches the drawn frames and ends the run at the frame
 * limit or a settle period after the camera list was read, saving that frame first when asked.
 */
#include "app/RunOptions.h"

#include "screens/XRootLayer.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/GLView.h"
#include "core/Log.h"
#include "platform/LKEAGLView.h"
#include "platform/LKPlatformApplication.h"
#include "rendering/Image.h"

#include <cstdlib>
#include <memory>

namespace {

// A frame count: digits alone (no sign, no blanks), from 1 to 1,000,000.
bool readFrameCount(const char* text, int* count) {
    constexpr long kMost = 1000000;
    long value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') {
            return false;
        }
        value = value * 10 + (*c - '0');
        // Checked after each digit, so a long row of digits stops at the first step past 1,000,000
        // instead of overflowing: "1000001" fails at its last digit.
        if (value > kMost) {
            return false;
        }
    }
    // An empty text never enters the loop and stays 0, so it is refused here like "0" and "000".
    if (value < 1) {
        return false;
    }
    *count = static_cast<int>(value);
    return true;
}

} // namespace

bool RunOptions::parse(int argc, const char* const* argv, std::string* problem) {
    const auto refuse = [problem](const std::string& why) {
        if (problem) {
            *problem = why;
        }
        return false;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // This only says another argument exists, which may itself look like an option: "--frames
        // --headless" reads "--headless" as the count and refuses it.
        const bool valueFollows = i + 1 < argc;
        if (argument == "--help") {
            // Nothing else is read: the options are shown instead of run.
            helpOnly = true;
            return true;
        } else if (argument == "--check") {
            checkOnly = true;
        } else if (argument == "--headless") {
            headless = true;
        } else if (argument == "--frames") {
            if (!valueFollows) {
                return refuse("--frames needs a count");
            }
            const char* count = argv[++i];
            if (!readFrameCount(count, &frames)) {
                return refuse("--frames takes a count from 1 to 1000000 in digits alone, not \"" +
                              lark::shownInLog(count) + "\"");
            }
        } else if (argument == "--until-cameras") {
            untilCameras = true;
        } else if (argument == "--screenshot") {
            // An empty path is refused here because every later check takes an empty path as no
            // screenshot.
            if (!valueFollows || argv[i + 1][0] == '\0') {
                return refuse("--screenshot needs a path");
            }
            screenshot = argv[++i];
        } else if (argument.compare(0, 2, "--") == 0) {
            return refuse("unknown option " + lark::shownInLog(argument));
        } else {
            return refuse("stray argument \"" + lark::shownInLog(argument) + "\"");
        }
    }
    // Checked after the loop, so the options may come in any order: "--screenshot a.png --frames
    // 5" is taken.
    if (!screenshot.empty() && frames <= 0 && !untilCameras) {
        return refuse("--screenshot needs --frames or --until-cameras");
    }
    return true;
}

const char* RunOptions::options() {
    return "  --help           show this help and end\n"
           "  --check          only read the other arguments; end with status 0 when they can be taken\n"
           "  --headless       run without a window (SDL's off-screen driver), no display needed\n"
           "  --frames N       leave after N frames have been drawn (1 to 1000000, in digits)\n"
           "  --until-cameras  leave once the main screen has read its camera list (within N frames\n"
           "                   with --frames)\n"
           "  --screenshot PATH\n"
           "                   with --frames or --until-cameras: save the last frame at PATH, a PNG\n"
           "                   file when PATH has \".png\" in it, a JPEG file otherwise\n";
}

std::string RunOptions::describe() const {
    if (frames <= 0 && !untilCameras) {
        return "";
    }
    std::string plan = headless ? "running without a window" : "running";
    if (untilCameras) {
        plan += " until the main screen has read its camera list";
        if (frames > 0) {
            plan += " (at most " + std::to_string(frames) + " frames)";
        }
    } else {
        plan += " for " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
    }
    if (!screenshot.empty()) {
        plan += "; the last frame goes to " + lark::shownInLog(screenshot);
    }
    return plan;
}

void RunOptions::applyToPlatform() const {
    if (headless) {
        // The 1 overwrites any SDL_VIDEODRIVER already in the environment; it has to be set before
        // SDL starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
}

void RunOptions::watchFrames(std::function<void(bool)> screenshotSaved) const {
    if (frames <= 0 && !untilCameras) {
        return;
    }
    lark::Director* director = lark::Director::getInstance();
    // These values are shared pointers or copies held by the listeners, which stay in the
    // dispatcher after this returns.
    const auto finished = std::make_shared<bool>(false);
    // 0: no frame limit; else the last frame.
    const uint32_t last = frames > 0 ? static_cast<uint32_t>(frames) : 0;
    // The frame in which the camera list was read; 0 while it was not.
    const auto listRead = std::make_shared<uint32_t>(0);
    const std::string path = screenshot;
    if (untilCameras) {
        director->getEventDispatcher()->addCustomListener(
            XRootLayer::kCameraListReadEvent, [listRead](lark::EventCustom*) {
                // Only the first reading counts, stored as the number of the frame being drawn:
                // the frames already drawn plus 1.
                if (*listRead == 0) {
                    *listRead = lark::Director::getInstance()->getTotalFrames() + 1;
                }
            });
    }
    // Counted after a frame is drawn and before it is presented, so that the
    // screenshot is of the frame that is presented last.
    director->getEventDispatcher()->addCustomListener(
        lark::Director::EVENT_AFTER_DRAW,
        [finished, last, listRead, path, screenshotSaved](lark::EventCustom*) {
            lark::Director* director = lark::Director::getInstance();
            const uint32_t drawn = director->getTotalFrames() + 1;
            const bool lastFrame = last > 0 && drawn >= last;
            // With --frames 300 the run ends at frame 300. With --until-cameras and the list read
            // in frame 12, it ends at frame 42, or at 300 if that comes first.
            const bool settled = *listRead > 0 && drawn >= *listRead + kSettleFrames;
            // finished keeps a frame drawn after the chosen one, before termination takes effect,
            // from saving and terminating again.
            if (*finished || !(lastFrame || settled)) {
                return;
            }
            *finished = true;
            lark::GLView* glView = director->getGLView();
            auto* view = glView ? dynamic_cast<lark::LKEAGLView*>(glView->getEAGLView()) : nullptr;
            // Without a path or a platform view, the run ends with no screenshot and the callback
            // is not called.
            if (!path.empty() && view) {
                view->screenshotAfterNextSwap([path, screenshotSaved](int width, int height,
                                                                      const std::vector<uint8_t>& rgba) {
                    auto* image = new lark::Image();
                    // The image and the writer log why a picture cannot be saved.
                    const bool saved = image->initFromRawRGBA(rgba.data(), static_cast<int64_t>(rgba.size()),
                                                              width, height, 8, false) &&
                                       image->writeToFile(path, false);
                    if (saved) {
                        lark::log("vallorin: saved %s (%d x %d)", lark::shownInLog(path).c_str(), width,
                                  height);
                    }
                    image->release();
                    if (screenshotSaved) {
                        screenshotSaved(saved);
                    }
                });
            }
            // Ends the run loop at once; the view takes the screenshot after its next swap.
            lark::LKPlatformApplication::sharedApplication()->terminate();
        });
}
