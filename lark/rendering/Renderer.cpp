#include "rendering/Renderer.h"

#include "core/Configuration.h"
#include "core/Director.h"
#include "core/Log.h"
#include "core/Mat4.h"
#include "core/SceneChanges.h"
#include "core/Size.h"
#include "rendering/BatchCommand.h"
#include "rendering/Camera.h"
#include "rendering/CustomCommand.h"
#include "rendering/GLExtensions.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramState.h"
#include "rendering/GLStateCache.h"
#include "rendering/GroupCommand.h"
#include "rendering/GroupCommandManager.h"
#include "rendering/MeshCommand.h"
#include "rendering/PrimitiveDrawCommand.h"
#include "rendering/QuadCommand.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureAtlas.h"
#include "rendering/TrianglesCommand.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <xxhash.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lark {

namespace {

constexpr GLsizeiptr kVertexBytes = sizeof(TexturedVertex);
constexpr GLsizeiptr kQuadBytes = sizeof(TexturedQuad);
constexpr uint32_t kTexturedVertexAttribs = 0x7; // position, colour, texture coordinate
// How far ahead of the command being drawn its successors are fetched into the cache.
constexpr size_t kPrefetchCommands = 8;
constexpr size_t kPrefetchQuads = 4;
// The summary's word for a quad command that joined the run before it, with its quad count.
constexpr uint64_t kJoinedCommandWord = 0xFFFFull << 48;

#ifdef NDEBUG
constexpr bool kFrameProtocolChecked = false;
#else
constexpr bool kFrameProtocolChecked = true;
#endif

// A debug build stops where the frame's protocol is broken (see
// Renderer::beginFrame); a release build goes on unchecked.
void checkFrameProtocol(bool kept, const char* misuse) {
    if (kFrameProtocolChecked && !kept) {
        log("Renderer: %s", misuse);
        std::abort();
    }
}

// dst[i] = src[i] with its position moved by the model-view `mv` (column
// order). Both forms add the products in the same order, so they give the
// same floats.
#if defined(__SSE2__)
inline void transformVertices(const TexturedVertex* src, TexturedVertex* dst, int64_t count, const Mat4& mv) {
    const __m128 c0 = _mm_loadu_ps(mv.m);
    const __m128 c1 = _mm_loadu_ps(mv.m + 4);
    const __m128 c2 = _mm_loadu_ps(mv.m + 8);
    const __m128 c3 = _mm_loadu_ps(mv.m + 12);
    // Lanes 0-2 take the position, lane 3 keeps the colour's four bytes.
    const __m128 positionLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 colourLane = _mm_castsi128_ps(_mm_set_epi32(-1, 0, 0, 0));
    for (int64_t i = 0; i < count; ++i) {
        const float* in = &src[i].vertices.x;
        const __m128 head = _mm_loadu_ps(in); // x, y, z, colour
        __m128 r = _mm_mul_ps(c0, _mm_set1_ps(in[0]));
        r = _mm_add_ps(r, _mm_mul_ps(c1, _mm_set1_ps(in[1])));
        r = _mm_add_ps(r, _mm_mul_ps(c2, _mm_set1_ps(in[2])));
        r = _mm_add_ps(r, c3);
        _mm_storeu_ps(&dst[i].vertices.x,
                      _mm_or_ps(_mm_and_ps(r, positionLanes), _mm_and_ps(head, colourLane)));
        dst[i].texCoords = src[i].texCoords;
    }
}
#else
inline void transformVertices(const TexturedVertex* src, TexturedVertex* dst, int64_t count, const Mat4& mv) {
    const float* m = mv.m;
    const float m0 = m[0], m1 = m[1], m2 = m[2], m4 = m[4], m5 = m[5], m6 = m[6];
    const float m8 = m[8], m9 = m[9], m10 = m[10], m12 = m[12], m13 = m[13], m14 = m[14];
    for (int64_t i = 0; i < count; ++i) {
        const float x = src[i].vertices.x;
        const float y = src[i].vertices.y;
        const float z = src[i].vertices.z;
        dst[i].vertices.x = m0 * x + m4 * y + m8 * z + m12;
        dst[i].vertices.y = m1 * x + m5 * y + m9 * z + m13;
        dst[i].vertices.z = m2 * x + m6 * y + m10 * z + m14;
        dst[i].colors = src[i].colors;
        dst[i].texCoords = src[i].texCoords;
    }
}
#endif

} // namespace

Renderer::Renderer() {
    _groupStack.push_back(0);
    _renderQueues.emplace_back();
    _pendingTriangles.reserve(64);
    _pendingQuads.reserve(64);
    _queuedQuads.reserve(64);
    _signatureWords.reserve(256);
    _groupCommandManager = new (std::nothrow) GroupCommandManager(this);
}

Renderer::~Renderer() {
    checkFrameProtocol(_framePhase == FramePhase::Closed, "a frame begun was never ended");
    _renderQueues.clear();
    std::free(_queuedVertices);
    if (_groupCommandManager) {
        _groupCommandManager->detachRenderer();
        _groupCommandManager->release();
        _groupCommandManager = nullptr;
    }
    deleteBuffers();
}

void Renderer::prepareForGLView() {
    if (_glViewAssigned) {
        // A new view: the buffers of the old one go first.
        deleteBuffers();
    }
    // Nothing of the new view is on screen yet.
    _shownFrame.forget();
    createBuffers();
    _glViewAssigned = true;
}

