/*
 * Keeps a CPU array of quads, a matching 16-bit index array and two GL buffers, plus a
 * vertex-array object when the configuration supports one, and draws any range of the quads with
 * the atlas texture. Every quad write goes through markChanged, which sets the dirty flag and
 * takes a new number from the shared s_lastGeneration counter. drawQuadRange then re-uploads the
 * whole vertex buffer once before drawing. Capacity changes reallocate both arrays, refill the
 * indices and re-upload both buffers. Index arithmetic throughout uses the byte sizes kQuadBytes
 * and kQuadIndexBytes.
 */
#include "rendering/TextureAtlas.h"

#include "core/Configuration.h"
#include "core/Director.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "rendering/GLExtensions.h"
#include "rendering/GLProgram.h"
#include "rendering/GLStateCache.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lark {

// Shared by every atlas, so a generation number is never handed out twice in the process.
uint64_t TextureAtlas::s_lastGeneration = 0;

namespace {
constexpr int64_t kQuadBytes = sizeof(TexturedQuad);
constexpr int64_t kQuadIndexBytes = 6 * sizeof(GLushort);
// Bit mask of the three attribute slots handed to GLStateCache::enableVertexAttribArrays when no
// vertex-array object is used.
constexpr uint32_t kTexturedVertexAttribs = 0x7; // position, colour, texture coordinate
// Beyond this the byte sizes of the arrays would not fit a size.
constexpr int64_t kMaxCapacity = PTRDIFF_MAX / kQuadBytes;
// Quads whose vertices 16-bit indices reach from one attribute base.
constexpr int64_t kQuadsPerBase = 65536 / 4;
} // namespace

TextureAtlas* TextureAtlas::create(Texture2D* texture, int64_t capacity) {
    return makeRef<TextureAtlas>(
        [&](TextureAtlas* atlas) { return atlas->initWithTextureAndCapacity(texture, capacity); });
}

TextureAtlas::TextureAtlas() = default;

// Buffers and the vertex-array object exist only after a successful initialisation, which is what
// _buffersMade records.
TextureAtlas::~TextureAtlas() {
    freeArrays();
    if (_buffersMade) {
        glDeleteBuffers(2, _buffersVBO);
        if (_useVAO) {
            GLExtensions::deleteVertexArray(_vaoName);
            GLStateCache::bindVertexArray(0);
        }
    }
    safeRelease(_texture);
}

std::string TextureAtlas::description() const {
    return formatString("<TextureAtlas | totalQuads = %d>", static_cast<int>(_totalQuads));
}

void TextureAtlas::freeArrays() {
    std::free(_quads);
    std::free(_indices);
    _quads = nullptr;
    _indices = nullptr;
}

bool TextureAtlas::initWithTextureAndCapacity(Texture2D* texture, int64_t capacity) {
    // Capacities above kMaxCapacity are refused before any multiplication, so capacity *
    // kQuadBytes below cannot overflow.
    if (capacity < 0 || capacity > kMaxCapacity) {
        log("TextureAtlas: a capacity of %lld quads", static_cast<long long>(capacity));
        return false;
    }
    _totalQuads = 0;
    _capacity = capacity;
    // Retaining before releasing keeps the texture alive when the same texture is passed again.
    safeRetain(texture);
    safeRelease(_texture);
    _texture = texture;

    freeArrays();
    _quads = static_cast<TexturedQuad*>(std::calloc(static_cast<size_t>(capacity), kQuadBytes));
    _indices = static_cast<GLushort*>(std::calloc(static_cast<size_t>(capacity), kQuadIndexBytes));
    // With capacity 0, calloc may return null; that is not a failure, and the arrays simply stay
    // empty.
    if ((!_quads || !_indices) && capacity > 0) {
        log("TextureAtlas: no memory for %lld quads", static_cast<long long>(capacity));
        freeArrays();
        safeRelease(_texture);
        _capacity = 0;
        return false;
    }

    fillIndices();
    if (_buffersMade) {
        // A second initialisation keeps the GL objects; only their content changes.
        uploadBuffers();
    } else if ((_useVAO = Configuration::getInstance()->supportsVertexArrayObject())) {
        createBuffersWithVAO();
    } else {
        glGenBuffers(2, _buffersVBO);
        uploadBuffers();
    }
    // Set only after the buffers exist, so the destructor and later initialisations know to reuse
    // or delete them.
    _buffersMade = true;
    markChanged();
    return true;
}

void TextureAtlas::setTexture(Texture2D* texture) {
    safeRetain(texture);
    safeRelease(_texture);
    _texture = texture;
}

