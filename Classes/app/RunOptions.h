#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// How the program runs on this machine, from its command line:
///
///   vallorin [--help] [--check] [--headless] [--frames N] [--until-cameras] [--screenshot PATH]
///
/// --help           show the usage and the options, and end with status 0 (1
///                  when they cannot be written)
/// --check          only read the other arguments: the program ends at once,
///                  with status 0 when it can take them
/// --headless       SDL's off-screen driver, no display needed
/// --frames N       leave after N frames have been drawn
/// --until-cameras  leave once the main screen has read its camera list (and
///                  shows it, or has said why it could not), within N frames
///                  when --frames is given too
/// --screenshot     with --frames or --until-cameras: the last frame saved at
///                  PATH, a PNG file when the name has ".png" in it (any
///                  case), a JPEG file otherwise; the program ends with status
///                  1 when it cannot be written
struct RunOptions {
    /// Frames drawn after the camera list was read before an --until-cameras
    /// run ends: the list, the map and the question over them settle.
    static constexpr uint32_t kSettleFrames = 30;

    bool helpOnly = false;
    bool checkOnly = false;
    bool headless = false;
    /// 0: run until the window closes.
    int frames = 0;
    bool untilCameras = false;
    std::string screenshot;

    /// False for anything it does not know, an option without its value, a
    /// count that is not digits alone from 1 to 1,000,000, an empty
    /// screenshot path, or a screenshot without a frame count or
    /// --until-cameras. `problem`, when given, hears what is wrong with them
    /// in a few words ("--frames takes a count from 1 to 1000000, not \"0\""),
    /// the arguments quoted as a log line quotes outside text. --help ends the
    /// reading: what follows it is not looked at.
    bool parse(int argc, const char* const* argv, std::string* problem = nullptr);
    static const char* usage() {
        return "[--help] [--check] [--headless] [--frames N] [--until-cameras] [--screenshot PATH]";
    }
    /// What --help shows after the usage line: each option and what it does.
    static const char* options();
    /// What the run does, for the line the program starts with ("running
    /// without a window for 300 frames; the last frame goes to shot.png");
    /// empty for a run that goes on until the window closes.
    std::string describe() const;

    /// Before the platform starts: the off-screen driver when headless.
    void applyToPlatform() const;
    /// After the launch: counts the frames drawn (and, for --until-cameras,
    /// watches for the camera list) and, at the last one, saves the
    /// screenshot (when asked) and ends the run loop. `screenshotSaved`
    /// hears whether the screenshot was written, once it was tried; a file
    /// that cannot be written has its reason logged by the writer.
    void watchFrames(std::function<void(bool)> screenshotSaved) const;
};
