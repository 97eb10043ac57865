#pragma once

#include "core/Mat4.h"
#include "rendering/QuadCommand.h"
#include "rendering/RenderQueue.h"
#include "rendering/ShownFrame.h"
#include "rendering/TexturedQuad.h"
#include "rendering/TexturedVertex.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace lark {

class GLProgramState;
class GroupCommandManager;
class MeshCommand;
class RenderCommand;
class Size;
class TrianglesCommand;

/// Turns the render commands queued during a visit into GL draws. Commands
/// go to the queue named by the top of the group stack; render() sorts every
/// queue, draws queue 0 (a group command draws its nested queue in place),
/// merges consecutive quads, and consecutive triangles, of one material into
/// one glDrawElements per run, and empties the queues. The director owns
/// one; everything runs on the main thread with the GL context current.
class Renderer {
public:
    /// Vertices in each of the two batch arrays (16-bit indices reach no further).
    static constexpr int VBO_SIZE = 65536;
    /// Indices in each of the two batch index arrays.
    static constexpr int INDEX_VBO_SIZE = VBO_SIZE * 6 / 4;
    /// Quads one batch holds.
    static constexpr int MAX_QUADS = VBO_SIZE / 4;

    /// No GL call: queue 0 on the group stack and the group command manager.
    Renderer();
    /// Releases the group command manager and deletes the GL buffers and
    /// vertex-array objects.
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    /// Creates the GL buffers and vertex-array objects, without storage:
    /// the draws fill them. From then on render() draws. Called once the GL
    /// context exists.
    void prepareForGLView();

    /// Appends the command to the queue on top of the group stack. The
    /// command must stay alive and unchanged until render() has returned. A
    /// quad command's quads are transformed into the frame's vertices here,
    /// in the order of queueing, so that a run of them can be uploaded as it
    /// is; a quad command that joins the run of quad commands queued right
    /// before it (one material, queue and global z) is drawn with that run
    /// and takes no place of its own in the queue.
    ///
    /// Queueing also sums the frame up (see getFrameSignature).
    void addCommand(RenderCommand* command) {
        const int32_t id = _groupStack.back();
        if (command && id >= 0 && static_cast<size_t>(id) < _renderQueues.size()) {
            if (command->getType() == RenderCommand::Type::QUAD_COMMAND) {
                auto* quadCommand = static_cast<QuadCommand*>(command);
                bool joined = false;
                if (TexturedVertex* room = queueQuads(quadCommand, id, &joined)) {
                    transformQuads(quadCommand, room);
                }
                if (joined) {
                    return;
                }
            } else {
                noteCommand(command, id);
            }
            _renderQueues[static_cast<size_t>(id)].enqueue(command);
        } else {
            refuseCommand(id);
        }
    }
    /// Queues a quad command like addCommand, except that the caller writes
    /// the command's quads, already transformed by its model-view, into the
    /// returned room (getQuadCount() quads) before the next render. Null
    /// leaves nothing to write: the command had no queue (it is dropped) or
    /// no quads, or memory ran out (its quads are then transformed when drawn).
    TexturedQuad* addQuadCommandToFill(QuadCommand* command);
    /// Room for one quad, already transformed, at the end of the run of quad
    /// commands queued right before, when a 2D quad command of that texture,
    /// program state, blend pair and global z with one quad would join it:
    /// the quad is then queued as that command would be, without one. Null
    /// when it would not; the caller queues its command instead.
    TexturedQuad* joinQuadToRun(GLuint textureID, const GLProgramState* state, const BlendFunc& blend,
                                float globalOrder);
    /// New commands go to queue `renderQueueID` until the matching popGroup.
    void pushGroup(int32_t renderQueueID);
    void popGroup();
    /// Appends an empty render queue and returns its id.
    int32_t addRenderQueue();
    GroupCommandManager* getGroupCommandManager() const { return _groupCommandManager; }

    /// Draws everything queued since the last call and empties the queues;
    /// before prepareForGLView the commands are dropped without a GL call.
    /// Inside a frame (beginFrame) the first pass is held instead, undrawn,
    /// until the frame's end tells whether the frame is drawn at all.
    void render();

    // A frame of the director, drawn only when it may look different from
    // the frame on screen: the renderer remembers that frame (ShownFrame)
    // and decides. Its passes (one per camera) are held until the decision:
    // the first render() of the frame holds its pass, with the projection it
    // would be drawn with; a command queued after that, or a second pass,
    // draws the held pass (clearing first) and commits the frame to drawing.
    //
    // Every frame is begun once and ended once: beginFrame, then endFrame,
    // then, when endFrame answered false, endUnchangedFrame. A debug build
    // (NDEBUG not defined) logs a misuse and aborts: a frame begun while one
    // is open, an end without its beginning, a frame still open when the
    // renderer goes.

