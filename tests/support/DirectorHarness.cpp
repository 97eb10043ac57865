/*
 * Drives the engine's Director under test control. A fake clock supplies the time the director
 * reads, and frame() advances that clock and then runs one main-loop pass. A fake view counts
 * swaps and records swaps, polls and its end in an optional log. The harness clears the current
 * autorelease pool when it is built and when it is destroyed, and it stops the director with end()
 * followed by one mainLoop().
 */
#include "support/DirectorHarness.h"

#include "core/AutoreleasePool.h"
#include "core/Console.h"
#include "core/PoolManager.h"

namespace lark::test {

// A failing clock returns false and leaves now untouched. Otherwise the microsecond count is
// split, so 1500000 gives 1 s and 500000 µs.
bool FakeClock::read(struct timeval* now) const {
    if (_failing) {
        return false;
    }
    now->tv_sec = static_cast<time_t>(_micros / 1000000);
    now->tv_usec = static_cast<suseconds_t>(_micros % 1000000);
    return true;
}

void FakeClock::advance(double seconds) {
    // Rounds to the nearest microsecond, half away from zero, so 1/60 s adds 16667.
    _micros += static_cast<long long>(seconds * 1e6 + (seconds < 0 ? -0.5 : 0.5));
}

FakeGLView::FakeGLView(std::vector<std::string>* log, float width, float height) : _log(log) {
    setFrameSize(width, height);
}

void FakeGLView::end() {
    if (_log) {
        _log->push_back("view end");
    }
    // Ending drops this view's own reference.
    release();
}

void FakeGLView::swapBuffers() {
    ++swaps;
    if (_log) {
        _log->push_back("swap");
    }
}

void FakeGLView::pollInputEvents() {
    if (_log) {
        _log->push_back("poll");
    }
}

DirectorHarness::DirectorHarness() {
    PoolManager::getInstance()->getCurrentPool()->clear();
    _director = Director::getInstance();
    _director->setTimeSource([this](struct timeval* now) { return _clock.read(now); });
}

DirectorHarness::~DirectorHarness() {
    if (_director) {
        _director->end();
        _director->mainLoop();
    }
    PoolManager::getInstance()->getCurrentPool()->clear();
}

void DirectorHarness::frame(double seconds) {
    _clock.advance(seconds);
    _director->mainLoop();
}

std::vector<std::string> DirectorHarness::consoleLinesWith(const std::vector<std::string>& words) const {
    std::vector<std::string> lines;
    for (std::string line : _director->getConsole()->takeDebugMessages()) {
        // Trailing newlines are stripped so the returned lines hold only the message text.
        while (!line.empty() && line.back() == '\n') {
            line.pop_back();
        }
        for (const std::string& word : words) {
            if (line.find(word) != std::string::npos) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

FakeGLView* DirectorHarness::installView(std::vector<std::string>* log) {
    auto* view = new FakeGLView(log);
    _director->setGLView(view);
    view->release(); // the director holds it now
    return view;
}

} // namespace lark::test
