#pragma once

#include <cstdint>

namespace lark {

/// Turns the render commands queued during a visit into GL draws. The
/// director owns one. (The queues and batching come with the rendering
/// layer; until then the renderer draws nothing.)
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Called once the GL context exists.
    void prepareForGLView();
    /// Clears colour and depth before the scene renders.
    void clear();
    /// Draws everything queued since the last call and empties the queues.
    void render();
    void setDepthTest(bool enable);

    uint64_t getDrawnBatches() const { return _drawnBatches; }
    uint64_t getDrawnVertices() const { return _drawnVertices; }
    void addDrawnBatches(uint64_t count) { _drawnBatches += count; }
    void addDrawnVertices(uint64_t count) { _drawnVertices += count; }
    /// Sets both per-frame counters to 0 (the director does it each frame).
    void clearDrawStats() {
        _drawnBatches = 0;
        _drawnVertices = 0;
    }

private:
    uint64_t _drawnBatches = 0;
    uint64_t _drawnVertices = 0;
};

} // namespace lark
