// N moving sprites over one texture, in a 640 x 1136 offscreen GL ES 2
// frame, drawn five ways in the same run:
//   sprites: lark::Sprite nodes, children of a scene run by the director
//            (visit, cull, queue, batch, upload, draw);
//   batch:   lark::Sprite nodes in one lark::SpriteBatchNode of that scene
//            (quads recomputed into the atlas, one batch command);
//   SDL2:    SDL's own GLES2 renderer, one SDL_RenderCopy per sprite (it batches);
//   floor:   a hand-written loop that writes every quad into one vertex buffer
//            and draws it with as few glDrawElements calls as 16-bit indices allow;
//   nodes:   the least a scene graph needs, written by hand: a small node per
//            sprite (virtual visit, parent and children, position, scale,
//            rotation and anchor, a dirty flag, a cached transform and quad,
//            culling, a batch check), drawn with the floor's GL calls.
// Each frame moves every sprite, draws, presents and waits for the GPU
// (glFinish). Reported per frame (median): wall time, the main thread's CPU
// time, draw calls and vertices (indices), the times also as ratios to the
// floor (and the CPU time to SDL2's and to the nodes'); then the verdicts
// against the targets (CPU at or below SDL2's; at 10000 sprites, wall within
// 1.1 times the floor, 1.05 for the batch node), the engine's CPU against the
// hand-written nodes', and how the cost per sprite grows with the count.
//
// Usage: SpriteBench [frames [size count [sprites|batch|sdl|floor|nodes]]]
// (SDL_VIDEODRIVER=offscreen is set when unset). With a size and a count only
// that case runs; with a path name only that path (for profiling).

#include "core/Director.h"
#include "core/GLView.h"
#include "rendering/Image.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"
#include "rendering/TexturedQuad.h"
#include "scene/Scene.h"
#include "scene/Sprite.h"
#include "scene/SpriteBatchNode.h"

#include <SDL2/SDL.h>

#include <malloc.h>

#include <GLES2/gl2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 1136;
constexpr int kTextureSize = 64;
constexpr int kWarmUpFrames = 10;

// ---------------------------------------------------------------------------
// The moving sprites, shared by the paths.

struct Mover {
    float x, y, vx, vy;
};

/// Sprites spread over the window with fixed pseudo-random speeds; the same
/// seed gives every path the same motion.
std::vector<Mover> makeMovers(int count, float size) {
    std::vector<Mover> movers(static_cast<size_t>(count));
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (Mover& m : movers) {
        m.x = next() * (kWidth - size);
        m.y = next() * (kHeight - size);
        m.vx = (next() - 0.5f) * 8;
        m.vy = (next() - 0.5f) * 8;
    }
    return movers;
}

void step(std::vector<Mover>& movers, float size) {
    for (Mover& m : movers) {
        m.x += m.vx;
        m.y += m.vy;
        if (m.x < 0 || m.x > kWidth - size) {
            m.vx = -m.vx;
            m.x += 2 * m.vx;
        }
        if (m.y < 0 || m.y > kHeight - size) {
            m.vy = -m.vy;
            m.y += 2 * m.vy;
        }
    }
}

/// A soft disc, premultiplied RGBA, top row first.
std::vector<uint8_t> spritePixels() {
    std::vector<uint8_t> pixels(kTextureSize * kTextureSize * 4);
    for (int y = 0; y < kTextureSize; ++y) {
        for (int x = 0; x < kTextureSize; ++x) {
            const float dx = (x + 0.5f) / kTextureSize * 2 - 1;
            const float dy = (y + 0.5f) / kTextureSize * 2 - 1;
            const float alpha = std::clamp((1.0f - std::sqrt(dx * dx + dy * dy)) * 4.0f, 0.0f, 1.0f);
            uint8_t* p = &pixels[(y * kTextureSize + x) * 4];
            p[0] = uint8_t(255 * alpha * (0.5f + 0.5f * (x / float(kTextureSize))));
            p[1] = uint8_t(255 * alpha * 0.6f);
            p[2] = uint8_t(255 * alpha * (0.5f + 0.5f * (y / float(kTextureSize))));
            p[3] = uint8_t(255 * alpha);
        }
    }
    return pixels;
}

