// The engine's sample program: starts the platform as the application
// does, opens a window (or runs without a display), draws a coloured test
// scene and echoes touches.
//
//   lark [--headless] [--frames N] [--screenshot PATH]
//
// --headless    run on SDL's offscreen driver (no display needed)
// --frames N    leave after N frames
// --screenshot  with --frames: save the last presented frame as a PNG
//
// The mouse is a finger: a press marks the spot and the log echoes every
// phase in design points. Escape (the back key) leaves.
#include "lark.h"

#include <GLES2/gl2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace lark;

// Filled once by parseOptions before the platform starts, then only read: by TestScene to decide
// when to stop and where to save, and by main to report the frame count.
struct Options {
    bool headless = false;
    int frames = 0; // 0: run until the window closes
    std::string screenshot;
};

// Kept at namespace scope so the scene's listeners and finish() can read it without being handed a
// copy.
Options g_options;

// Colours of the test pattern, left to right.
const Color4B kBars[] = {
    Color4B(230, 57, 70, 255),  Color4B(244, 162, 97, 255), Color4B(233, 196, 106, 255),
    Color4B(42, 157, 143, 255), Color4B(38, 70, 83, 255),   Color4B(131, 56, 236, 255),
};
const Color4B kMarker(255, 255, 255, 255);

// Coloured triangles in design points, drawn with the position-colour
// program from a custom render command.
class ColorMesh {
public:
    void clear() {
        _positions.clear();
        _colors.clear();
    }
    // Adds two triangles, (x,y)-(x+w,y)-(x+w,y+h) and (x,y)-(x+w,y+h)-(x,y+h), with one colour on
    // all six corners. Each rectangle adds 12 floats and 24 bytes, so _positions holds two values
    // per vertex and _colors holds four.
    void addRect(float x, float y, float width, float height, const Color4B& color) {
        const float corners[6][2] = {{x, y}, {x + width, y},          {x + width, y + height},
                                     {x, y}, {x + width, y + height}, {x, y + height}};
        for (const auto& corner : corners) {
            _positions.insert(_positions.end(), {corner[0], corner[1]});
            _colors.insert(_colors.end(), {color.r, color.g, color.b, color.a});
        }
    }
    // Runs when the renderer executes the custom command, not while the scene is visited. It draws
    // straight from client-side arrays, so the vectors must still hold this frame's data at that
    // moment.
    void draw(const Mat4& transform) const {
        if (_positions.empty()) {
            return;
        }
        GLProgram* program =
            GLProgramCache::getInstance()->getProgram(GLProgramCache::SHADER_NAME_POSITION_COLOR);
        if (!program) {
            return;
        }
        program->use();
        // The pattern is flat: an orthographic view of the design area,
        // whatever camera the scene has.
        const Size size = Director::getInstance()->getVisibleSize();
        // The view spans 0 to the visible width and 0 to the visible height, so (0,0) is the
        // bottom-left corner of the design area.
        Mat4 projection;
        Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024, 1024, &projection);
        const Mat4 modelViewProjection = projection * transform;
        program->setUniformMatrix4fv(program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX),
                                     modelViewProjection.m, 1);
        // Premultiplied-alpha blending. Every colour here has alpha 255, so each fragment simply
        // replaces what is beneath it.
        GLStateCache::setBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        GLStateCache::enableVertexAttribArrays((1u << GLProgram::VERTEX_ATTRIB_POSITION) |
                                               (1u << GLProgram::VERTEX_ATTRIB_COLOR));
        // Unbinding any array buffer makes the two attribute pointers below read process memory,
        // not offsets into a buffer object.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_POSITION, 2, GL_FLOAT, GL_FALSE, 0, _positions.data());
        // Normalised bytes: a component of 255 reaches the shader as 1.0.
        glVertexAttribPointer(GLProgram::VERTEX_ATTRIB_COLOR, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0,
                              _colors.data());
        // The vertex count is half the float count. For 6 bars, 8 bands and a marker, that is 15
        // rectangles × 6 = 90 vertices.
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(_positions.size() / 2));
    }

