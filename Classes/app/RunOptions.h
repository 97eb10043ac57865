#pragma once

#include <functional>
#include <string>

/// How the program runs on this machine, from its command line:
///
///   vallorin [--headless] [--frames N [--screenshot PATH]]
///
/// --headless    SDL's off-screen driver, no display needed
/// --frames N    leave after N frames have been drawn
/// --screenshot  with --frames: the last frame saved at PATH, a PNG file when
///               the name has ".png" in it (any case), a JPEG file otherwise;
///               the program ends with status 1 when it cannot be written
struct RunOptions {
    bool headless = false;
    /// 0: run until the window closes.
    int frames = 0;
    std::string screenshot;

    /// False for anything it does not know, an option without its value, a
    /// count that is not digits alone from 1 to 1,000,000, an empty
    /// screenshot path, or a screenshot without a frame count.
    bool parse(int argc, const char* const* argv);
    static const char* usage() { return "[--headless] [--frames N [--screenshot PATH]]"; }

    /// Before the platform starts: the off-screen driver when headless.
    void applyToPlatform() const;
    /// After the launch: counts the frames drawn and, at the last one, saves
    /// the screenshot (when asked) and ends the run loop. `screenshotSaved`
    /// hears whether the screenshot was written, once it was tried; a file
    /// that cannot be written has its reason logged by the writer.
    void watchFrames(std::function<void(bool)> screenshotSaved) const;
};