GLuint uploadTexture(const std::vector<uint8_t>& pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTextureSize, kTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    return texture;
}

/// With SPRITEBENCH_DUMP set to a folder, the last frame a path drew is
/// saved there as <path>-<count>-<size>.ppm, to compare the pictures.
void dumpFrame(const char* path, int count, float size) {
    const char* folder = std::getenv("SPRITEBENCH_DUMP");
    if (!folder) {
        return;
    }
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    const std::string name = std::string(folder) + "/" + path + "-" + std::to_string(count) + "-" +
                             std::to_string(int(size)) + ".ppm";
    if (FILE* file = std::fopen(name.c_str(), "wb")) {
        std::fprintf(file, "P6\n%d %d\n255\n", kWidth, kHeight);
        for (int y = kHeight - 1; y >= 0; --y) {
            for (int x = 0; x < kWidth; ++x) {
                std::fwrite(&rgba[(size_t(y) * kWidth + x) * 4], 1, 3, file);
            }
        }
        std::fclose(file);
    }
}

// ---------------------------------------------------------------------------
// Measuring.

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double wallMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// One way of drawing the sprites.
class Path {
public:
    virtual ~Path() = default;
    virtual const char* name() const = 0;
    /// Makes the path's GL context current.
    virtual void activate() = 0;
    /// Sets up `count` sprites of `size` pixels.
    virtual void begin(int count, float size) = 0;
    /// One frame: move every sprite, draw, present, wait for the GPU.
    virtual void frame() = 0;
    /// Draw calls and vertices (indices) of the last frame; -1 when not known.
    virtual long long draws() const { return -1; }
    virtual long long vertices() const { return -1; }

    std::vector<double> walls;
    std::vector<double> cpus;
};

// ---------------------------------------------------------------------------
// A GL window of its own for a path.

struct GLWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;

    bool open(const char* title) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window = SDL_CreateWindow(title, 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context) {
            std::fprintf(stderr, "%s: %s\n", title, SDL_GetError());
            return false;
        }
        SDL_GL_SetSwapInterval(0);
        return true;
    }

    void makeCurrent() const { SDL_GL_MakeCurrent(window, context); }
};

// ---------------------------------------------------------------------------
// The engine path.

/// The view the director draws into: a real GL window, no input.
class BenchGLView : public lark::GLView {
public:
    explicit BenchGLView(SDL_Window* window) : _window(window) { setFrameSize(kWidth, kHeight); }
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    void swapBuffers() override { SDL_GL_SwapWindow(_window); }
    void setIMEKeyboardState(bool) override {}
    void setViewPortInPoints(float x, float y, float w, float h) override {
        glViewport(GLint(x), GLint(y), GLsizei(w), GLsizei(h));
    }

private:
    SDL_Window* _window;
};

/// The engine's paths share the director and its window; each keeps its own
/// scene and makes it the running one when its turn comes.
class EnginePath : public Path {
public:
    EnginePath(const GLWindow& gl, lark::Director* director, lark::Texture2D* texture)
        : _gl(gl), _director(director), _texture(texture) {}
    ~EnginePath() override { lark::safeRelease(_scene); }

    void activate() override {
        _gl.makeCurrent();
        if (_scene && _director->getRunningScene() != _scene) {
            _director->replaceScene(_scene);
            // The switch happens in the next frame: an untimed one.
            _director->mainLoop();
            glFinish();
        }
    }

    void begin(int count, float size) override {
        _size = size;
        _movers = makeMovers(count, size);
        lark::safeRelease(_scene);
        _scene = lark::Scene::create();
        _scene->retain();
        _sprites.clear();
        build(count, size);
        activate();
    }

    void frame() override {
        step(_movers, _size);
        // The movers give the lower-left corner; the sprites' anchor is their centre.
        const float half = _size / 2;
        for (size_t i = 0; i < _sprites.size(); ++i) {
            _sprites[i]->setPosition(_movers[i].x + half, _movers[i].y + half);
        }
        _director->mainLoop();
        glFinish();
    }