private:
    std::vector<float> _positions;
    std::vector<uint8_t> _colors;
};

// The test pattern: colour bars over the design area, a grey band and a
// white square where the last touch was.
class TestPattern : public Node {
public:
    static TestPattern* create() {
        return makeRef<TestPattern>([](TestPattern* node) { return node->init(); });
    }

    // Takes a point in GL coordinates, with the origin at the bottom left. The square appears from
    // the next draw on, because the mesh is rebuilt there.
    void setMarker(const Vec2& location) {
        _marker = location;
        _hasMarker = true;
    }

    // Rebuilds the whole mesh on every visit, so the pattern follows changes to the visible size
    // and to the marker. The render command captures this frame's transform by value, and the mesh
    // stays alive as a member.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override {
        const Size size = Director::getInstance()->getVisibleSize();
        _mesh.clear();
        // With a visible width of 640, each bar is about 106.7 points wide. The bars cover the top
        // three quarters, from 0.25 of the height up to the full height.
        const float barWidth = size.width / 6.0f;
        for (int i = 0; i < 6; ++i) {
            _mesh.addRect(barWidth * static_cast<float>(i), size.height * 0.25f, barWidth,
                          size.height * 0.75f, kBars[i]);
        }
        for (int i = 0; i < 8; ++i) {
            // Integer steps from black to white: i = 0 gives 0, i = 3 gives 765 / 7 = 109, and i =
            // 7 gives 255.
            const uint8_t level = static_cast<uint8_t>(i * 255 / 7);
            _mesh.addRect(size.width / 8.0f * static_cast<float>(i), 0, size.width / 8.0f,
                          size.height * 0.25f, Color4B(level, level, level, 255));
        }
        if (_hasMarker) {
            // A 48-point square centred on the touch point.
            _mesh.addRect(_marker.x - 24, _marker.y - 24, 48, 48, kMarker);
        }
        // Re-initialised every frame, so the command takes the node's current global Z order.
        _command.init(getGlobalZOrder());
        _command.func = [this, transform] { _mesh.draw(transform); };
        renderer->addCommand(&_command);
    }

private:
    ColorMesh _mesh;
    CustomCommand _command;
    Vec2 _marker;
    bool _hasMarker = false;
};

// A small overlay over the GL view: a checked badge in the top-right corner.
LKOverlayView* makeBadge() {
    // Builds a 16 × 16 RGBA checkerboard of 4-pixel cells. At x = 5, y = 2 the cell sum is 1 + 0,
    // which is odd, so that pixel is dark grey (20).
    const int side = 16;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool light = ((x / 4) + (y / 4)) % 2 == 0;
            pixels.insert(pixels.end(),
                          {static_cast<uint8_t>(light ? 255 : 20), static_cast<uint8_t>(light ? 255 : 20),
                           static_cast<uint8_t>(light ? 255 : 20), 255});
        }
    }
    LKOverlayView* badge = LKOverlayView::create();
    // Passes 16 × 16 × 4 = 1024 bytes.
    badge->setPixels(pixels.data(), pixels.size(), side, side);
    return badge;
}

class TestScene : public Scene {
public:
    static TestScene* create() {
        return makeRef<TestScene>([](TestScene* scene) { return scene->init(); });
    }