void Renderer::createBuffers() {
    _useVAO = Configuration::getInstance()->supportsVertexArrayObject();
    if (_useVAO) {
        createBuffersWithVAO();
    } else {
        createBuffersWithoutVAO();
    }
}

// The buffers start without storage: every draw gives the vertex buffers
// and the triangles' index buffer their contents anew, and the quads' index
// buffer gets its indices when a batch first needs them (reserveQuadIndices).
// Room made here would be cleared by the driver (3.4 MB) for nothing.
void Renderer::createBuffersWithVAO() {
    for (const auto& set : {std::pair<GLuint*, GLuint*>{&_trianglesVAO, _trianglesBuffers},
                            std::pair<GLuint*, GLuint*>{&_quadVAO, _quadBuffers}}) {
        *set.first = GLExtensions::genVertexArray();
        GLStateCache::bindVertexArray(*set.first);
        glGenBuffers(2, set.second);
        glBindBuffer(GL_ARRAY_BUFFER, set.second[0]);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_POSITION);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_COLOR);
        glEnableVertexAttribArray(GLProgram::VERTEX_ATTRIB_TEX_COORD);
        TexturedVertex::setAttribPointers(nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, set.second[1]);
    }
    GLStateCache::bindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    _quadIndexBufferQuads = 0;
}

void Renderer::createBuffersWithoutVAO() {
    glGenBuffers(2, _trianglesBuffers);
    glGenBuffers(2, _quadBuffers);
    GLStateCache::bindVertexArray(0);
    _quadIndexBufferQuads = 0;
}

void Renderer::reserveQuadIndices(int64_t quads) {
    if (quads <= _quadIndexBufferQuads) {
        return;
    }
    const int64_t size = std::min<int64_t>(
        MAX_QUADS, std::max<int64_t>({quads, _quadIndexBufferQuads * 2, kFirstQuadIndexBufferQuads}));
    if (size > _quadIndicesFilled) {
        TexturedQuad::fillIndices(_quadIndices, static_cast<size_t>(size));
        _quadIndicesFilled = size;
    }
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort) * 6 * size), _quadIndices,
                 GL_STATIC_DRAW);
    _quadIndexBufferQuads = size;
}

void Renderer::deleteBuffers() {
    if (!_glViewAssigned) {
        return;
    }
    glDeleteBuffers(2, _trianglesBuffers);
    glDeleteBuffers(2, _quadBuffers);
    _trianglesBuffers[0] = _trianglesBuffers[1] = _quadBuffers[0] = _quadBuffers[1] = 0;
    if (_useVAO) {
        GLExtensions::deleteVertexArray(_quadVAO);
        GLExtensions::deleteVertexArray(_trianglesVAO);
        GLStateCache::bindVertexArray(0);
    }
    _quadVAO = _trianglesVAO = 0;
}

// Queues.

void Renderer::refuseCommand(int32_t renderQueueID) const {
    log("Renderer: no render queue %d for a command", renderQueueID);
}

bool Renderer::reserveQueuedVertices(int64_t count) {
    const int64_t needed = _queuedVertexCount + count;
    if (needed <= _queuedVertexCapacity) {
        return true;
    }
    const int64_t capacity = std::max<int64_t>({needed, _queuedVertexCapacity * 2, 4096});
    auto* grown = static_cast<TexturedVertex*>(std::realloc(
        static_cast<void*>(_queuedVertices), static_cast<size_t>(capacity) * sizeof(TexturedVertex)));
    if (!grown) {
        log("Renderer: no memory for %lld vertices", static_cast<long long>(capacity));
        return false;
    }
    _queuedVertices = grown;
    _queuedVertexCapacity = capacity;
    return true;
}

TexturedVertex* Renderer::queueQuads(QuadCommand* command, int32_t renderQueueID, bool* joined) {
    if (_passHeld) {
        drawHeldPass();
    }
    const int64_t quads = command->getQuads() ? command->getQuadCount() : 0;
    const uint32_t material = command->getMaterialID();
    const float order = command->getGlobalOrder();
    uint32_t orderBits = 0;
    std::memcpy(&orderBits, &order, sizeof(orderBits));
    // A command joins the run before it when the two lie next to each other
    // in one list (the lists' sort keeps equal keys in arrival order) and
    // among the queued vertices, and batch as one material. A run holds one
    // batch at most, so that a command is split over two batches only when
    // it is larger than one.
    const bool joinable = quads > 0 && material != 0 && !command->isSkipBatching() && !command->is3D();
    if (joinable && !_queuedQuads.empty()) {
        QueuedQuads& run = _queuedQuads.back();
        if (run.joinable && run.lastCommand == _lastQueued && run.materialID == material &&
            run.renderQueueID == renderQueueID && run.orderBits == orderBits &&
            run.firstVertex + run.quadCount * 4 == _queuedVertexCount && run.quadCount + quads <= MAX_QUADS &&
            reserveQueuedVertices(quads * 4)) {
            // Drawn with the run's material, queue, order and flags: its
            // quad count and vertices are all it adds to the summary.
            _signatureWords.push_back(kJoinedCommandWord | static_cast<uint64_t>(quads));
            const int64_t firstVertex = _queuedVertexCount;
            _queuedVertexCount += quads * 4;
            run.lastCommand = command;
            run.commandCount += 1;
            run.quadCount += quads;
            _lastQueued = command;
            *joined = true;
            return _queuedVertices + firstVertex;
        }
    }
    noteCommonFields(command, renderQueueID);
    const BlendFunc& blend = command->getBlendType();
    _signatureWords.push_back(uint64_t(command->getTextureID()) | uint64_t(blend.src & 0xFFFF) << 32 |
                              uint64_t(blend.dst & 0xFFFF) << 48);
    _signatureWords.push_back(static_cast<uint64_t>(quads));
    noteProgramState(command->getGLProgramState(), command->getModelView());
    TexturedVertex* room = nullptr;
    int64_t firstVertex = -1;
    if (quads > 0 && reserveQueuedVertices(quads * 4)) {
        firstVertex = _queuedVertexCount;
        room = _queuedVertices + firstVertex;
        _queuedVertexCount += quads * 4;
    } else if (quads > 0) {
        // Its vertices are not among the frame's queued vertices, which the summary hashes.
        _frameUnpredictable = true;
    }
    command->setQueued(_frame, static_cast<int64_t>(_queuedQuads.size()));
    QueuedQuads& queued = _queuedQuads.emplace_back();
    queued.command = command;
    queued.lastCommand = command;
    queued.commandCount = 1;
    queued.materialID = material;
    queued.skipBatching = command->isSkipBatching();
    queued.joinable = joinable && firstVertex >= 0;
    queued.renderQueueID = renderQueueID;
    queued.orderBits = orderBits;
    queued.quadCount = std::max<int64_t>(quads, 0);
    queued.firstVertex = firstVertex;
    _lastQueued = command;
    *joined = false;
    return room;
}

