#pragma once

#include "core/Director.h"
#include "core/GLView.h"

#include <string>
#include <vector>

namespace lark::test {

/// A clock the test moves by hand; it can also be made to fail.
class FakeClock {
public:
    bool read(struct timeval* now) const;
    void advance(double seconds);
    void setFailing(bool failing) { _failing = failing; }

private:
    long long _micros = 1000000000LL;
    bool _failing = false;
};

/// A GL view without a surface: records what the director asks of it into
/// a shared log (when one is given).
class FakeGLView : public GLView {
public:
    explicit FakeGLView(std::vector<std::string>* log = nullptr, float width = 640, float height = 1136);

    void end() override;
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override {}
    void pollInputEvents() override;

    int swaps = 0;

private:
    std::vector<std::string>* _log;
};

/// Owns the director of one test: makes a fresh one driven by a fake clock,
/// and shuts it down (with whatever is still pooled) at the end.
class DirectorHarness {
public:
    DirectorHarness();
    ~DirectorHarness();
    DirectorHarness(const DirectorHarness&) = delete;
    DirectorHarness& operator=(const DirectorHarness&) = delete;

    Director* director() const { return _director; }
    FakeClock& clock() { return _clock; }
    /// Moves the clock, then runs one main-loop pass.
    void frame(double seconds = 1.0 / 60.0);
    /// Installs a fake GL view (which enables event dispatch).
    FakeGLView* installView(std::vector<std::string>* log = nullptr);
    /// For tests that end the director themselves.
    void forget() { _director = nullptr; }
    /// The debug lines the console took since it was last asked (its debug
    /// messages switched on), without their line ends, that hold one of
    /// `words`.
    std::vector<std::string> consoleLinesWith(const std::vector<std::string>& words) const;

private:
    FakeClock _clock;
    Director* _director;
};

} // namespace lark::test