    /// What shapes the picture besides the frame's commands and the
    /// textures' contents, as the director sees it.
    using FrameSurroundings = ShownFrame::Surroundings;
    /// Opens a frame.
    void beginFrame();
    /// Closes the frame when it is to be drawn: when the scene reported a
    /// change, when its summary or surroundings differ from the frame on
    /// screen's, when a command's picture cannot be told from what it holds,
    /// when a pass was drawn already, or when the view awaits it. Draws it
    /// (clearing first) and returns true; it becomes the frame on screen.
    /// Otherwise draws nothing, returns false and leaves the frame open:
    /// endUnchangedFrame closes it.
    bool endFrame(const FrameSurroundings& surroundings);
    /// Closes a frame that endFrame found unchanged: `draw` draws it after
    /// all (a read-back asked for since), otherwise it is dropped without a
    /// GL call and the draw counts stay those of the frame on screen.
    /// Returns `draw`.
    bool endUnchangedFrame(bool draw);
    /// Draws the held pass now, committing the frame; nothing without one.
    void drawHeldPass();
    /// Clears colour and depth (with depth writes on just for the clear).
    void clear();
    /// Clears colour, and depth only when the queued frame needs it
    /// (usesDepth); the depth write mask ends off either way.
    void clearForFrame();
    /// Drops everything queued since the last render without a GL call: the
    /// frame is not drawn.
    void discard();

    // The summary of the commands queued since the last render or discard,
    // made while they are queued. Two frames with the same signature, no
    // unpredictable command, the same projection and the same texture
    // contents draw the same picture.
    /// A hash of every queued command's kind, queue, order, texture, program
    /// and uniform values, blend pair, transform where the program reads it,
    /// and its vertices (as transformed) or indices, a batch command's atlas
    /// by its content generation, and the 2D depth state.
    uint64_t getFrameSignature() const;
    /// Whether a queued command's picture cannot be told from what it holds
    /// (a custom command without a content declaration, a mesh or primitive
    /// command, a program reading the clock or random numbers, a uniform set
    /// by a callback): such a frame is always drawn.
    bool isFrameUnpredictable() const { return _frameUnpredictable; }
    /// Whether the queued frame tests or writes depth: a 3D command, a mesh,
    /// a custom command that may, or the 2D lists' depth test.
    bool usesDepth() const { return _frameUsesDepth || _isDepthTestFor2D; }
    /// The depth state of the 2D lists: on enables the depth test with
    /// GL_LEQUAL, off disables it.
    void setDepthTest(bool enable);
    bool getDepthTest() const { return _isDepthTestFor2D; }
    bool isRendering() const { return _isRendering; }

    /// Whether a node of `size` under `transform` can show in the window.
    /// Always true while a camera other than the running scene's default
    /// camera is visiting.
    bool isVisibleInWindow(const Mat4& transform, const Size& size) const;
    /// Whether a rectangle with corners (x0, y0) and (x1, y1) in window
    /// coordinates (in either order) overlaps the window; the same camera
    /// rule as isVisibleInWindow.
    bool isRectVisibleInWindow(float x0, float y0, float x1, float y1) const;

    // The frame's draw calls and the indices (or vertices) they drew. Every
    // draw call of the engine adds to them; the director zeroes them at the
    // start of each drawn frame.
    uint64_t getDrawnBatches() const { return _drawnBatches; }
    uint64_t getDrawnVertices() const { return _drawnVertices; }
    void addDrawnBatches(uint64_t count) { _drawnBatches += count; }
    void addDrawnVertices(uint64_t count) { _drawnVertices += count; }
    void clearDrawStats() {
        _drawnBatches = 0;
        _drawnVertices = 0;
    }

private:
    /// A quad command in the pending batch, or the part of one that exceeds
    /// a batch on its own.
    struct PendingQuads {
        const QuadCommand* command;
        /// The command's material id, kept here so that the draw's walk
        /// does not go back to every command.
        uint32_t materialID;
        int32_t quadCount;
    };

