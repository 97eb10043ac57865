#pragma once

#include "core/Mat4.h"
#include "core/Ref.h"
#include "core/Size.h"
#include "core/Vec2.h"
#include "core/Vector.h"

#include <sys/time.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <vector>

namespace lark {

class ActionManager;
class Console;
class EventCustom;
class EventDispatcher;
class GLView;
class LabelAtlas;
class Node;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

/// Selects one of the director's three matrix stacks.
enum class MatrixStackKind : int32_t {
    MATRIX_STACK_MODELVIEW = 0,
    MATRIX_STACK_PROJECTION = 1,
    MATRIX_STACK_TEXTURE = 2,
};

/// The engine's central singleton: owns the per-frame machinery, holds the
/// scene stack and the running scene, and runs one frame each time the
/// platform's frame clock fires. Everything here belongs to the main thread.
class Director : public Ref {
public:
    enum class Projection : int32_t {
        _2D = 0,
        _3D = 1,
        CUSTOM = 2,
        DEFAULT = _3D,
    };

    static const char* const EVENT_PROJECTION_CHANGED;
    static const char* const EVENT_AFTER_DRAW;
    static const char* const EVENT_AFTER_VISIT;
    static const char* const EVENT_AFTER_UPDATE;

    /// Where the frame clock reads the time: fills the time value and
    /// answers true, or answers false when the time cannot be read.
    using TimeSource = std::function<bool(struct timeval*)>;

    /// The director, created (and initialised) on first use.
    static Director* getInstance();

    ~Director() override;
    virtual bool init();
    /// Seconds between frames; one that is not finite is refused with a line.
    virtual void setAnimationInterval(double interval) = 0;
    virtual void stopAnimation() = 0;
    virtual void startAnimation() = 0;
    /// One pass of the frame loop.
    virtual void mainLoop() = 0;

    // Set-up and teardown.
    void setGLView(GLView* view);
    GLView* getGLView() const { return _openGLView; }
    /// The next main-loop pass shuts the director down.
    void end();
    void reset();
    void shutDown();

    // Scene stack. The switch happens in the next drawn frame. A scene's
    // calls during a switch may push, pop and replace scenes and may throw:
    // a switch is made once, never again from its start at the next frame.
    // Whatever was asked for in a frame, the switch enters the top of the
    // stack; a scene that left the stack for good is cleaned up once, and a
    // scene still on it keeps its timers and actions.
    void runWithScene(Scene* scene);
    void pushScene(Scene* scene);
    void replaceScene(Scene* scene);
    void popScene();
    Scene* getRunningScene() const { return _runningScene; }

    // Animation.
    void pause();
    void resume();
    bool isPaused() const { return _paused; }
    double getAnimationInterval() const { return _animationInterval; }

    /// One drawn frame, in the fixed order of the frame loop.
    void drawFrame();
    void computeDeltaTime();
    float getDeltaTime() const { return _deltaTime; }
    uint32_t getTotalFrames() const { return _totalFrames; }
    /// The frames that were drawn and presented; a frame that would have
    /// looked like the one on screen is not.
    uint64_t getDrawnFrames() const { return _drawnFrames; }
    /// Replaces the clock (gettimeofday by default); tests drive frames with their own.
    void setTimeSource(TimeSource source);

    // Owned machinery.
    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }
    Renderer* getRenderer() const { return _renderer; }
    TextureCache* getTextureCache() const { return _textureCache; }
    Console* getConsole() const { return _console; }

    // Sizes.
    const Size& getWinSize() const { return _winSizeInPoints; }
    Size getWinSizeInPixels() const;
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    float getContentScaleFactor() const { return _contentScaleFactor; }

    // Statistics display.
    bool isDisplayStats() const { return _displayStats; }
    void setDisplayStats(bool displayStats) { _displayStats = displayStats; }
    /// Builds the three statistics lines (keeping the texts they showed) for
    /// the current view and design size. While the statistics are not shown
    /// this only notes that they are due: they are built at the first frame
    /// that shows them.
    void buildStatisticsLabels();
    void drawStatistics();
    void measureFrameTime();