// Handing out writable quads counts as a change, even if the caller writes nothing.
TexturedQuad* TextureAtlas::getQuads() {
    markChanged();
    return _quads;
}

void TextureAtlas::fillIndices() {
    if (_indices) {
        TexturedQuad::fillIndices(_indices, static_cast<size_t>(_capacity));
    }
}

void TextureAtlas::createBuffersWithVAO() {
    _vaoName = GLExtensions::genVertexArray();
    // The attribute pointers and the element-buffer binding set while the object is bound are
    // stored in it, so drawing later needs only to bind the object.
    GLStateCache::bindVertexArray(_vaoName);
    glGenBuffers(2, _buffersVBO);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
    glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
    TexturedVertex::setAttribPointers(nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadIndexBytes * _capacity), _indices,
                 GL_STATIC_DRAW);
    // The object is unbound before the element buffer is unbound; the other order would detach the
    // index buffer from the object.
    GLStateCache::bindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void TextureAtlas::uploadBuffers() {
    // Unbinding any vertex-array object first keeps the element-buffer bindings below from
    // changing the index buffer recorded in it.
    GLStateCache::bindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadBytes * _capacity), _quads, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(kQuadIndexBytes * _capacity), _indices,
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// Quads.

bool TextureAtlas::updateQuad(const TexturedQuad* quad, int64_t index) {
    if (!quad) {
        log("TextureAtlas: no quad to write into slot %lld", static_cast<long long>(index));
        return false;
    }
    if (index < 0 || index >= _capacity) {
        log("TextureAtlas: no slot %lld to update (capacity %lld)", static_cast<long long>(index),
            static_cast<long long>(_capacity));
        return false;
    }
    // Writing past the total extends it. For example, with total 3, writing slot 7 makes the total
    // 8, and slots 3 to 6 count as in use with whatever content they hold.
    _totalQuads = std::max(_totalQuads, index + 1);
    markChanged();
    _quads[index] = *quad;
    return true;
}

void TextureAtlas::insertQuad(const TexturedQuad* quad, int64_t index) {
    // The total must be below the capacity so that one slot is free for the shift; index may equal
    // the total, which appends.
    if (!quad || index < 0 || index > _totalQuads || _totalQuads >= _capacity) {
        log("TextureAtlas: cannot insert at %lld (%lld of %lld quads in use)", static_cast<long long>(index),
            static_cast<long long>(_totalQuads), static_cast<long long>(_capacity));
        return;
    }
    // Quads after the insertion point are moved up by one. For example, total 5 and index 2 gives
    // after 3, which moves quads 2 to 4 into slots 3 to 5.
    const int64_t after = _totalQuads - index;
    _totalQuads += 1;
    if (after > 0) {
        std::memmove(_quads + index + 1, _quads + index, static_cast<size_t>(after * kQuadBytes));
    }
    _quads[index] = *quad;
    markChanged();
}

void TextureAtlas::removeQuad(int64_t index) {
    if (index < 0 || index >= _totalQuads) {
        log("TextureAtlas: no quad %lld to remove (%lld in use)", static_cast<long long>(index),
            static_cast<long long>(_totalQuads));
        return;
    }
    // Removing the last quad (after 0) moves nothing and only shrinks the total.
    const int64_t after = _totalQuads - index - 1;
    if (after > 0) {
        std::memmove(_quads + index, _quads + index + 1, static_cast<size_t>(after * kQuadBytes));
    }
    _totalQuads -= 1;
    markChanged();
}

// The quad content is not marked changed here; the getQuads call the caller used to write the
// quads already did that.
void TextureAtlas::addToTotalQuads(int64_t amount) {
    const int64_t total = _totalQuads + amount;
    if (total < 0 || total > _capacity) {
        log("TextureAtlas: %lld quads in use would not fit a capacity of %lld", static_cast<long long>(total),
            static_cast<long long>(_capacity));
        return;
    }
    _totalQuads = total;
}