    long long draws() const override {
        return static_cast<long long>(_director->getRenderer()->getDrawnBatches());
    }
    long long vertices() const override {
        return static_cast<long long>(_director->getRenderer()->getDrawnVertices());
    }

protected:
    /// Makes the path's sprites in _scene and lists them in _sprites.
    virtual void build(int count, float size) = 0;

    /// A sprite showing the whole texture at `size` pixels.
    lark::Sprite* makeSprite(float size) const {
        lark::Sprite* sprite = lark::Sprite::createWithTexture(_texture);
        sprite->setScale(size / kTextureSize);
        return sprite;
    }

    const GLWindow& _gl;
    lark::Director* _director;
    lark::Texture2D* _texture;
    lark::Scene* _scene = nullptr;
    float _size = 0;
    std::vector<Mover> _movers;
    std::vector<lark::Sprite*> _sprites;
};

/// Every sprite a child of the scene, each queueing its own quad command.
class SpritePath : public EnginePath {
public:
    using EnginePath::EnginePath;
    const char* name() const override { return "sprites"; }

protected:
    void build(int count, float size) override {
        for (int i = 0; i < count; ++i) {
            lark::Sprite* sprite = makeSprite(size);
            _scene->addChild(sprite);
            _sprites.push_back(sprite);
        }
    }
};

/// Every sprite in one batch node, drawn from its atlas with one command.
class BatchPath : public EnginePath {
public:
    using EnginePath::EnginePath;
    const char* name() const override { return "batch"; }

protected:
    void build(int count, float size) override {
        lark::SpriteBatchNode* batch = lark::SpriteBatchNode::createWithTexture(_texture, count);
        _scene->addChild(batch);
        for (int i = 0; i < count; ++i) {
            lark::Sprite* sprite = makeSprite(size);
            batch->addChild(sprite);
            _sprites.push_back(sprite);
        }
    }
};

// ---------------------------------------------------------------------------
// SDL2's own renderer.

class SDLPath : public Path {
public:
    SDLPath(SDL_Renderer* renderer, SDL_Texture* texture) : _renderer(renderer), _texture(texture) {}
    const char* name() const override { return "SDL2"; }
    // SDL makes its own context current when it runs its queued commands:
    // an untimed clear does it before the timing starts.
    void activate() override {
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
        SDL_RenderClear(_renderer);
        SDL_RenderFlush(_renderer);
    }

    void begin(int count, float size) override {
        _size = size;
        _movers = makeMovers(count, size);
    }

    void frame() override {
        step(_movers, _size);
        SDL_SetRenderDrawColor(_renderer, 0, 0, 0, 255);
        SDL_RenderClear(_renderer);
        for (const Mover& m : _movers) {
            // SDL's y grows downwards: mirror to draw the same picture.
            const SDL_FRect rect{m.x, kHeight - m.y - _size, _size, _size};
            SDL_RenderCopyF(_renderer, _texture, nullptr, &rect);
        }
        SDL_RenderPresent(_renderer);
        glFinish();
    }

private:
    SDL_Renderer* _renderer;
    SDL_Texture* _texture;
    float _size = 0;
    std::vector<Mover> _movers;
};

// ---------------------------------------------------------------------------
// The floor: one vertex buffer written by hand.

const char* const kFloorVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_projection;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
void main() {
    gl_Position = u_projection * a_position;
    v_color = a_color;
    v_texCoord = a_texCoord;
}
)";

const char* const kFloorFragment = R"(
precision lowp float;
varying lowp vec4 v_color;
varying mediump vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