    bool init() override {
        if (!Scene::init()) {
            return false;
        }
        _pattern = TestPattern::create();
        addChild(_pattern);

        auto* touches = EventListenerTouchOneByOne::create();
        // Returning true from touchBegan claims the touch, so the moved, ended and cancelled
        // phases reach this listener too.
        touches->touchBegan = [this](Touch* touch, Event*) { return echo("began", touch); };
        touches->touchMoved = [this](Touch* touch, Event*) { echo("moved", touch); };
        touches->touchEnded = [this](Touch* touch, Event*) { echo("ended", touch); };
        touches->touchCancelled = [this](Touch* touch, Event*) { echo("cancelled", touch); };
        getEventDispatcher()->addListenerForNode(touches, this);

        auto* keys = EventListenerKeyboard::create();
        // Reacts on release and only to the Back key, which the file's header equates with Escape.
        keys->keyReleased = [](EventKeyboard::KeyCode code, Event*) {
            if (code == EventKeyboard::KeyCode::Back) {
                log("lark: back key, leaving");
                LKPlatformApplication::sharedApplication()->terminate();
            }
        };
        getEventDispatcher()->addListenerForNode(keys, this);

        if (g_options.frames > 0) {
            // Counted after each frame is drawn and before it is presented,
            // so that even the first frame can be the last one.
            _afterDraw =
                getEventDispatcher()->addCustomListener(Director::EVENT_AFTER_DRAW, [this](EventCustom*) {
                    // Frames are counted before this frame is added. With --frames 1, the first
                    // frame sees 0 + 1 >= 1 and finishes. _finished keeps finish() from running
                    // again if more frames are drawn before termination takes effect.
                    if (!_finished &&
                        Director::getInstance()->getTotalFrames() + 1 >= uint32_t(g_options.frames)) {
                        _finished = true;
                        finish();
                    }
                });
        }
        return true;
    }

    // The after-draw listener is registered with the dispatcher rather than tied to this node, and
    // it captures this. It is therefore removed here explicitly.
    ~TestScene() override {
        if (_afterDraw) {
            Director::getInstance()->getEventDispatcher()->removeEventListener(_afterDraw);
        }
    }

private:
    // Logs the view location, which has its origin at the top left, but places the marker at the
    // GL location. Its return value serves as the touchBegan result.
    bool echo(const char* phase, Touch* touch) {
        // Touches are stored from the top left; the pattern is drawn from the bottom left.
        const Vec2 location = touch->getLocationInView();
        const Vec2 gl = touch->getLocation();
        log("lark: touch %d %s at (%.1f, %.1f)", touch->getId(), phase, location.x, location.y);
        _pattern->setMarker(gl);
        return true;
    }

    // The last frame: capture what it presents, then leave.
    void finish() {
        // The screenshot is requested before terminate(), so the capture can happen after the next
        // swap, which presents the frame just drawn. Without --screenshot, finish() only
        // terminates.
        auto* view = static_cast<LKEAGLView*>(Director::getInstance()->getGLView()->getEAGLView());
        if (!g_options.screenshot.empty() && view) {
            const std::string path = g_options.screenshot;
            view->screenshotAfterNextSwap([path](int width, int height, const std::vector<uint8_t>& rgba) {
                // The Image is freed with release() once its outcome has been logged.
                Image* image = new Image();
                const bool saved = image->initFromRawRGBA(rgba.data(), static_cast<int64_t>(rgba.size()),
                                                          width, height, 8, false) &&
                                   image->writeToFile(path, false);
                log("lark: %s %s (%d x %d)", saved ? "saved" : "could not save", path.c_str(), width, height);
                image->release();
            });
        }
        LKPlatformApplication::sharedApplication()->terminate();
    }

    TestPattern* _pattern = nullptr;
    EventListenerCustom* _afterDraw = nullptr;
    bool _finished = false;
};

// The engine-side application.
class SampleApplication : public Application {
public:
    // RGBA8 colour with a 24-bit depth buffer and an 8-bit stencil buffer. SampleController calls
    // this before the EAGL view is created, so the view is made with these formats.
    void initGLContextAttrs() override {
        GLContextAttributes attributes;
        attributes.redBits = 8;
        attributes.greenBits = 8;
        attributes.blueBits = 8;
        attributes.alphaBits = 8;
        attributes.depthBits = 24;
        attributes.stencilBits = 8;
        GLView::setContextAttributes(attributes);
    }

    bool applicationDidFinishLaunching() override {
        Director* director = Director::getInstance();
        // A 640 × 1136 design size under FixedWidth. The pattern's visible size and the marker
        // positions are measured in these design points.
        director->getGLView()->setDesignResolutionSize(640, 1136, ResolutionPolicy::FixedWidth);
        director->setDisplayStats(true);
        // Asks for 60 frames per second.
        director->setAnimationInterval(1.0 / 60.0);
        glClearColor(0.12f, 0.12f, 0.14f, 1.0f);
        director->runWithScene(TestScene::create());
        return true;
    }

