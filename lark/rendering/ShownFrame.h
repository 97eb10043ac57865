#pragma once

#include "core/Mat4.h"
#include "rendering/TexturedVertex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lark {

/// The frame on screen, as the renderer remembers it to tell whether the
/// next frame would look the same, and so need not be drawn.
///
/// A frame in which the scene reported a change (a texture upload among
/// them) is drawn without being summed up: its summary, the words noted per
/// command and the vertices as queued, is kept as it stands (keep), and
/// hashed only if the next frame reports no change and has to be compared
/// with it. The kept summary's storage is the frames' own, handed to and fro,
/// so that keeping it copies nothing.
///
/// No GL call: the renderer hands it what it knows of each frame.
class ShownFrame {
public:
    /// What shapes the picture besides the frame's commands and the
    /// textures' contents, as the director sees it.
    struct Surroundings {
        Mat4 projection;
        float winWidth = 0;
        float winHeight = 0;
        float contentScale = 1;
        float frameWidth = 0;
        float frameHeight = 0;
        /// What the platform view adds to the picture (overlays, exposes).
        uint64_t view = 0;
        /// The view waits for a picture (a read-back): the frame is drawn
        /// whatever it looks like.
        bool awaited = false;
    };

    /// A frame's summary where the renderer holds it.
    struct Summary {
        const uint64_t* words = nullptr;
        size_t wordCount = 0;
        const TexturedVertex* vertices = nullptr;
        int64_t vertexCount = 0;
        /// The 2D lists' depth test.
        bool depthTest = false;
    };
    /// The summary's hash: two frames with the same hash, no unpredictable
    /// command, the same surroundings and the same texture contents draw the
    /// same picture.
    static uint64_t hash(const Summary& summary);

    ShownFrame() = default;
    /// Frees the kept summary's vertices.
    ~ShownFrame();
    ShownFrame(const ShownFrame&) = delete;
    ShownFrame& operator=(const ShownFrame&) = delete;

    /// Nothing is on screen any more (a new view): the next frame is drawn.
    void forget();

    /// A frame starts. `changes`: the changes reported so far (the scene's
    /// with the textures' content generation); `drawnBatches` and
    /// `drawnVertices`: the draw counts of the frame on screen. Returns
    /// whether a kept summary is of no more use, this frame having reported
    /// a change already: its storage, still in the cache, may then serve the
    /// frame (giveBack).
    bool beginFrame(uint64_t changes, uint64_t drawnBatches, uint64_t drawnVertices);

    /// Whether the frame whose summary is `frame` is to be drawn: when the
    /// reported changes moved since the frame on screen was decided on (the
    /// frame is then not summed up, and wantsSummary() asks for its summary),
    /// when its summary, surroundings or texture generation differ from that
    /// frame's, when `mustDraw` (a command that cannot be told from what it
    /// holds, a pass drawn already) or when the view awaits it. The frame
    /// becomes the frame on screen either way.
    bool decide(const Surroundings& surroundings, uint64_t textureGeneration, uint64_t changes,
                const Summary& frame, bool mustDraw);

    /// Whether the frame just decided on is to be kept, its queues being emptied.
    bool wantsSummary() const { return _keepSummary; }
    /// Keeps the frame's summary: its words and vertices (`vertexCount` of
    /// `vertexCapacity`, from malloc) are swapped for the storage kept so
    /// far, which the frame takes with its words emptied.
    void keep(std::vector<uint64_t>& words, TexturedVertex*& vertices, int64_t& vertexCapacity,
              int64_t vertexCount, bool depthTest);
    /// Swaps the kept summary's storage into a frame that holds nothing yet,
    /// when there is one kept; the summary is dropped (see beginFrame).
    void giveBack(std::vector<uint64_t>& words, TexturedVertex*& vertices, int64_t& vertexCapacity);

    /// The draw counts of the frame on screen, as beginFrame was told them.
    uint64_t getShownBatches() const { return _shownBatches; }
    uint64_t getShownVertices() const { return _shownVertices; }

private:
    // What a frame's picture is made of, hashed as bytes.
    struct Look {
        Mat4 projection;
        float winWidth;
        float winHeight;
        float contentScale;
        float frameWidth;
        float frameHeight;
        float unused;
        uint64_t textureGeneration;
        uint64_t view;
        uint64_t commands;
    };
    static_assert(sizeof(Look) == sizeof(Mat4) + 6 * sizeof(float) + 3 * sizeof(uint64_t),
                  "the look is hashed as bytes: no padding");

    // The frame on screen: its look's hash (valid), or, drawn for a reported
    // change, its look without the commands' summary, which the kept summary
    // gives when needed (pending); the reported changes when it was decided
    // on; its draw counts.
    Look _look{};
    uint64_t _signature = 0;
    bool _valid = false;
    bool _pending = false;
    uint64_t _changes = 0;
    uint64_t _shownBatches = 0;
    uint64_t _shownVertices = 0;

    // The summary of the frame drawn for a reported change: asked for
    // (_keepSummary) until the renderer hands it over, then held unhashed
    // (_keptValid).
    bool _keepSummary = false;
    bool _keptValid = false;
    bool _keptDepthTest = false;
    std::vector<uint64_t> _keptWords;
    TexturedVertex* _keptVertices = nullptr;
    int64_t _keptVertexCount = 0;
    int64_t _keptVertexCapacity = 0;
};

} // namespace lark