    /// What queueing noted of a run of quad commands queued one after the
    /// other into one list of one queue, with one material: enough to batch
    /// them without reading the commands again. Only the first command is in
    /// the queue; the run is drawn where it is. The vertices follow each
    /// other among the frame's queued vertices.
    struct QueuedQuads {
        const QuadCommand* command;
        /// The run's last command, and how many it holds.
        const QuadCommand* lastCommand;
        int64_t commandCount;
        uint32_t materialID;
        bool skipBatching;
        /// Whether later commands may join the run (2D, batched, queued).
        bool joinable;
        int32_t renderQueueID;
        uint32_t orderBits;
        /// The first vertex among the frame's queued vertices; -1 when the
        /// quads were not queued there (transformed when drawn).
        int64_t firstVertex;
        int64_t quadCount;
    };

    /// Logs a command that has no queue to go to.
    void refuseCommand(int32_t renderQueueID) const;
    /// Notes the command and makes room for its vertices among the frame's
    /// queued vertices; the room, or null when there is none to fill.
    /// `joined`: the command joined the run before it (it is not to be
    /// queued); otherwise it starts a run, and is told which.
    TexturedVertex* queueQuads(QuadCommand* command, int32_t renderQueueID, bool* joined);
    /// Writes the command's quads, transformed by its model-view, to `room`.
    static void transformQuads(const QuadCommand* command, TexturedVertex* room);
    /// Adds a command other than a quad command to the frame's summary.
    void noteCommand(RenderCommand* command, int32_t renderQueueID);
    /// Adds what every command has (kind, queue, order, depth flags).
    void noteCommonFields(const RenderCommand* command, int32_t renderQueueID);
    /// Adds a program state's signature; false (the frame becomes
    /// unpredictable) when it has none. `modelView` is added when the
    /// program reads it.
    void noteProgramState(GLProgramState* state, const Mat4& modelView);
    void noteMatrix(const Mat4& matrix);
    void noteBytes(const void* bytes, size_t length);
    /// Room for `count` more vertices of the frame; false when memory runs out.
    bool reserveQueuedVertices(int64_t count);
    /// The window test's view of the frame: refreshed when the visiting
    /// camera or the frame changes, not for every node.
    void refreshCullingState() const;
    void createBuffers();
    void createBuffersWithVAO();
    void createBuffersWithoutVAO();
    void deleteBuffers();
    /// Makes the bound quad index buffer hold the indices of at least
    /// `quads` quads (at most MAX_QUADS), growing it by doubling from
    /// kFirstQuadIndexBufferQuads; the pattern is written only as far as a
    /// buffer has needed it.
    void reserveQuadIndices(int64_t quads);

    void drawRenderQueue(int32_t renderQueueID);
    void drawList(RenderQueue& queue, RenderQueue::QueueGroup group);
    void apply2DDepthState() const;
    void processCommand(RenderCommand* command);
    void processQuadCommand(const QuadCommand* command);
    void processTrianglesCommand(const TrianglesCommand* command);
    /// Draws a mesh command in the open mesh batch when it shares its
    /// material, else alone or as the start of a new batch.
    void processMeshCommand(MeshCommand* command);
    /// Closes the open mesh batch, if any.
    void endPendingMesh();
    void processQueuedQuads(const QueuedQuads& queued);
    void appendQuads(const QueuedQuads& queued, int64_t firstQuad, int32_t quadCount);
    /// The vertices of the pending quad batch.
    const TexturedVertex* quadBatchVertices() const;
    void appendTriangles(const TrianglesCommand* command);
    void bindVertexData(GLuint vao, GLuint buffer, const void* vertices, int64_t bytes);
    void unbindVertexData();
    void drawIndexRun(int64_t first, int64_t count);
    void drawQuadBatch();
    void drawTriangleBatch();
    /// Copies `bytes` of `source` into the vertex buffer bound as GL_ARRAY_BUFFER.
    void uploadVertices(const void* source, GLsizeiptr bytes) const;
    void flushBatches();
    void flushAll();
    void resetQueues();
    /// Inside a committed frame: clears depth the first time a drawn pass needs it.
    void clearDepthIfNeeded();
    /// Sorts and draws the queues and empties them.
    void drawQueued();
    /// Commits the open frame to drawing, clearing it, unless it is already.
    void commitFrame();
    /// Closes the frame: `draw` commits it, draws the held pass with its
    /// projection and then whatever is queued; otherwise everything queued
    /// is dropped without a GL call.
    void finishFrame(bool draw);
    /// The summary of the commands queued since the last render or discard.
    ShownFrame::Summary frameSummary() const {
        return ShownFrame::Summary{_signatureWords.data(), _signatureWords.size(), _queuedVertices,
                                   _queuedVertexCount, _isDepthTestFor2D};
    }
    /// The scene's reported changes with the textures' content generation.
    static uint64_t reportedChanges();