bool TextureAtlas::setCapacity(int64_t capacity) {
    // Equal capacity returns before any reallocation or upload.
    if (capacity == _capacity) {
        return true;
    }
    if (capacity < 0 || capacity > kMaxCapacity) {
        log("TextureAtlas: a capacity of %lld quads", static_cast<long long>(capacity));
        return false;
    }
    const int64_t oldCapacity = _capacity;
    if (capacity == 0) {
        // realloc to nothing would free the blocks behind our back.
        freeArrays();
        _totalQuads = 0;
        _capacity = 0;
        uploadBuffers();
        markChanged();
        return true;
    }
    // A failed realloc leaves the old block as it was: on failure the atlas
    // keeps its quads and its capacity.
    auto* quads =
        static_cast<TexturedQuad*>(std::realloc(_quads, static_cast<size_t>(capacity * kQuadBytes)));
    if (!quads) {
        log("TextureAtlas: no memory for %lld quads", static_cast<long long>(capacity));
        return false;
    }
    _quads = quads;
    auto* indices =
        static_cast<GLushort*>(std::realloc(_indices, static_cast<size_t>(capacity * kQuadIndexBytes)));
    if (!indices) {
        // The quad block may be larger than the capacity now; that is harmless.
        log("TextureAtlas: no memory for %lld quads", static_cast<long long>(capacity));
        return false;
    }
    _indices = indices;
    // When shrinking, quads at or beyond the new capacity fall out of use. For example, total 10
    // cut to capacity 6 leaves 6.
    _totalQuads = std::min(_totalQuads, capacity);
    _capacity = capacity;
    // Only the new slots are zeroed, starting at the old capacity; existing quads keep their
    // content.
    if (capacity > oldCapacity) {
        std::memset(static_cast<void*>(_quads + oldCapacity), 0,
                    static_cast<size_t>((capacity - oldCapacity) * kQuadBytes));
    }
    // The whole index array is rewritten for the new capacity before both buffers are re-uploaded.
    fillIndices();
    // With vertex-array objects too: the object keeps referring to the same buffer names.
    uploadBuffers();
    markChanged();
    return true;
}

// Drawing.

void TextureAtlas::drawAllQuads() {
    drawQuadRange(_totalQuads, 0);
}

void TextureAtlas::drawQuadRange(int64_t count, int64_t start) {
    // A zero count returns before any GL binding changes.
    if (count == 0) {
        return;
    }
    if (count < 0 || start < 0 || start + count > _capacity) {
        log("TextureAtlas: no quads %lld to %lld to draw (capacity %lld)", static_cast<long long>(start),
            static_cast<long long>(start + count), static_cast<long long>(_capacity));
        return;
    }
    // A missing texture binds name 0, so the quads draw untextured rather than with a leftover
    // texture.
    GLStateCache::bindTexture2D(_texture ? _texture->getName() : 0);
    glBindBuffer(GL_ARRAY_BUFFER, _buffersVBO[0]);
    // The vertex buffer is re-uploaded only when something changed since the last draw, and the
    // upload always covers the full capacity.
    if (_dirty) {
        // One plain copy into fresh storage of the whole capacity (the index
        // buffer covers it all).
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_capacity * kQuadBytes), _quads,
                     GL_DYNAMIC_DRAW);
        _dirty = false;
    }
    // Without a vertex-array object, the attributes and the index buffer must be set up on every
    // draw. The attribute pointers are then set in the loop, because base starts at -1.
    if (_useVAO) {
        GLStateCache::bindVertexArray(_vaoName);
    } else {
        GLStateCache::enableVertexAttribArrays(kTexturedVertexAttribs);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffersVBO[1]);
    }
    // 16-bit indices reach kQuadsPerBase quads: past that, the indices start
    // over and the attributes are pointed further into the buffer instead.
    uint64_t draws = 0;
    // -1 matches no chunk, so the first pass always points the attributes.
    int64_t base = -1;
    for (int64_t quad = start; quad < start + count;) {
        // Splits the range at multiples of kQuadsPerBase. For example, start 16380 and count 10
        // give a first draw of 4 quads from base 0 and a second of 6 quads from base 16384.
        const int64_t chunkBase = quad - quad % kQuadsPerBase;
        const int64_t n = std::min(start + count, chunkBase + kQuadsPerBase) - quad;
        if (chunkBase != base) {
            TexturedVertex::setAttribPointers(
                reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(chunkBase * kQuadBytes)));
            base = chunkBase;
        }
        // The index offset is the quad's absolute position in the index buffer, while the vertices
        // are counted from the chunk base.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT,
                       reinterpret_cast<const GLvoid*>(static_cast<intptr_t>(quad * kQuadIndexBytes)));
        ++draws;
        quad += n;
    }
    // Pointers set inside a bound vertex-array object are stored in it, so they are restored
    // before unbinding, or the next draw would start at the wrong base.
    if (_useVAO) {
        if (base != 0) {
            // The object's pointers go back to the start of the buffer.
            TexturedVertex::setAttribPointers(nullptr);
        }
        GLStateCache::bindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // Statistics count one batch per glDrawElements call and six indexed vertices per quad. For
    // example, 10 quads over two chunks add 2 batches and 60 vertices.
    if (Renderer* renderer = Director::getInstance()->getRenderer()) {
        renderer->addDrawnBatches(draws);
        renderer->addDrawnVertices(static_cast<uint64_t>(count * 6));
    }
}

} // namespace lark