/// The floor's GL: one program, one vertex buffer filled per frame, indexed
/// quads drawn with as few glDrawElements calls as 16-bit indices allow.
class FloorGL {
public:
    FloorGL(const GLWindow& gl, GLuint spriteTexture) : _gl(gl) {
        _gl.makeCurrent();
        _program = glCreateProgram();
        glAttachShader(_program, compile(GL_VERTEX_SHADER, kFloorVertex));
        glAttachShader(_program, compile(GL_FRAGMENT_SHADER, kFloorFragment));
        glBindAttribLocation(_program, 0, "a_position");
        glBindAttribLocation(_program, 1, "a_color");
        glBindAttribLocation(_program, 2, "a_texCoord");
        glLinkProgram(_program);
        glUseProgram(_program);
        lark::Mat4 projection;
        lark::Mat4::createOrthographicOffCenter(0, kWidth, 0, kHeight, -1024, 1024, &projection);
        glUniformMatrix4fv(glGetUniformLocation(_program, "u_projection"), 1, GL_FALSE, projection.m);
        glUniform1i(glGetUniformLocation(_program, "u_texture"), 0);
        glGenBuffers(1, &_vertexBuffer);
        glGenBuffers(1, &_indexBuffer);
        std::vector<GLushort> indices(kMaxQuads * 6);
        lark::TexturedQuad::fillIndices(indices.data(), kMaxQuads);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, _vertexBuffer);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(1);
        glEnableVertexAttribArray(2);
        lark::TexturedVertex::setAttribPointers(nullptr);
        glBindTexture(GL_TEXTURE_2D, spriteTexture);
        _texture = spriteTexture;
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glClearColor(0, 0, 0, 1);
    }

    void makeCurrent() const { _gl.makeCurrent(); }
    void clear() {
        glClear(GL_COLOR_BUFFER_BIT);
        _draws = 0;
    }
    /// Draws `count` quads of the texture bound: 16-bit indices reach 16384
    /// quads, so larger counts go in parts, each uploaded into the same
    /// buffer right before its draw.
    void draw(const lark::TexturedQuad* quads, size_t count) {
        for (size_t first = 0; first < count; first += kMaxQuads) {
            const size_t n = std::min<size_t>(kMaxQuads, count - first);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * sizeof(lark::TexturedQuad)), quads + first,
                         GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, GLsizei(n * 6), GL_UNSIGNED_SHORT, nullptr);
            ++_draws;
        }
    }
    void present() {
        SDL_GL_SwapWindow(_gl.window);
        glFinish();
    }
    GLuint texture() const { return _texture; }
    long long draws() const { return _draws; }

private:
    static constexpr size_t kMaxQuads = 16384;

    const GLWindow& _gl;
    GLuint _program = 0;
    GLuint _vertexBuffer = 0;
    GLuint _indexBuffer = 0;
    GLuint _texture = 0;
    long long _draws = 0;
};

class FloorPath : public Path {
public:
    explicit FloorPath(FloorGL& gl) : _gl(gl) {}

    const char* name() const override { return "floor"; }
    void activate() override { _gl.makeCurrent(); }

    void begin(int count, float size) override {
        _size = size;
        _movers = makeMovers(count, size);
        _quads.resize(_movers.size());
    }

    void frame() override {
        step(_movers, _size);
        const lark::Color4B white = lark::Color4B::WHITE;
        const float size = _size;
        for (size_t i = 0; i < _movers.size(); ++i) {
            const float x = _movers[i].x, y = _movers[i].y;
            lark::TexturedQuad& q = _quads[i];
            q.tl = {lark::Vec3(x, y + size, 0), white, {0, 0}};
            q.bl = {lark::Vec3(x, y, 0), white, {0, 1}};
            q.tr = {lark::Vec3(x + size, y + size, 0), white, {1, 0}};
            q.br = {lark::Vec3(x + size, y, 0), white, {1, 1}};
        }
        _gl.clear();
        _gl.draw(_quads.data(), _quads.size());
        _gl.present();
    }

    long long draws() const override { return _gl.draws(); }
    long long vertices() const override { return static_cast<long long>(_quads.size()) * 6; }

private:
    FloorGL& _gl;
    float _size = 0;
    std::vector<Mover> _movers;
    std::vector<lark::TexturedQuad> _quads;
};

// ---------------------------------------------------------------------------
// The least a scene graph needs, by hand.

/// What a visit hands down: the quads queued so far and their texture. A
/// quad of another texture draws what is queued first.
struct NodeBatch {
    FloorGL* gl = nullptr;
    GLuint texture = 0;
    std::vector<lark::TexturedQuad> quads;