    std::vector<int32_t> _groupStack;
    // A deque: a queue added while a render is under way leaves the others in place.
    std::deque<RenderQueue> _renderQueues;

    std::vector<const TrianglesCommand*> _pendingTriangles;
    std::vector<PendingQuads> _pendingQuads;
    uint32_t _lastMaterialID = 0;
    // The mesh command whose batch is open (its GL set-up still bound), or null.
    MeshCommand* _pendingMesh = nullptr;

    // The frame's quad vertices, transformed as their commands were queued.
    TexturedVertex* _queuedVertices = nullptr;
    int64_t _queuedVertexCount = 0;
    int64_t _queuedVertexCapacity = 0;
    // The pending quad batch is the queued vertices from _batchFirstVertex
    // on while its commands arrive in the order they were queued; otherwise
    // (-1) its vertices are copied into _quadVerts.
    int64_t _batchFirstVertex = -1;
    // The quad commands in the order they were queued, and the next one the
    // draw expects.
    std::vector<QueuedQuads> _queuedQuads;
    size_t _queuedCursor = 0;

    struct CullingState {
        const void* camera = nullptr;
        uint64_t frame = UINT64_MAX;
        bool everything = false;
        float halfWidth = 0;
        float halfHeight = 0;
    };
    mutable CullingState _culling;
    uint64_t _frame = 0;

    int32_t _filledVertex = 0;
    int32_t _filledIndex = 0;
    int32_t _numberQuads = 0;
    GLuint _trianglesVAO = 0;
    GLuint _trianglesBuffers[2] = {0, 0};
    GLuint _quadVAO = 0;
    GLuint _quadBuffers[2] = {0, 0};
    // Quads whose indices the quad index buffer holds, and quads whose
    // indices _quadIndices holds (it outlives a view's buffers).
    static constexpr int64_t kFirstQuadIndexBufferQuads = 1024;
    int64_t _quadIndexBufferQuads = 0;
    int64_t _quadIndicesFilled = 0;
    bool _useVAO = false;
    bool _glViewAssigned = false;
    bool _isRendering = false;
    bool _isDepthTestFor2D = false;
    uint64_t _drawnBatches = 0;
    uint64_t _drawnVertices = 0;
    // The command queued last since the queues were emptied: a quad command
    // joins the run before it only when that run's command came right before.
    const RenderCommand* _lastQueued = nullptr;
    // The frame's summary: words noted per command, hashed with the queued
    // vertices when asked for.
    std::vector<uint64_t> _signatureWords;
    bool _frameUnpredictable = false;
    bool _frameUsesDepth = false;
    // The director's frame: where it stands, a pass held, committed to
    // drawing, depth cleared, and the held pass's projection.
    enum class FramePhase : uint8_t {
        Closed,
        Open,
        // endFrame found it unchanged: endUnchangedFrame closes it.
        FoundUnchanged,
    };
    FramePhase _framePhase = FramePhase::Closed;
    bool _passHeld = false;
    bool _frameCommitted = false;
    bool _depthCleared = false;
    Mat4 _heldProjection;
    // The frame on screen, and the summary kept of a changed one.
    ShownFrame _shownFrame;
    // The last program state noted and its signature, reused for a run of
    // commands sharing a state without user uniforms.
    GLProgramState* _lastNotedState = nullptr;
    uint64_t _lastNotedStateSignature = 0;
    GroupCommandManager* _groupCommandManager = nullptr;

    // The batches' vertices, 1.5 MB each, kept as bytes: vertex records would
    // each be constructed, touching every page of both (3 MB) before the first
    // frame, where a frame reaches only the pages its batches fill.
    alignas(TexturedVertex) unsigned char _vertexBytes[VBO_SIZE * sizeof(TexturedVertex)];
    alignas(TexturedVertex) unsigned char _quadVertexBytes[VBO_SIZE * sizeof(TexturedVertex)];
    TexturedVertex* const _verts = reinterpret_cast<TexturedVertex*>(_vertexBytes);
    TexturedVertex* const _quadVerts = reinterpret_cast<TexturedVertex*>(_quadVertexBytes);
    GLushort _indices[INDEX_VBO_SIZE];
    GLushort _quadIndices[INDEX_VBO_SIZE];
};

} // namespace lark
