#include "rendering/ShownFrame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using lark::ShownFrame;
using lark::TexturedVertex;

/// A frame as the renderer sums it up: its words and vertices, the 2D depth
/// test, and what surrounds it.
struct Frame {
    std::vector<uint64_t> words{1, 2, 3};
    std::vector<TexturedVertex> vertices = std::vector<TexturedVertex>(8);
    bool depthTest = false;
    ShownFrame::Surroundings surroundings;
    uint64_t textureGeneration = 0;
    bool mustDraw = false;
};

/// A frame made of the letters' words, one vertex per letter at x = the letter.
Frame lettered(const std::string& letters) {
    Frame frame;
    frame.words.clear();
    frame.vertices.clear();
    for (char letter : letters) {
        frame.words.push_back(static_cast<uint64_t>(letter));
        TexturedVertex vertex{};
        vertex.vertices.x = static_cast<float>(letter);
        frame.vertices.push_back(vertex);
    }
    return frame;
}

/// The renderer's side of the frames: its summary storage (words, and
/// vertices from malloc) is lent to the shown frame and taken back as the
/// renderer does, and the frame is written into whatever storage it holds
/// then. `changes` stands for the changes the scene reports.
class Frames {
public:
    Frames() = default;
    ~Frames() { std::free(_vertices); }
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;

    /// One frame: the scene reports a change before its visit (`before`:
    /// an update) or during it (`during`: a setter the visit calls).
    /// Whether it is drawn.
    bool run(const Frame& frame, bool before = false, bool during = false) {
        if (before) {
            ++changes;
        }
        if (shown.beginFrame(changes, 0, 0) && _count == 0 && _words.empty()) {
            shown.giveBack(_words, _vertices, _capacity);
        }
        // Queueing: the words and vertices go to the frame's storage.
        _words = frame.words;
        const auto count = static_cast<int64_t>(frame.vertices.size());
        if (count > _capacity) {
            _vertices = static_cast<TexturedVertex*>(std::realloc(
                static_cast<void*>(_vertices), static_cast<size_t>(count) * sizeof(TexturedVertex)));
            if (!_vertices) {
                std::abort();
            }
            _capacity = count;
        }
        for (int64_t i = 0; i < count; ++i) {
            _vertices[i] = frame.vertices[static_cast<size_t>(i)];
        }
        _count = count;
        if (during) {
            ++changes;
        }
        const bool drawn =
            shown.decide(frame.surroundings, frame.textureGeneration, changes,
                         {_words.data(), _words.size(), _vertices, _count, frame.depthTest}, frame.mustDraw);
        // The queues are emptied, drawn or not.
        if (shown.wantsSummary()) {
            shown.keep(_words, _vertices, _capacity, _count, frame.depthTest);
        }
        _words.clear();
        _count = 0;
        return drawn;
    }

    ShownFrame shown;
    uint64_t changes = 0;

private:
    std::vector<uint64_t> _words;
    TexturedVertex* _vertices = nullptr;
    int64_t _count = 0;
    int64_t _capacity = 0;
};