void Renderer::transformQuads(const QuadCommand* command, TexturedVertex* room) {
    transformVertices(reinterpret_cast<const TexturedVertex*>(command->getQuads()), room,
                      command->getQuadCount() * 4, command->getModelView());
}

TexturedQuad* Renderer::addQuadCommandToFill(QuadCommand* command) {
    const int32_t id = _groupStack.back();
    if (!command || id < 0 || static_cast<size_t>(id) >= _renderQueues.size()) {
        refuseCommand(id);
        return nullptr;
    }
    bool joined = false;
    TexturedVertex* room = queueQuads(command, id, &joined);
    if (!joined) {
        _renderQueues[static_cast<size_t>(id)].enqueue(command);
    }
    return reinterpret_cast<TexturedQuad*>(room);
}

TexturedQuad* Renderer::joinQuadToRun(GLuint textureID, const GLProgramState* state, const BlendFunc& blend,
                                      float globalOrder) {
    if (_passHeld || _queuedQuads.empty()) {
        return nullptr;
    }
    // queueQuads' test, with the run's first command standing for the
    // material: the same texture, blend pair and program state give the
    // same material id.
    QueuedQuads& run = _queuedQuads.back();
    uint32_t orderBits = 0;
    std::memcpy(&orderBits, &globalOrder, sizeof(orderBits));
    const QuadCommand* first = run.command;
    const BlendFunc& runBlend = first->getBlendType();
    if (!run.joinable || run.lastCommand != _lastQueued || run.renderQueueID != _groupStack.back() ||
        run.orderBits != orderBits || first->getTextureID() != textureID ||
        first->getGLProgramState() != state || runBlend.src != blend.src || runBlend.dst != blend.dst ||
        run.firstVertex + run.quadCount * 4 != _queuedVertexCount || run.quadCount + 1 > MAX_QUADS ||
        !reserveQueuedVertices(4)) {
        return nullptr;
    }
    _signatureWords.push_back(kJoinedCommandWord | 1u);
    const int64_t firstVertex = _queuedVertexCount;
    _queuedVertexCount += 4;
    run.commandCount += 1;
    run.quadCount += 1;
    return reinterpret_cast<TexturedQuad*>(_queuedVertices + firstVertex);
}

void Renderer::noteCommonFields(const RenderCommand* command, int32_t renderQueueID) {
    const float order = command->getGlobalOrder();
    const float depth = command->getDepth();
    uint32_t orderBits = 0;
    uint32_t depthBits = 0;
    std::memcpy(&orderBits, &order, sizeof(orderBits));
    std::memcpy(&depthBits, &depth, sizeof(depthBits));
    const uint64_t flags = (command->is3D() ? 1u : 0u) | (command->isTransparent() ? 2u : 0u) |
                           (command->isSkipBatching() ? 4u : 0u);
    _signatureWords.push_back(uint64_t(static_cast<uint32_t>(command->getType())) |
                              uint64_t(static_cast<uint32_t>(renderQueueID)) << 8 | flags << 40);
    _signatureWords.push_back(uint64_t(orderBits) | uint64_t(depthBits) << 32);
    // A 3D command at global z 0 goes to the 3D lists, drawn with the depth test on.
    if (command->is3D() && order == 0.0f) {
        _frameUsesDepth = true;
    }
}

void Renderer::noteProgramState(GLProgramState* state, const Mat4& modelView) {
    if (!state) {
        _signatureWords.push_back(0);
        return;
    }
    if (state != _lastNotedState || state->getUniformCount() > 0) {
        uint64_t signature = 0;
        if (!state->contentSignature(&signature)) {
            _frameUnpredictable = true;
            _lastNotedState = nullptr;
            return;
        }
        _lastNotedState = state;
        _lastNotedStateSignature = signature;
    }
    _signatureWords.push_back(_lastNotedStateSignature);
    const GLProgram* program = state->getGLProgram();
    if (program && (program->getUseFlags() & (GLProgram::USES_MV_MATRIX | GLProgram::USES_MVP_MATRIX |
                                              GLProgram::USES_NORMAL_MATRIX))) {
        noteMatrix(modelView);
    }
}

