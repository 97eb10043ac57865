#pragma once

#include "core/Ref.h"
#include "rendering/TexturedQuad.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <string>

namespace lark {

class Texture2D;

/// Quads over one texture with their index array and GL buffers, drawn in
/// one call. Owners write quads through the quad operations (or directly
/// through getQuads) and grow the atlas with setCapacity first; operations
/// whose index lies outside the atlas are refused with a log line, so the
/// arrays are never overrun. Main thread only.
class TextureAtlas : public Ref {
public:
    /// An atlas for `capacity` quads over `texture` (autoreleased), or null.
    static TextureAtlas* create(Texture2D* texture, int64_t capacity);

    TextureAtlas();
    /// Frees the arrays and the GL buffers and releases the texture.
    ~TextureAtlas() override;

    /// "<TextureAtlas | totalQuads = %d>".
    virtual std::string description() const;

    /// Empty, with room for `capacity` quads (zero-filled) and their indices,
    /// GL buffers made and the texture retained. False when the arrays cannot
    /// be allocated; the atlas then holds no arrays and no texture.
    bool initWithTextureAndCapacity(Texture2D* texture, int64_t capacity);

    int64_t getTotalQuads() const { return _totalQuads; }
    int64_t getCapacity() const { return _capacity; }
    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);
    /// The quads for the caller to write; marks them changed.
    TexturedQuad* getQuads();
    /// The quads for reading only: the atlas is not marked for upload.
    const TexturedQuad* peekQuads() const { return _quads; }
    /// Whether the quads changed since the last draw uploaded them.
    bool isDirty() const { return _dirty; }
    /// Names the quads' content: a number no other content of any atlas
    /// had, renewed by every operation that writes quads (updateQuad,
    /// getQuads, ...), so that an unchanged number means unchanged quads.
    uint64_t getContentGeneration() const { return _generation; }

    /// Copies the quad into slot `index` (below the capacity); the total
    /// grows to cover it. False (logged) outside the capacity.
    bool updateQuad(const TexturedQuad* quad, int64_t index);
    /// Inserts the quad at `index` (at most the total; there must be a free
    /// slot), moving the later quads up by one.
    void insertQuad(const TexturedQuad* quad, int64_t index);
    /// Removes quad `index` (below the total), moving the later ones down.
    void removeQuad(int64_t index);
    /// Forgets every quad (the slots keep their content).
    void removeAllQuads() { _totalQuads = 0; }
    /// Counts `amount` more quads as in use, after the caller wrote them
    /// through getQuads; the total stays within 0 and the capacity.
    void addToTotalQuads(int64_t amount);

    /// Resizes the arrays (new slots zero-filled; the total is cut to the new
    /// capacity) and uploads them again. On allocation failure the atlas
    /// keeps its quads and capacity and the answer is false.
    bool setCapacity(int64_t capacity);

    /// Draws the quads in use.
    void drawAllQuads();
    /// Draws `count` quads from `start` with the texture on unit 0, uploading
    /// the quads first when they changed. The program and blend state are
    /// the caller's. A range outside the capacity is refused. Past 16384
    /// quads, which 16-bit indices cannot reach from one base, the range is
    /// drawn in parts.
    void drawQuadRange(int64_t count, int64_t start);

private:
    /// Marks the quads for upload and gives them a new content generation.
    void markChanged() {
        _dirty = true;
        _generation = ++s_lastGeneration;
    }
    void fillIndices();
    void createBuffersWithVAO();
    void uploadBuffers();
    void freeArrays();

    GLushort* _indices = nullptr;
    GLuint _vaoName = 0;
    GLuint _buffersVBO[2] = {0, 0};
    bool _dirty = false;
    bool _useVAO = false;
    bool _buffersMade = false;
    int64_t _totalQuads = 0;
    int64_t _capacity = 0;
    Texture2D* _texture = nullptr;
    TexturedQuad* _quads = nullptr;
    uint64_t _generation = 0;
    static uint64_t s_lastGeneration;
};

} // namespace lark