    void add(GLuint quadTexture, const lark::TexturedQuad& quad) {
        if (quadTexture != texture) {
            flush();
            texture = quadTexture;
            glBindTexture(GL_TEXTURE_2D, texture);
        }
        quads.push_back(quad);
    }
    void flush() {
        gl->draw(quads.data(), quads.size());
        quads.clear();
    }
};

/// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Affine operator*(const Affine& r) const {
        return {a * r.a + c * r.b, b * r.a + d * r.b,        a * r.c + c * r.d,
                b * r.c + d * r.d, a * r.tx + c * r.ty + tx, b * r.tx + d * r.ty + ty};
    }
};

/// A scene graph's node at its least: a virtual visit, parent and children,
/// position, scale, rotation and anchor, a dirty flag, the transform to the
/// window and the quad in it kept between frames, culling and a batch check.
class BenchNode {
public:
    virtual ~BenchNode() {
        for (BenchNode* child : _children) {
            delete child;
        }
    }

    void addChild(BenchNode* child) {
        child->_parent = this;
        _children.push_back(child);
    }
    void setPosition(float x, float y) {
        _x = x;
        _y = y;
        _dirty = true;
    }
    void setScale(float scale) {
        _scaleX = _scaleY = scale;
        _dirty = true;
    }
    /// Shows the whole of `texture` (content `width` x `height`).
    void setTexture(GLuint texture, float width, float height) {
        _texture = texture;
        _width = width;
        _height = height;
        const lark::Color4B white = lark::Color4B::WHITE;
        _quad.tl = {lark::Vec3(), white, {0, 0}};
        _quad.bl = {lark::Vec3(), white, {0, 1}};
        _quad.tr = {lark::Vec3(), white, {1, 0}};
        _quad.br = {lark::Vec3(), white, {1, 1}};
        _dirty = true;
    }

    /// Renews the transform and the quad when this node or a parent moved,
    /// queues the quad unless it lies outside the window, then the children.
    virtual void visit(NodeBatch& batch, const Affine& parent, bool parentMoved) {
        const bool moved = parentMoved || _dirty;
        if (moved) {
            Affine local;
            const float cosine = _rotation == 0 ? 1 : std::cos(_rotation * 0.017453292f);
            const float sine = _rotation == 0 ? 0 : -std::sin(_rotation * 0.017453292f);
            local.a = cosine * _scaleX;
            local.b = sine * _scaleX;
            local.c = -sine * _scaleY;
            local.d = cosine * _scaleY;
            const float ax = _anchorX * _width, ay = _anchorY * _height;
            local.tx = _x - (local.a * ax + local.c * ay);
            local.ty = _y - (local.b * ax + local.d * ay);
            _transform = parent * local;
            if (_texture) {
                placeQuad();
            }
            _dirty = false;
        }
        if (_texture && _inside) {
            batch.add(_texture, _quad);
        }
        for (BenchNode* child : _children) {
            child->visit(batch, _transform, moved);
        }
    }

private:
    void placeQuad() {
        const Affine& m = _transform;
        auto corner = [&m](lark::TexturedVertex& v, float x, float y) {
            v.vertices = lark::Vec3(m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty, 0);
        };
        corner(_quad.bl, 0, 0);
        corner(_quad.br, _width, 0);
        corner(_quad.tl, 0, _height);
        corner(_quad.tr, _width, _height);
        const float left =
            std::min({_quad.bl.vertices.x, _quad.br.vertices.x, _quad.tl.vertices.x, _quad.tr.vertices.x});
        const float right =
            std::max({_quad.bl.vertices.x, _quad.br.vertices.x, _quad.tl.vertices.x, _quad.tr.vertices.x});
        const float bottom =
            std::min({_quad.bl.vertices.y, _quad.br.vertices.y, _quad.tl.vertices.y, _quad.tr.vertices.y});
        const float top =
            std::max({_quad.bl.vertices.y, _quad.br.vertices.y, _quad.tl.vertices.y, _quad.tr.vertices.y});
        _inside = right >= 0 && left <= kWidth && top >= 0 && bottom <= kHeight;
    }