void Renderer::noteMatrix(const Mat4& matrix) {
    noteBytes(matrix.m, sizeof(matrix.m));
}

void Renderer::noteBytes(const void* bytes, size_t length) {
    _signatureWords.push_back(XXH3_64bits(bytes, length));
}

void Renderer::noteCommand(RenderCommand* command, int32_t renderQueueID) {
    if (_passHeld) {
        drawHeldPass();
    }
    _lastQueued = command;
    noteCommonFields(command, renderQueueID);
    switch (command->getType()) {
    case RenderCommand::Type::TRIANGLES_COMMAND: {
        const auto* triangles = static_cast<const TrianglesCommand*>(command);
        const BlendFunc& blend = triangles->getBlendType();
        _signatureWords.push_back(uint64_t(triangles->getTextureID()) | uint64_t(blend.src & 0xFFFF) << 32 |
                                  uint64_t(blend.dst & 0xFFFF) << 48);
        noteProgramState(triangles->getGLProgramState(), triangles->getModelView());
        // The vertices are transformed by the model-view when drawn.
        noteMatrix(triangles->getModelView());
        const int64_t vertices = triangles->getVertices() ? triangles->getVertexCount() : 0;
        const int64_t indices = triangles->getIndices() ? triangles->getIndexCount() : 0;
        _signatureWords.push_back(static_cast<uint64_t>(vertices) | static_cast<uint64_t>(indices) << 32);
        if (vertices > 0) {
            noteBytes(triangles->getVertices(), static_cast<size_t>(vertices) * sizeof(TexturedVertex));
        }
        if (indices > 0) {
            noteBytes(triangles->getIndices(), static_cast<size_t>(indices) * sizeof(GLushort));
        }
        break;
    }
    case RenderCommand::Type::BATCH_COMMAND: {
        const auto* batch = static_cast<const BatchCommand*>(command);
        const BlendFunc& blend = batch->getBlendType();
        _signatureWords.push_back(uint64_t(batch->getTextureID()) | uint64_t(blend.src & 0xFFFF) << 32 |
                                  uint64_t(blend.dst & 0xFFFF) << 48);
        const GLProgram* program = batch->getProgram();
        if (program && (program->getUseFlags() & (GLProgram::USES_TIME | GLProgram::USES_RANDOM))) {
            _frameUnpredictable = true;
        }
        _signatureWords.push_back(reinterpret_cast<uintptr_t>(program));
        noteMatrix(batch->getModelView());
        const TextureAtlas* atlas = batch->getTextureAtlas();
        const int64_t quads = atlas && atlas->peekQuads() ? atlas->getTotalQuads() : 0;
        _signatureWords.push_back(static_cast<uint64_t>(quads));
        // The atlas names its quads' content: no need to read them.
        if (quads > 0) {
            _signatureWords.push_back(atlas->getContentGeneration());
        }
        break;
    }
    case RenderCommand::Type::GROUP_COMMAND:
        _signatureWords.push_back(static_cast<uint64_t>(
            static_cast<uint32_t>(static_cast<GroupCommand*>(command)->getRenderQueueID())));
        break;
    case RenderCommand::Type::CUSTOM_COMMAND: {
        const auto* custom = static_cast<const CustomCommand*>(command);
        if (custom->usesDepth()) {
            _frameUsesDepth = true;
        }
        if (custom->hasDeclaredContent()) {
            _signatureWords.push_back(custom->getContentSignature());
        } else {
            _frameUnpredictable = true;
        }
        break;
    }
    case RenderCommand::Type::MESH_COMMAND:
        // Its vertices live in GL buffers, its look in lights and GL state.
        _frameUsesDepth = true;
        _frameUnpredictable = true;
        break;
    default:
        // Primitive commands draw GL buffers; unknown commands are not drawn
        // but make no promise either.
        _frameUnpredictable = true;
        break;
    }
}

uint64_t Renderer::getFrameSignature() const {
    return ShownFrame::hash(frameSummary());
}

void Renderer::pushGroup(int32_t renderQueueID) {
    _groupStack.push_back(renderQueueID);
}

void Renderer::popGroup() {
    if (_groupStack.size() <= 1) {
        log("Renderer: popGroup without a matching pushGroup");
        return;
    }
    _groupStack.pop_back();
}

int32_t Renderer::addRenderQueue() {
    _renderQueues.emplace_back();
    return static_cast<int32_t>(_renderQueues.size()) - 1;
}

// Frame.

void Renderer::clear() {
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDepthMask(GL_FALSE);
}

void Renderer::clearForFrame() {
    if (usesDepth()) {
        clear();
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT);
    glDepthMask(GL_FALSE);
}

void Renderer::discard() {
    resetQueues();
}