    // Matrix stacks.
    void initMatrixStacks();
    void resetMatrixStack();
    void pushMatrix(MatrixStackKind kind);
    void popMatrix(MatrixStackKind kind);
    void loadIdentityMatrix(MatrixStackKind kind);
    void loadMatrix(MatrixStackKind kind, const Mat4& mat);
    const Mat4& getMatrix(MatrixStackKind kind) const;
    /// Makes `matrix` the model-view stack's top without copying it: the same
    /// as a push and a load of it, for a caller that keeps the matrix alive
    /// and unchanged until it calls returnModelViewMatrix. Returns what the
    /// caller hands back then.
    const Mat4* lendModelViewMatrix(const Mat4* matrix) {
        const Mat4* previous = _modelViewTop;
        _modelViewTop = matrix;
        return previous;
    }
    /// Ends a lendModelViewMatrix (the same as the pop).
    void returnModelViewMatrix(const Mat4* lent, const Mat4* previous) {
        if (_modelViewTop != lent) {
            // Loaded into while lent: that level got a copy of its own.
            _modelViewMatrixStack.pop_back();
        }
        _modelViewTop = previous;
    }

    // Projection.
    void setProjection(Projection projection);
    Projection getProjection() const { return _projection; }
    float getEyeDistance() const;
    void applyGLDefaults();
    /// A point in view coordinates (origin top left, design units) in GL coordinates.
    Vec2 viewPointToGL(const Vec2& point) const;

protected:
    // A GL view that changes its design resolution sets the window size and
    // has the director re-apply its labels, GL defaults and projection.
    friend class GLView;

    Director();

    void applyConfigurationDefaults();
    void createTextureCache();
    void destroyTextureCache();
    void switchToNextScene();
    /// The reset's part: every scene leaves, the running one exits, and each
    /// is cleaned up once. The first exception of their calls is kept in
    /// `thrown`; the rest go on.
    void endScenes(std::exception_ptr& thrown);
    /// Cleans up the scenes that left the stack since the last switch and
    /// are still off it, but `leaving`, whose own calls took care of it. The
    /// first exception of a cleanup is kept in `thrown`; the rest go on.
    void cleanUpDepartedScenes(Scene* leaving, std::exception_ptr& thrown);
    /// The switch's end, after the calls of the scene `leaving` (the running
    /// one as the switch began): the scene asked for last runs and enters.
    void takeNextScene(Scene* leaving);
    bool readTime(struct timeval* now) const;
    bool _purgeDirectorInNextLoop = false;

    std::deque<Mat4> _modelViewMatrixStack;
    // The model-view top: the last element of the stack, or a matrix lent by
    // a visiting node; the tops to return to at each pop.
    const Mat4* _modelViewTop = nullptr;
    std::vector<const Mat4*> _modelViewPushedTops;
    std::deque<Mat4> _projectionMatrixStack;
    std::deque<Mat4> _textureMatrixStack;

    Scheduler* _scheduler = nullptr;
    ActionManager* _actionManager = nullptr;
    EventDispatcher* _eventDispatcher = nullptr;
    EventCustom* _eventProjectionChanged = nullptr;
    EventCustom* _eventAfterDraw = nullptr;
    EventCustom* _eventAfterVisit = nullptr;
    EventCustom* _eventAfterUpdate = nullptr;

    float _deltaTime = 0.0f;
    GLView* _openGLView = nullptr;
    TextureCache* _textureCache = nullptr;
    double _animationInterval = 0.0;
    double _oldAnimationInterval = 0.0;

    bool _displayStats = false;
    bool _statisticsLabelsDue = false; ///< built when the statistics are next shown
    float _accumDt = 0.0f;
    float _frameRate = 0.0f;
    LabelAtlas* _fpsLabel = nullptr;
    LabelAtlas* _drawnBatchesLabel = nullptr;
    LabelAtlas* _drawnVerticesLabel = nullptr;
    float _secondsPerFrame = 1.0f;

    bool _paused = false;
    uint32_t _totalFrames = 0;
    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    Vector<Scene*> _scenesStack;
    // The scenes popped or replaced since the last switch, held until it
    // cleans up those that did not come back onto the stack.
    Vector<Scene*> _departedScenes;
    struct timeval* _lastUpdate = nullptr;
    bool _nextDeltaTimeZero = false;
    Projection _projection = Projection::DEFAULT;
    Size _winSizeInPoints;
    float _contentScaleFactor = 1.0f;
    Renderer* _renderer = nullptr;
    Console* _console = nullptr;

    TimeSource _timeSource;

    uint64_t _drawnFrames = 0;
};

} // namespace lark