    BenchNode* _parent = nullptr;
    std::vector<BenchNode*> _children;
    float _x = 0, _y = 0, _scaleX = 1, _scaleY = 1, _rotation = 0;
    float _anchorX = 0.5f, _anchorY = 0.5f, _width = 0, _height = 0;
    GLuint _texture = 0;
    bool _dirty = true;
    bool _inside = false;
    Affine _transform;
    lark::TexturedQuad _quad{};
};

class NodePath : public Path {
public:
    explicit NodePath(FloorGL& gl) : _gl(gl) { _batch.gl = &gl; }

    const char* name() const override { return "nodes"; }
    void activate() override { _gl.makeCurrent(); }

    void begin(int count, float size) override {
        _size = size;
        _movers = makeMovers(count, size);
        _root = std::make_unique<BenchNode>();
        _nodes.clear();
        for (int i = 0; i < count; ++i) {
            auto* node = new BenchNode();
            node->setTexture(_gl.texture(), kTextureSize, kTextureSize);
            node->setScale(size / kTextureSize);
            _root->addChild(node);
            _nodes.push_back(node);
        }
        _batch.quads.reserve(size_t(count));
    }

    void frame() override {
        step(_movers, _size);
        const float half = _size / 2;
        for (size_t i = 0; i < _nodes.size(); ++i) {
            _nodes[i]->setPosition(_movers[i].x + half, _movers[i].y + half);
        }
        _gl.clear();
        _batch.texture = _gl.texture();
        _root->visit(_batch, Affine{}, false);
        _batch.flush();
        _gl.present();
    }

    long long draws() const override { return _gl.draws(); }
    long long vertices() const override { return static_cast<long long>(_nodes.size()) * 6; }

private:
    FloorGL& _gl;
    NodeBatch _batch;
    float _size = 0;
    std::vector<Mover> _movers;
    std::unique_ptr<BenchNode> _root;
    std::vector<BenchNode*> _nodes;
};

// ---------------------------------------------------------------------------

/// Frames per round of one path: the paths take turns, so that a change in
/// the machine's load falls on all three alike.
constexpr int kFramesPerRound = 5;

/// Warms every path up on the case, then runs rounds until each has drawn
/// `frames` timed frames.
void runCase(std::vector<Path*>& paths, int count, float size, int frames) {
    for (Path* path : paths) {
        path->activate();
        path->begin(count, size);
        path->walls.clear();
        path->cpus.clear();
        for (int i = 0; i < kWarmUpFrames; ++i) {
            path->frame();
        }
    }
    for (int done = 0; done < frames; done += kFramesPerRound) {
        for (Path* path : paths) {
            path->activate();
            for (int i = 0; i < kFramesPerRound; ++i) {
                const double w0 = wallMs();
                const double c0 = threadCpuMs();
                path->frame();
                path->cpus.push_back(threadCpuMs() - c0);
                path->walls.push_back(wallMs() - w0);
            }
            if (done + kFramesPerRound >= frames) {
                dumpFrame(path->name(), count, size);
            }
        }
    }
}

std::string ratio(double value, double floor) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.2fx", floor > 0 ? value / floor : 0.0);
    return text;
}