void Renderer::setDepthTest(bool enable) {
    if (enable) {
        glClearDepthf(1.0f);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    _isDepthTestFor2D = enable;
}

void Renderer::render() {
    if (_framePhase != FramePhase::Closed) {
        if (!_frameCommitted && !_passHeld) {
            // Held: the frame's end decides whether it is drawn.
            _passHeld = true;
            _heldProjection = Director::getInstance()->getMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
            noteMatrix(_heldProjection);
            return;
        }
        // A second pass: the held one is drawn first (a pass that queued
        // nothing after it leaves nothing more to draw).
        drawHeldPass();
        clearDepthIfNeeded();
    }
    drawQueued();
}

void Renderer::drawQueued() {
    _isRendering = true;
    if (_glViewAssigned) {
        for (RenderQueue& queue : _renderQueues) {
            queue.sortLists();
        }
        drawRenderQueue(0);
    }
    resetQueues();
    _isRendering = false;
}

void Renderer::beginFrame() {
    checkFrameProtocol(_framePhase != FramePhase::FoundUnchanged,
                       "beginFrame while the last frame, found unchanged, awaits endUnchangedFrame");
    checkFrameProtocol(_framePhase == FramePhase::Closed, "beginFrame while a frame is open");
    _framePhase = FramePhase::Open;
    _passHeld = false;
    _frameCommitted = false;
    _depthCleared = false;
    if (_shownFrame.beginFrame(reportedChanges(), _drawnBatches, _drawnVertices) && _queuedVertexCount == 0 &&
        _signatureWords.empty()) {
        // The kept summary will not be compared: its storage, still in the
        // cache, takes this frame's commands.
        _shownFrame.giveBack(_signatureWords, _queuedVertices, _queuedVertexCapacity);
    }
}

bool Renderer::endFrame(const FrameSurroundings& surroundings) {
    checkFrameProtocol(_framePhase == FramePhase::Open, "endFrame without an open frame");
    if (!_shownFrame.decide(surroundings, Texture2D::getContentGeneration(), reportedChanges(),
                            frameSummary(), _frameUnpredictable || _frameCommitted)) {
        _framePhase = FramePhase::FoundUnchanged;
        return false;
    }
    finishFrame(true);
    return true;
}

bool Renderer::endUnchangedFrame(bool draw) {
    checkFrameProtocol(_framePhase == FramePhase::FoundUnchanged,
                       "endUnchangedFrame without an endFrame that found the frame unchanged");
    finishFrame(draw);
    if (!draw) {
        // The counts stay those of the frame on screen.
        _drawnBatches = _shownFrame.getShownBatches();
        _drawnVertices = _shownFrame.getShownVertices();
    }
    return draw;
}

void Renderer::commitFrame() {
    if (_frameCommitted) {
        return;
    }
    _frameCommitted = true;
    if (_glViewAssigned) {
        clearForFrame();
        _depthCleared = usesDepth();
    }
}

void Renderer::finishFrame(bool draw) {
    if (draw) {
        commitFrame();
        drawHeldPass();
        clearDepthIfNeeded();
        drawQueued();
    } else {
        discard();
    }
    _framePhase = FramePhase::Closed;
    _passHeld = false;
    _frameCommitted = false;
}

uint64_t Renderer::reportedChanges() {
    return SceneChanges::count() + Texture2D::getContentGeneration();
}

void Renderer::drawHeldPass() {
    if (!_passHeld) {
        return;
    }
    _passHeld = false;
    commitFrame();
    Director* director = Director::getInstance();
    director->pushMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
    director->loadMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION, _heldProjection);
    drawQueued();
    director->popMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
}

void Renderer::clearDepthIfNeeded() {
    if (_frameCommitted && !_depthCleared && usesDepth() && _glViewAssigned) {
        // Nothing drawn so far in the frame used depth: clearing it now is
        // the same as having cleared it at the start.
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        glDepthMask(GL_FALSE);
        _depthCleared = true;
    }
}

void Renderer::resetQueues() {
    for (RenderQueue& queue : _renderQueues) {
        queue.reset();
    }
    _pendingQuads.clear();
    _pendingTriangles.clear();
    _filledVertex = 0;
    _filledIndex = 0;
    _numberQuads = 0;
    _batchFirstVertex = -1;
    if (_shownFrame.wantsSummary()) {
        // The frame's words and vertices become the kept ones; the kept
        // ones' storage serves the next frame.
        _shownFrame.keep(_signatureWords, _queuedVertices, _queuedVertexCapacity, _queuedVertexCount,
                         _isDepthTestFor2D);
    }
    _queuedVertexCount = 0;
    _lastQueued = nullptr;
    _queuedQuads.clear();
    _queuedCursor = 0;
    _lastMaterialID = 0;
    _pendingMesh = nullptr;
    _signatureWords.clear();
    _frameUnpredictable = false;
    _frameUsesDepth = false;
    _lastNotedState = nullptr;
    ++_frame;
}

void Renderer::apply2DDepthState() const {
    if (_isDepthTestFor2D) {
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
    } else {
        glDisable(GL_DEPTH_TEST);
        glDepthMask(GL_FALSE);
    }
}

void Renderer::drawRenderQueue(int32_t renderQueueID) {
    RenderQueue& queue = _renderQueues[static_cast<size_t>(renderQueueID)];
    queue.captureGLState();
    for (int group = RenderQueue::GLOBALZ_NEG; group < RenderQueue::QUEUE_COUNT; ++group) {
        const auto kind = static_cast<RenderQueue::QueueGroup>(group);
        if (queue.getSubQueue(kind).empty()) {
            continue;
        }
        switch (kind) {
        case RenderQueue::GLOBALZ_NEG:
        case RenderQueue::GLOBALZ_ZERO:
            apply2DDepthState();
            break;
        case RenderQueue::OPAQUE_3D:
            glDepthMask(GL_TRUE);
            glEnable(GL_DEPTH_TEST);
            break;
        case RenderQueue::TRANSPARENT_3D:
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_FALSE);
            break;
        default:
            // The positive list keeps whatever depth state the list before it left.
            break;
        }
        drawList(queue, kind);
    }
    queue.restoreGLState();
}