TEST(ShownFrameTest, AFrameIsDrawnWhenAnythingItsPictureIsMadeOfDiffers) {
    // Each case changes one thing from the frame on screen; `looks` says
    // whether that changes the frame's look: a frame drawn only because it
    // had to be still becomes the frame on screen, and the same look after
    // it is not drawn again.
    struct Case {
        const char* name;
        std::function<void(Frame&)> change;
        bool looks;
    };
    const Case cases[] = {
        {"a word", [](Frame& f) { f.words[1] = 20; }, true},
        {"one more word", [](Frame& f) { f.words.push_back(0); }, true},
        {"a vertex's position", [](Frame& f) { f.vertices[7].vertices.y = 0.5f; }, true},
        {"a vertex's colour", [](Frame& f) { f.vertices[0].colors.a = 7; }, true},
        {"one vertex fewer", [](Frame& f) { f.vertices.pop_back(); }, true},
        {"the 2D depth test", [](Frame& f) { f.depthTest = true; }, true},
        {"the projection", [](Frame& f) { f.surroundings.projection.m[12] = 1; }, true},
        {"the window's width", [](Frame& f) { f.surroundings.winWidth = 320; }, true},
        {"the window's height", [](Frame& f) { f.surroundings.winHeight = 480; }, true},
        {"the content scale", [](Frame& f) { f.surroundings.contentScale = 2; }, true},
        {"the frame's width", [](Frame& f) { f.surroundings.frameWidth = 640; }, true},
        {"the frame's height", [](Frame& f) { f.surroundings.frameHeight = 960; }, true},
        {"the view's overlays", [](Frame& f) { f.surroundings.view = 9; }, true},
        {"the textures' contents", [](Frame& f) { f.textureGeneration = 1; }, true},
        {"nothing, but it must be drawn", [](Frame& f) { f.mustDraw = true; }, false},
        {"nothing, but the view awaits it", [](Frame& f) { f.surroundings.awaited = true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames frames;
        const Frame same;
        Frame changed;
        c.change(changed);
        EXPECT_TRUE(frames.run(same)) << "nothing on screen yet";
        EXPECT_FALSE(frames.run(same));
        EXPECT_TRUE(frames.run(changed));
        EXPECT_EQ(frames.run(same), c.looks);
        EXPECT_FALSE(frames.run(same));
    }
}

TEST(ShownFrameTest, AFrameAfterAReportedChangeIsComparedWithTheSummaryKeptOfIt) {
    // A frame that reports a change is drawn without being summed up; the
    // next one that reports none is compared with the summary kept of it,
    // whose storage the frames between may have taken over. The storage is
    // handed to and fro: a frame written over the kept summary would compare
    // equal to it.
    struct Step {
        const char* name;
        std::string letters;
        bool before;
        bool during;
        bool drawn;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a change reported during the visit",
         {{"first", "AB", false, false, true},
          {"reported", "AB", false, true, true},
          {"the same", "AB", false, false, false},
          {"settled", "AB", false, false, false}}},
        {"another frame after a reported change",
         {{"first", "AB", false, false, true},
          {"reported", "ABC", false, true, true},
          {"another", "ABD", false, false, true},
          {"settled", "ABD", false, false, false}}},
        {"changes reported before two visits in a row",
         {{"first", "AB", false, false, true},
          {"reported", "CD", true, false, true},
          {"reported again", "EF", true, false, true},
          {"the same as the last", "EF", false, false, false},
          {"the one before it", "CD", false, false, true}}},
        {"a change reported before the visit, then during the next",
         {{"reported", "AB", true, false, true},
          {"reported during", "CD", false, true, true},
          {"the same", "CD", false, false, false}}},
        {"the summary grows past the kept storage",
         {{"reported", "AB", false, true, true},
          {"longer, reported", "ABCDEFGHIJKLMNOP", true, false, true},
          {"the same", "ABCDEFGHIJKLMNOP", false, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames frames;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.name);
            EXPECT_EQ(frames.run(lettered(step.letters), step.before, step.during), step.drawn);
        }
    }

    // The kept summary holds the depth test of its own frame.
    Frames frames;
    Frame deep = lettered("AB");
    deep.depthTest = true;
    frames.run(deep, false, true);
    EXPECT_TRUE(frames.run(lettered("AB")));
}

TEST(ShownFrameTest, AfterBeingForgottenNothingIsOnScreen) {
    // A new view shows none of the frames before it, nor the one whose
    // summary is still kept.
    for (bool reported : {false, true}) {
        SCOPED_TRACE(reported ? "the frame before reported a change" : "the frame before was summed up");
        Frames frames;
        const Frame frame = lettered("AB");
        ASSERT_TRUE(frames.run(frame, false, reported));
        frames.shown.forget();
        EXPECT_TRUE(frames.run(frame));
        EXPECT_FALSE(frames.run(frame));
    }
}

} // namespace
