/*
 * Decides whether a frame would repeat the picture on screen. It does this by hashing the frame's
 * look (surroundings, texture generation and a hash of its command words and vertices) and
 * comparing that with the previous frame's hash. A frame whose reported change count moved is
 * always drawn and is not hashed. Its summary storage is swapped in by keep and hashed by decide
 * only once the following frame reports nothing new. beginFrame drops that kept summary when the
 * following frame reports a change too, and giveBack then returns its storage to the renderer.
 */
#include "rendering/ShownFrame.h"

#include <cstdlib>
#include <utility>

#include <xxhash.h>

namespace lark {

uint64_t ShownFrame::hash(const Summary& summary) {
    // The words are hashed first, and their hash seeds the vertex hash, so a summary with no
    // vertices hashes to its words' hash alone.
    uint64_t hash = XXH3_64bits(summary.words, summary.wordCount * sizeof(uint64_t));
    if (summary.vertexCount > 0) {
        hash = XXH3_64bits_withSeed(summary.vertices,
                                    static_cast<size_t>(summary.vertexCount) * sizeof(TexturedVertex), hash);
    }
    // A summary that differs only in its depth test gets a different hash through this XOR with a
    // fixed constant.
    return hash ^ (summary.depthTest ? 0x9E3779B97F4A7C15ull : 0);
}

ShownFrame::~ShownFrame() {
    // The kept vertices arrived from the renderer's malloc storage through keep; the pointer is
    // null when nothing was ever kept.
    std::free(_keptVertices);
}

void ShownFrame::forget() {
    _valid = false;
    _pending = false;
    _keptValid = false;
}

bool ShownFrame::beginFrame(uint64_t changes, uint64_t drawnBatches, uint64_t drawnVertices) {
    _shownBatches = drawnBatches;
    _shownVertices = drawnVertices;
    if (_pending && changes != _changes) {
        // This frame is a changed one too: the kept summary will not be compared.
        _pending = false;
        return true;
    }
    return false;
}

bool ShownFrame::decide(const Surroundings& surroundings, uint64_t textureGeneration, uint64_t changes,
                        const Summary& frame, bool mustDraw) {
    Look look{};
    look.projection = surroundings.projection;
    look.winWidth = surroundings.winWidth;
    look.winHeight = surroundings.winHeight;
    look.contentScale = surroundings.contentScale;
    look.frameWidth = surroundings.frameWidth;
    look.frameHeight = surroundings.frameHeight;
    look.view = surroundings.view;
    look.textureGeneration = textureGeneration;

    // A moved change count means the frame is drawn unconditionally. Only its look without the
    // commands is noted, and _valid is cleared so no older signature is compared against it later.
    const bool reported = changes != _changes;
    _changes = changes;
    if (reported) {
        _look = look;
        _pending = true;
        _valid = false;
        _keepSummary = true;
        return true;
    }
    // The frame on screen was drawn for a change and this one reports none, so the kept summary is
    // hashed now to give that frame's signature before comparing. If nothing was kept, _valid
    // stays false and this frame is drawn.
    if (_pending) {
        _pending = false;
        if (_keptValid) {
            _keptValid = false;
            _look.commands = hash(Summary{_keptWords.data(), _keptWords.size(), _keptVertices,
                                          _keptVertexCount, _keptDepthTest});
            _signature = XXH3_64bits(&_look, sizeof(_look));
            _valid = true;
        }
    }
    look.commands = hash(frame);
    const uint64_t signature = XXH3_64bits(&look, sizeof(look));

    // Example: frame A reports a change and is drawn, then frame B has the same change count. A's
    // kept summary becomes _signature, and B is skipped only if its look hashes equal, mustDraw is
    // false and the view awaits nothing.
    const bool draw = !_valid || signature != _signature || mustDraw || surroundings.awaited;
    _signature = signature;
    _valid = true;
    return draw;
}

void ShownFrame::keep(std::vector<uint64_t>& words, TexturedVertex*& vertices, int64_t& vertexCapacity,
                      int64_t vertexCount, bool depthTest) {
    _keepSummary = false;
    _keptValid = true;
    _keptDepthTest = depthTest;
    _keptVertexCount = vertexCount;
    // A swap, not a copy: the frame receives the previously kept storage, with its words cleared
    // and its vertex capacity intact.
    words.swap(_keptWords);
    words.clear();
    std::swap(vertices, _keptVertices);
    std::swap(vertexCapacity, _keptVertexCapacity);
}

void ShownFrame::giveBack(std::vector<uint64_t>& words, TexturedVertex*& vertices, int64_t& vertexCapacity) {
    // With nothing kept, the caller's storage is left untouched.
    if (!_keptValid) {
        return;
    }
    _keptValid = false;
    words.swap(_keptWords);
    words.clear();
    std::swap(vertices, _keptVertices);
    std::swap(vertexCapacity, _keptVertexCapacity);
}

} // namespace lark