void Renderer::drawList(RenderQueue& queue, RenderQueue::QueueGroup group) {
    const std::vector<RenderCommand*>& commands = queue.getSubQueue(group);
    // By index: a custom command may queue more commands while it runs.
    for (size_t i = 0; i < commands.size(); ++i) {
        // Quad commands drawn in the order they were queued are drawn from
        // what was noted when they were queued: the commands themselves,
        // scattered over their nodes, are not read again.
        if (_queuedCursor < _queuedQuads.size() && _queuedQuads[_queuedCursor].command == commands[i]) {
            processQueuedQuads(_queuedQuads[_queuedCursor++]);
            continue;
        }
        // Commands and their quads live in their nodes, scattered in memory:
        // fetch them a few commands ahead of the copy that reads them.
        if (i + kPrefetchCommands < commands.size()) {
            __builtin_prefetch(commands[i + kPrefetchCommands]);
            __builtin_prefetch(reinterpret_cast<const char*>(commands[i + kPrefetchCommands]) + 64);
        }
        if (i + kPrefetchQuads < commands.size()) {
            const RenderCommand* ahead = commands[i + kPrefetchQuads];
            if (ahead->getType() == RenderCommand::Type::QUAD_COMMAND) {
                const auto* quads =
                    reinterpret_cast<const char*>(static_cast<const QuadCommand*>(ahead)->getQuads());
                __builtin_prefetch(quads);
                __builtin_prefetch(quads + 64);
            }
        }
        processCommand(commands[i]);
    }
    flushAll();
}

void Renderer::processCommand(RenderCommand* command) {
    switch (command->getType()) {
    case RenderCommand::Type::QUAD_COMMAND:
        processQuadCommand(static_cast<const QuadCommand*>(command));
        break;
    case RenderCommand::Type::TRIANGLES_COMMAND:
        processTrianglesCommand(static_cast<const TrianglesCommand*>(command));
        break;
    case RenderCommand::Type::CUSTOM_COMMAND:
        flushAll();
        static_cast<CustomCommand*>(command)->run();
        break;
    case RenderCommand::Type::BATCH_COMMAND:
        flushAll();
        static_cast<BatchCommand*>(command)->draw();
        break;
    case RenderCommand::Type::GROUP_COMMAND: {
        flushAll();
        const int32_t id = static_cast<GroupCommand*>(command)->getRenderQueueID();
        if (id >= 0 && static_cast<size_t>(id) < _renderQueues.size()) {
            drawRenderQueue(id);
        }
        break;
    }
    case RenderCommand::Type::MESH_COMMAND:
        flushBatches();
        processMeshCommand(static_cast<MeshCommand*>(command));
        break;
    case RenderCommand::Type::PRIMITIVE_COMMAND:
        flushAll();
        static_cast<PrimitiveDrawCommand*>(command)->draw();
        break;
    default:
        // Unknown codes are ignored.
        break;
    }
}

void Renderer::processMeshCommand(MeshCommand* command) {
    if (command->isSkipBatching()) {
        endPendingMesh();
        command->drawAlone();
    } else if (_pendingMesh && _pendingMesh->getMaterialID() == command->getMaterialID()) {
        // The open batch's texture, blend and vertex source serve this one too.
        command->drawInBatch();
    } else {
        endPendingMesh();
        command->beginBatch();
        command->drawInBatch();
        _pendingMesh = command;
    }
}

void Renderer::endPendingMesh() {
    if (_pendingMesh) {
        _pendingMesh->endBatch();
        _pendingMesh = nullptr;
    }
}

void Renderer::processQuadCommand(const QuadCommand* command) {
    QueuedQuads single{};
    single.command = command;
    single.lastCommand = command;
    single.commandCount = 1;
    single.materialID = command->getMaterialID();
    single.skipBatching = command->isSkipBatching();
    single.quadCount = command->getQuads() ? command->getQuadCount() : 0;
    single.firstVertex = -1;
    const int64_t run = command->getQueuedRun();
    if (command->getQueuedFrame() == _frame && run >= 0 && static_cast<size_t>(run) < _queuedQuads.size() &&
        _queuedQuads[static_cast<size_t>(run)].command == command) {
        // Out of queueing order: its run is drawn whole here, and the runs
        // queued after it are likely next.
        _queuedCursor = static_cast<size_t>(run) + 1;
        processQueuedQuads(_queuedQuads[static_cast<size_t>(run)]);
        return;
    }
    // Not queued through addCommand: its quads are transformed as they are
    // added to the batch.
    processQueuedQuads(single);
}