std::string known(long long value) {
    return value < 0 ? "n/a" : std::to_string(value);
}

} // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    std::vector<float> sizes{64.0f, 8.0f};
    std::vector<int> counts{1000, 10000, 50000};
    if (argc > 3) {
        sizes = {float(std::atof(argv[2]))};
        counts = {std::atoi(argv[3])};
    }
    const std::string only = argc > 4 ? argv[4] : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // Fixed allocator thresholds: the GL driver allocates a vertex store per
    // upload, and with glibc's adaptive thresholds whether that costs page
    // faults every frame depends on what ran before. Fixed, every path and
    // case pays the same, whatever the order.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    const std::vector<uint8_t> pixels = spritePixels();

    // The engine: a director with a view on its own GL window, 2D projection.
    GLWindow engineGL;
    if (!engineGL.open("engine")) {
        return 1;
    }
    engineGL.makeCurrent();
    glClearColor(0, 0, 0, 1);
    lark::Director* director = lark::Director::getInstance();
    auto* view = new BenchGLView(engineGL.window);
    director->setGLView(view);
    view->release();
    director->setProjection(lark::Director::Projection::_2D);
    // The engine's sprites share one lark::Texture2D, premultiplied like the pixels.
    lark::Texture2D* engineTexture = new lark::Texture2D();
    auto* image = new lark::Image();
    if (!image->initFromRawRGBA(pixels.data(), int64_t(pixels.size()), kTextureSize, kTextureSize, 8, true) ||
        !engineTexture->initFromImage(image)) {
        std::fprintf(stderr, "the engine's texture did not upload\n");
        return 1;
    }
    image->release();
    director->runWithScene(lark::Scene::create());
    director->mainLoop();

    // SDL2's renderer on a window of its own.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengles2");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_Window* sdlWindow =
        SDL_CreateWindow("SDL", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_Renderer* sdlRenderer =
        sdlWindow ? SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_ACCELERATED) : nullptr;
    SDL_RendererInfo info{};
    if (!sdlRenderer || SDL_GetRendererInfo(sdlRenderer, &info) != 0 ||
        std::string(info.name) != "opengles2") {
        std::fprintf(stderr, "SDL's GLES2 renderer: %s\n", sdlRenderer ? info.name : SDL_GetError());
        return 1;
    }
    SDL_Texture* sdlTexture = SDL_CreateTexture(sdlRenderer, SDL_PIXELFORMAT_ABGR8888,
                                                SDL_TEXTUREACCESS_STATIC, kTextureSize, kTextureSize);
    SDL_UpdateTexture(sdlTexture, nullptr, pixels.data(), kTextureSize * 4);
    // The pixels are premultiplied: blend them as the engine and the floor do.
    SDL_SetTextureBlendMode(
        sdlTexture, SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                               SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                               SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD));

    // The floor on a third window.
    GLWindow floorGL;
    if (!floorGL.open("floor")) {
        return 1;
    }
    floorGL.makeCurrent();
    const GLuint floorTexture = uploadTexture(pixels);

    SpritePath sprites(engineGL, director, engineTexture);
    BatchPath batch(engineGL, director, engineTexture);
    SDLPath sdl(sdlRenderer, sdlTexture);
    FloorGL floorDrawing(floorGL, floorTexture);
    FloorPath floor(floorDrawing);
    NodePath nodes(floorDrawing);
    std::vector<Path*> paths;
    for (Path* path : std::vector<Path*>{&sprites, &batch, &sdl, &floor, &nodes}) {
        std::string name = path->name();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (only.empty() || name.rfind(only, 0) == 0) {
            paths.push_back(path);
        }
    }

    std::printf("Sprites over one 64 x 64 texture in a %d x %d offscreen GL ES 2 frame (%s);\n"
                "per frame: median of %d frames, the paths taking turns every %d frames;\n"
                "the hand-written nodes take %zu bytes each, the engine's sprites %zu\n",
                kWidth, kHeight, reinterpret_cast<const char*>(glGetString(GL_RENDERER)), frames,
                kFramesPerRound, sizeof(BenchNode), sizeof(lark::Sprite));
    std::printf("  %-7s %9s %7s %9s %7s %7s %7s %7s %9s\n", "path", "wall ms", "/floor", "cpu ms", "/floor",
                "/SDL2", "/nodes", "draws", "vertices");
    const bool all = paths.size() == 5;
    // Per path, size and count: the median wall and CPU times.
    std::map<std::string, std::map<float, std::map<int, std::pair<double, double>>>> results;
    for (float size : sizes) {
        for (int count : counts) {
            // Big frames take long: fewer of them.
            const int n = count * size * size > 1e8 ? std::max(kFramesPerRound, frames / 4) : frames;
            runCase(paths, count, size, n);
            std::printf("%d sprites of %.0f x %.0f pixels\n", count, size, size);
            const double floorWall = median(floor.walls);
            const double floorCpu = median(floor.cpus);
            const double sdlCpu = median(sdl.cpus);
            const double nodesCpu = median(nodes.cpus);
            for (Path* path : paths) {
                path->activate();
                const double wall = median(path->walls);
                const double cpu = median(path->cpus);
                results[path->name()][size][count] = {wall, cpu};
                std::printf("  %-7s %9.2f %7s %9.2f %7s %7s %7s %7s %9s\n", path->name(), wall,
                            ratio(wall, floorWall).c_str(), cpu, ratio(cpu, floorCpu).c_str(),
                            ratio(cpu, sdlCpu).c_str(), ratio(cpu, nodesCpu).c_str(),
                            known(path->draws()).c_str(), known(path->vertices()).c_str());
            }
        }
    }
    if (all) {
        // The targets: main-thread CPU at or below SDL2's renderer for plain
        // sprites at every count and for the batch node from 10000 sprites
        // on; at 10000 sprites, wall within 1.1 times the floor for plain
        // sprites and 1.05 times for the batch node. Beside them, the
        // engine's CPU against the hand-written nodes', the least a scene
        // graph with an object per sprite costs.
        constexpr double kSpriteWallToFloor = 1.1;
        constexpr double kBatchWallToFloor = 1.05;
        const auto verdict = [](bool met) { return met ? "yes" : "no"; };
        for (float size : sizes) {
            auto& r = results;
            for (int count : counts) {
                const auto at = [&](const char* path) { return r[path][size][count]; };
                const double spriteCpuToSdl = at("sprites").second / at("SDL2").second;
                const double batchCpuToSdl = at("batch").second / at("SDL2").second;
                std::printf("Targets at %d sprites of %.0f px: sprites' CPU / SDL2's %.2f (<= 1: %s)", count,
                            size, spriteCpuToSdl, verdict(spriteCpuToSdl <= 1.0));
                if (count >= 10000) {
                    std::printf("; batch CPU / SDL2's %.2f (<= 1: %s)", batchCpuToSdl,
                                verdict(batchCpuToSdl <= 1.0));
                }
                if (count == 10000) {
                    const double spriteWallToFloor = at("sprites").first / at("floor").first;
                    const double batchWallToFloor = at("batch").first / at("floor").first;
                    std::printf(
                        "; sprites' wall / floor %.2f (<= %.2f: %s); batch wall / floor %.2f (<= %.2f: %s)",
                        spriteWallToFloor, kSpriteWallToFloor,
                        verdict(spriteWallToFloor <= kSpriteWallToFloor), batchWallToFloor, kBatchWallToFloor,
                        verdict(batchWallToFloor <= kBatchWallToFloor));
                }
                std::printf("\n  against the hand-written nodes at %d of %.0f px: sprites' CPU / nodes' %.2f",
                            count, size, at("sprites").second / at("nodes").second);
                if (count >= 10000) {
                    std::printf("; batch CPU / nodes' %.2f", at("batch").second / at("nodes").second);
                }
                std::printf("\n");
            }
        }
    }
    if (counts.size() > 1) {
        // How the cost grows: time per sprite at the largest count over that at the smallest.
        const int low = counts.front(), high = counts.back();
        std::printf("Growth from %d to %d sprites (cost per sprite at %d / at %d; 1.00 is linear):\n", low,
                    high, high, low);
        for (float size : sizes) {
            for (Path* path : paths) {
                const auto& r = results[path->name()][size];
                const double scale = double(low) / double(high);
                std::printf("  %.0f px %-7s wall %.2f  cpu %.2f\n", size, path->name(),
                            r.at(high).first / r.at(low).first * scale,
                            r.at(high).second / r.at(low).second * scale);
            }
        }
    }

    engineGL.makeCurrent();
    engineTexture->release();
    director->end();
    director->mainLoop();
    SDL_DestroyTexture(sdlTexture);
    SDL_DestroyRenderer(sdlRenderer);
    SDL_DestroyWindow(sdlWindow);
    SDL_Quit();
    return 0;
}