    // Stops the frame loop while in the background; applicationWillEnterForeground restarts it.
    void applicationDidEnterBackground() override {
        log("lark: background");
        Director::getInstance()->stopAnimation();
    }

    void applicationWillEnterForeground() override {
        log("lark: foreground");
        Director::getInstance()->startAnimation();
    }
};

SampleApplication g_application;

// The platform side of the start: the window, the GL view, the director.
class SampleController : public LKApplicationDelegate {
public:
    // The order matters. The context attributes are set and converted before the view is made with
    // GLViewImpl's pixel and depth formats. The director gets its GL view before run(), because
    // the engine-side applicationDidFinishLaunching reads director->getGLView(). Returning false
    // when the view cannot be made ends the start.
    bool applicationDidFinishLaunching() override {
        Application* application = Application::getInstance();
        application->initGLContextAttrs();
        GLViewImpl::convertContextAttributes();

        const Rect frame = LKScreen::mainScreen()->getApplicationFrame();
        LKEAGLView* view =
            LKEAGLView::viewWithFrame(Rect(0, 0, frame.size.width, frame.size.height),
                                      GLViewImpl::pixelFormat, GLViewImpl::depthFormat, false, false, 0);
        if (!view) {
            return false;
        }
        view->setTitle("lark");
        view->makeKeyAndVisible();

        LKOverlayView* badge = makeBadge();
        // A 32 × 32 frame placed 40 points in from the right edge and 8 from the top. The 16-pixel
        // image is shown at that size.
        badge->setFrame(Rect(frame.size.width - 40, 8, 32, 32));
        // Returns true for every phase and logs only Began.
        badge->setTouchHandler([](LKOverlayView*, LKOverlayView::TouchPhase phase, const Vec2&) {
            if (phase == LKOverlayView::TouchPhase::Began) {
                log("lark: the badge took a touch");
            }
            return true;
        });
        view->addOverlay(badge);

        Director::getInstance()->setGLView(GLViewImpl::createWithEAGLView(view));
        application->run();
        return true;
    }

    void applicationDidEnterBackground() override {
        Application::getInstance()->applicationDidEnterBackground();
    }
    void applicationWillEnterForeground() override {
        Application::getInstance()->applicationWillEnterForeground();
    }
};

// Rejects an unknown argument and an option with no value after it. It also rejects --frames with
// a count that is not positive; atoi turns "abc" into 0, so "--frames abc" is refused.
// --screenshot without --frames fails the final check. A repeated option keeps its last value.
bool parseOptions(int argc, char** argv, Options* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--headless") {
            options->headless = true;
        } else if (argument == "--frames" && i + 1 < argc) {
            options->frames = std::atoi(argv[++i]);
            if (options->frames <= 0) {
                return false;
            }
        } else if (argument == "--screenshot" && i + 1 < argc) {
            options->screenshot = argv[++i];
        } else {
            return false;
        }
    }
    return options->screenshot.empty() || options->frames > 0;
}

} // namespace

// Returns 2 on a bad command line. Otherwise it returns the status from the platform run. The
// frame count printed afterwards is the director's running total.
int main(int argc, char** argv) {
    if (!parseOptions(argc, argv, &g_options)) {
        std::fprintf(stderr, "usage: %s [--headless] [--frames N [--screenshot PATH]]\n", argv[0]);
        return 2;
    }
    if (g_options.headless) {
        // Set before the platform application runs, so SDL picks the offscreen driver when it
        // starts video.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    }
    SampleController controller;
    const int status = LKPlatformApplication::sharedApplication()->run(&controller);
    if (g_options.frames > 0) {
        std::printf("lark: %u frames drawn\n", Director::getInstance()->getTotalFrames());
    }
    return status;
}