void Renderer::processQueuedQuads(const QueuedQuads& queued) {
    endPendingMesh();
    if (_filledIndex > 0) {
        drawTriangleBatch();
        _lastMaterialID = 0;
    }
    int64_t remaining = queued.quadCount;
    if (remaining <= 0) {
        return;
    }
    const QuadCommand* command = queued.command;
    const bool alone = queued.skipBatching;
    if (alone || _numberQuads + remaining > MAX_QUADS) {
        drawQuadBatch();
    }
    // A command larger than a whole batch is drawn in batch-sized parts.
    int64_t first = 0;
    while (remaining > 0) {
        if (_numberQuads == MAX_QUADS) {
            drawQuadBatch();
        }
        const auto part = static_cast<int32_t>(std::min<int64_t>(remaining, MAX_QUADS - _numberQuads));
        const uint32_t material = queued.materialID;
        if (material != 0 && !_pendingQuads.empty() && _pendingQuads.back().materialID == material) {
            // The same material as the run before: drawn with it, as one.
            _pendingQuads.back().quadCount += part;
        } else {
            // Filled in place: a record built aside and copied in stalls on the copy.
            PendingQuads& pending = _pendingQuads.emplace_back();
            pending.command = command;
            pending.materialID = material;
            pending.quadCount = part;
        }
        appendQuads(queued, first, part);
        first += part;
        remaining -= part;
    }
    if (alone) {
        drawQuadBatch();
        // The draw did not go through a batch: whatever runs next may change
        // the GL state, so the next material is applied in full.
        _lastMaterialID = 0;
    }
}

void Renderer::processTrianglesCommand(const TrianglesCommand* command) {
    endPendingMesh();
    if (_numberQuads > 0) {
        drawQuadBatch();
        _lastMaterialID = 0;
    }
    const int64_t vertexCount = command->getVertexCount();
    const int64_t indexCount = command->getIndexCount();
    if (vertexCount <= 0 || indexCount <= 0 || !command->getVertices() || !command->getIndices()) {
        return;
    }
    if (vertexCount > VBO_SIZE || indexCount > INDEX_VBO_SIZE) {
        log("Renderer: a triangles command of %lld vertices and %lld indices exceeds a batch; not drawn",
            static_cast<long long>(vertexCount), static_cast<long long>(indexCount));
        return;
    }
    const bool alone = command->isSkipBatching();
    if (alone || _filledVertex + vertexCount > VBO_SIZE || _filledIndex + indexCount > INDEX_VBO_SIZE) {
        drawTriangleBatch();
    }
    _pendingTriangles.push_back(command);
    appendTriangles(command);
    if (alone) {
        drawTriangleBatch();
        _lastMaterialID = 0;
    }
}

void Renderer::appendQuads(const QueuedQuads& queuedQuads, int64_t firstQuad, int32_t quadCount) {
    const QuadCommand* command = queuedQuads.command;
    const int64_t queued = queuedQuads.firstVertex;
    TexturedVertex* target = _quadVerts + static_cast<size_t>(_numberQuads) * 4;
    const int64_t vertices = int64_t(quadCount) * 4;
    if (queued < 0 || queued + (firstQuad + quadCount) * 4 > _queuedVertexCount) {
        // Not queued through addCommand: transformed here.
        if (_batchFirstVertex >= 0) {
            std::memcpy(static_cast<void*>(_quadVerts), _queuedVertices + _batchFirstVertex,
                        static_cast<size_t>(_numberQuads) * 4 * sizeof(TexturedVertex));
            _batchFirstVertex = -1;
        }
        transformVertices(reinterpret_cast<const TexturedVertex*>(command->getQuads() + firstQuad), target,
                          vertices, command->getModelView());
    } else {
        const int64_t source = queued + firstQuad * 4;
        if (_numberQuads == 0) {
            _batchFirstVertex = source;
        } else if (_batchFirstVertex < 0 || _batchFirstVertex + int64_t(_numberQuads) * 4 != source) {
            // Out of queueing order (sorted, or grouped): the batch becomes a copy.
            if (_batchFirstVertex >= 0) {
                std::memcpy(static_cast<void*>(_quadVerts), _queuedVertices + _batchFirstVertex,
                            static_cast<size_t>(_numberQuads) * 4 * sizeof(TexturedVertex));
                _batchFirstVertex = -1;
            }
            std::memcpy(static_cast<void*>(target), _queuedVertices + source,
                        static_cast<size_t>(vertices) * sizeof(TexturedVertex));
        }
    }
    _numberQuads += quadCount;
}

const TexturedVertex* Renderer::quadBatchVertices() const {
    return _batchFirstVertex >= 0 ? _queuedVertices + _batchFirstVertex : _quadVerts;
}

void Renderer::appendTriangles(const TrianglesCommand* command) {
    const auto vertexCount = static_cast<int32_t>(command->getVertexCount());
    const auto indexCount = static_cast<int32_t>(command->getIndexCount());
    transformVertices(command->getVertices(), _verts + _filledVertex, vertexCount, command->getModelView());
    const GLushort* indices = command->getIndices();
    const auto offset = static_cast<GLushort>(_filledVertex);
    GLushort* target = _indices + _filledIndex;
    for (int32_t i = 0; i < indexCount; ++i) {
        target[i] = static_cast<GLushort>(indices[i] + offset);
    }
    _filledVertex += vertexCount;
    _filledIndex += indexCount;
}

void Renderer::uploadVertices(const void* source, GLsizeiptr bytes) const {
    // One copy into fresh storage: mapping orphaned storage makes the driver
    // clear it first, and a sub-range update may wait for the last draw.
    glBufferData(GL_ARRAY_BUFFER, bytes, source, GL_STREAM_DRAW);
}

// One draw of `count` indices starting at index `first` of the bound index
// buffer, counted in the frame's statistics. Nothing for an empty run.
void Renderer::drawIndexRun(int64_t first, int64_t count) {
    if (count <= 0) {
        return;
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_SHORT,
                   reinterpret_cast<const GLvoid*>(first * sizeof(GLushort)));
    _drawnBatches += 1;
    _drawnVertices += static_cast<uint64_t>(count);
}

// Uploads a batch's vertices and makes them the current vertex source:
// through the batch's vertex-array object when there are VAOs, else through
// the buffer and the attribute pointers.
void Renderer::bindVertexData(GLuint vao, GLuint buffer, const void* vertices, int64_t bytes) {
    if (_useVAO) {
        GLStateCache::bindVertexArray(vao);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        uploadVertices(vertices, bytes);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        uploadVertices(vertices, bytes);
        GLStateCache::enableVertexAttribArrays(kTexturedVertexAttribs);
        TexturedVertex::setAttribPointers(nullptr);
    }
}

void Renderer::unbindVertexData() {
    if (_useVAO) {
        GLStateCache::bindVertexArray(0);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

void Renderer::drawQuadBatch() {
    if (_numberQuads == 0 || _pendingQuads.empty()) {
        return;
    }
    bindVertexData(_quadVAO, _quadBuffers[0], quadBatchVertices(), kQuadBytes * _numberQuads);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _quadBuffers[1]);
    reserveQuadIndices(_numberQuads);

    int64_t start = 0;
    int64_t run = 0;
    for (const PendingQuads& pending : _pendingQuads) {
        const uint32_t material = pending.materialID;
        if (material != _lastMaterialID || material == 0) {
            drawIndexRun(start, run);
            start += run;
            run = 0;
            pending.command->useMaterial();
            _lastMaterialID = material;
        }
        run += int64_t(pending.quadCount) * 6;
    }
    drawIndexRun(start, run);

    unbindVertexData();
    _pendingQuads.clear();
    _numberQuads = 0;
    _batchFirstVertex = -1;
}

void Renderer::drawTriangleBatch() {
    if (_filledVertex == 0 || _filledIndex == 0 || _pendingTriangles.empty()) {
        return;
    }
    bindVertexData(_trianglesVAO, _trianglesBuffers[0], _verts, kVertexBytes * _filledVertex);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _trianglesBuffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(GLushort)) * _filledIndex, _indices,
                 GL_STATIC_DRAW);

    int64_t start = 0;
    int64_t run = 0;
    for (const TrianglesCommand* command : _pendingTriangles) {
        const uint32_t material = command->getMaterialID();
        if (material != _lastMaterialID || material == 0) {
            drawIndexRun(start, run);
            start += run;
            run = 0;
            command->useMaterial();
            _lastMaterialID = material;
        }
        run += command->getIndexCount();
    }
    drawIndexRun(start, run);

    unbindVertexData();
    _pendingTriangles.clear();
    _filledVertex = 0;
    _filledIndex = 0;
}

void Renderer::flushBatches() {
    if (_numberQuads > 0) {
        drawQuadBatch();
        _lastMaterialID = 0;
    }
    if (_filledIndex > 0) {
        drawTriangleBatch();
        _lastMaterialID = 0;
    }
}

void Renderer::flushAll() {
    flushBatches();
    endPendingMesh();
}

// Culling.

void Renderer::refreshCullingState() const {
    const Camera* camera = Camera::getVisitingCamera();
    Director* director = Director::getInstance();
    Scene* scene = director->getRunningScene();
    const Size& window = director->getWinSize();
    _culling.camera = camera;
    _culling.frame = _frame;
    _culling.everything = scene && camera != scene->getDefaultCamera();
    _culling.halfWidth = window.width / 2;
    _culling.halfHeight = window.height / 2;
}

bool Renderer::isRectVisibleInWindow(float x0, float y0, float x1, float y1) const {
    const Camera* camera = Camera::getVisitingCamera();
    if (!camera || _culling.camera != camera || _culling.frame != _frame) {
        refreshCullingState();
    }
    if (_culling.everything) {
        return true;
    }
    // Open overlap with (0, width) x (0, height), as isVisibleInWindow tests it.
    return std::min(x0, x1) < 2 * _culling.halfWidth && std::max(x0, x1) > 0 &&
           std::min(y0, y1) < 2 * _culling.halfHeight && std::max(y0, y1) > 0;
}

bool Renderer::isVisibleInWindow(const Mat4& transform, const Size& size) const {
    // Within one frame and camera the answer's inputs do not change; outside
    // a scene's render (no visiting camera) they are looked up every time.
    const Camera* camera = Camera::getVisitingCamera();
    if (!camera || _culling.camera != camera || _culling.frame != _frame) {
        refreshCullingState();
    }
    if (_culling.everything) {
        return true;
    }
    const float hw = _culling.halfWidth;
    const float hh = _culling.halfHeight;
    const float sx = size.width / 2;
    const float sy = size.height / 2;
    // The node's centre in the window, and the half extents of its box there.
    const float* m = transform.m;
    const float dx = m[0] * sx + m[4] * sy + m[12] - hw;
    const float dy = m[1] * sx + m[5] * sy + m[13] - hh;
    const float ex = std::max(std::fabs(sx * m[0] + sy * m[4]), std::fabs(sx * m[0] - sy * m[4]));
    const float ey = std::max(std::fabs(sx * m[1] + sy * m[5]), std::fabs(sx * m[1] - sy * m[5]));
    return std::fabs(dx) - ex < hw && std::fabs(dy) - ey < hh;
}

} // namespace lark
