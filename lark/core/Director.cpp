#include "core/Director.h"

#include "core/Configuration.h"
#include "core/Console.h"
#include "core/DisplayLinkDirector.h"
#include "core/EventCustom.h"
#include "core/EventDispatcher.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/Scheduler.h"
#include "core/StringUtils.h"
#include "core/TaskPool.h"
#include "core/Value.h"
#include "core/Vec3.h"
#include "core/Vec4.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLProgramStateCache.h"
#include "rendering/GLStateCache.h"
#include "rendering/Image.h"
#include "rendering/Renderer.h"
#include "rendering/Texture2D.h"
#include "rendering/TextureCache.h"
#include "scene/ActionManager.h"
#include "scene/AnimationCache.h"
#include "scene/DrawNode.h"
#include "scene/FontFNT.h"
#include "scene/FontFreeType.h"
#include "scene/LabelAtlas.h"
#include "scene/Scene.h"
#include "scene/SpriteFrameCache.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <utility>

namespace lark {

const char* const Director::EVENT_PROJECTION_CHANGED = "director_projection_changed";
const char* const Director::EVENT_AFTER_DRAW = "director_after_draw";
const char* const Director::EVENT_AFTER_VISIT = "director_after_visit";
const char* const Director::EVENT_AFTER_UPDATE = "director_after_update";

namespace {

std::atomic<Director*> g_director{nullptr};

std::recursive_mutex& creationMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

constexpr size_t kSceneStackRoom = 15;
constexpr double kPausedAnimationInterval = 0.25;
constexpr float kEyeDistanceDivisor = 1.1566f;

/// What shapes the director's frame besides its commands.
Renderer::FrameSurroundings surroundingsOf(const Director& director, const GLView* view) {
    Renderer::FrameSurroundings surroundings;
    surroundings.projection = director.getMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
    surroundings.winWidth = director.getWinSize().width;
    surroundings.winHeight = director.getWinSize().height;
    surroundings.contentScale = director.getContentScaleFactor();
    if (view) {
        const Size frame = view->getFrameSize();
        surroundings.frameWidth = frame.width;
        surroundings.frameHeight = frame.height;
        surroundings.view = view->getPresentationSignature();
        surroundings.awaited = view->needsPresentation();
    }
    return surroundings;
}

// The engine configuration's value for `key`, or `fallback` when the key is absent.
Value configurationValue(const char* key, const Value& fallback) {
    // A copy: the store may hand back the fallback itself.
    return Configuration::getInstance()->getValue(key, fallback);
}

} // namespace

Director* Director::getInstance() {
    Director* director = g_director.load(std::memory_order_acquire);
    if (director) {
        return director;
    }
    // Recursive: the director is recorded before its init runs, and init may
    // reach getInstance again (a log line, for instance).
    std::lock_guard<std::recursive_mutex> lock(creationMutex());
    director = g_director.load(std::memory_order_acquire);
    if (!director) {
        director = new (std::nothrow) DisplayLinkDirector();
        g_director.store(director, std::memory_order_release);
        if (director) {
            director->init();
        }
    }
    return director;
}

Director::Director() : _timeSource([](struct timeval* now) { return gettimeofday(now, nullptr) == 0; }) {}

bool Director::init() {
    Node::prepareArea();
    applyConfigurationDefaults();

    _runningScene = nullptr;
    _nextScene = nullptr;
    _scenesStack.reserve(kSceneStackRoom);
    _departedScenes.reserve(kSceneStackRoom);
    _accumDt = 0.0f;
    _frameRate = 0.0f;
    _totalFrames = 0;
    _fpsLabel = nullptr;
    _drawnBatchesLabel = nullptr;
    _drawnVerticesLabel = nullptr;
    _lastUpdate = new (std::nothrow) timeval{};
    _secondsPerFrame = 1.0f;
    _paused = false;
    _purgeDirectorInNextLoop = false;
    _winSizeInPoints = Size::ZERO;
    _openGLView = nullptr;
    _contentScaleFactor = 1.0f;

    _scheduler = new (std::nothrow) Scheduler();
    _actionManager = new (std::nothrow) ActionManager();
    if (_scheduler && _actionManager) {
        // Actions are stepped before every other per-frame update.
        _scheduler->scheduleUpdate(_actionManager, Scheduler::kPrioritySystem, false);
    }
    _eventDispatcher = new (std::nothrow) EventDispatcher();

    _eventAfterDraw = new (std::nothrow) EventCustom(EVENT_AFTER_DRAW);
    _eventAfterVisit = new (std::nothrow) EventCustom(EVENT_AFTER_VISIT);
    _eventAfterUpdate = new (std::nothrow) EventCustom(EVENT_AFTER_UPDATE);
    _eventProjectionChanged = new (std::nothrow) EventCustom(EVENT_PROJECTION_CHANGED);
    for (EventCustom* event :
         {_eventAfterDraw, _eventAfterVisit, _eventAfterUpdate, _eventProjectionChanged}) {
        if (event) {
            event->setUserData(this);
        }
    }

    createTextureCache();
    initMatrixStacks();
    _renderer = new (std::nothrow) Renderer();
    _console = new (std::nothrow) Console();
    setLogConsole(_console);
    return true;
}

void Director::applyConfigurationDefaults() {
    double fps = configurationValue("lark.fps", Value(60)).toDouble();
    _animationInterval = 1.0 / fps;
    _oldAnimationInterval = _animationInterval;

    _displayStats = configurationValue("lark.display_fps", Value(false)).toBool();

    std::string projection = configurationValue("lark.gl.projection", Value("3d")).toString();
    if (projection == "3d") {
        _projection = Projection::_3D;
    } else if (projection == "2d") {
        _projection = Projection::_2D;
    } else if (projection == "custom") {
        _projection = Projection::CUSTOM;
    }

    std::string pixelFormat =
        configurationValue("lark.texture.pixel_format_for_png", Value("rgba8888")).toString();
    if (pixelFormat == "rgba8888") {
        Texture2D::setDefaultPixelFormat(Texture2D::PixelFormat::RGBA8888);
    } else if (pixelFormat == "rgba4444") {
        Texture2D::setDefaultPixelFormat(Texture2D::PixelFormat::RGBA4444);
    } else if (pixelFormat == "rgba5551") {
        Texture2D::setDefaultPixelFormat(Texture2D::PixelFormat::RGBA5551);
    }

    Image::setPVRv2AlphaPremultiplied(
        configurationValue("lark.texture.pvrv2_has_alpha_premultiplied", Value(false)).toBool());
}

Director::~Director() {
    safeRelease(_fpsLabel);
    safeRelease(_drawnVerticesLabel);
    safeRelease(_drawnBatchesLabel);
    safeRelease(_runningScene);
    safeRelease(_scheduler);
    safeRelease(_actionManager);

    delete _eventAfterUpdate;
    delete _eventAfterDraw;
    delete _eventAfterVisit;
    delete _eventProjectionChanged;
    _eventAfterUpdate = _eventAfterDraw = _eventAfterVisit = _eventProjectionChanged = nullptr;

    delete _renderer;
    _renderer = nullptr;
    releaseLogConsole(_console);
    delete _console;
    _console = nullptr;
    safeRelease(_eventDispatcher);
    delete _lastUpdate;
    _lastUpdate = nullptr;
    Configuration::destroyInstance();

    Director* self = this;
    g_director.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);

    // Scenes left on the stack go last; they reach the machinery they
    // still need through their own references.
    _scenesStack.clear();
    _departedScenes.clear();
}

void Director::setTimeSource(TimeSource source) {
    _timeSource = std::move(source);
}

bool Director::readTime(struct timeval* now) const {
    return _timeSource && _timeSource(now);
}

void Director::setGLView(GLView* view) {
    if (!view || view == _openGLView) {
        return;
    }
    if (Configuration* configuration = Configuration::getInstance()) {
        configuration->readGpuCapabilities();
    }
    view->retain();
    safeRelease(_openGLView);
    _openGLView = view;
    _winSizeInPoints = view->getDesignResolutionSize();
    buildStatisticsLabels();
    applyGLDefaults();
    if (_renderer) {
        _renderer->prepareForGLView();
    }
    if (_eventDispatcher) {
        _eventDispatcher->setEnabled(true);
    }
}

void Director::end() {
    _purgeDirectorInNextLoop = true;
}

void Director::reset() {
    _scheduler->unscheduleAll();
    if (_eventDispatcher) {
        _eventDispatcher->removeAllListeners();
    }
    std::exception_ptr thrown;
    endScenes(thrown);

    stopAnimation();

    safeRelease(_fpsLabel);
    safeRelease(_drawnBatchesLabel);
    safeRelease(_drawnVerticesLabel);
    _statisticsLabelsDue = false;

    // The texture loader reads files through the file utilities and logs
    // through the director: it ends before anything it uses goes.
    if (_textureCache) {
        _textureCache->stopLoaderThread();
    }
    FontFNT::purgeConfigurationCache();
    FontFreeType::shutdownFreeType();
    releaseSharedDrawState();
    AnimationCache::destroyInstance();
    SpriteFrameCache::destroyInstance();
    GLProgramCache::destroyInstance();
    GLProgramStateCache::destroyInstance();
    FileUtils::destroyInstance();
    TaskPool::destroyInstance();
    GLStateCache::invalidate();

    destroyTextureCache();
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

void Director::endScenes(std::exception_ptr& thrown) {
    // The scenes leave the director before their calls: those may throw, or
    // ask for scenes again, which leave in turn.
    _nextScene = nullptr;
    Vector<Scene*> cleaned;
    if (Scene* leaving = std::exchange(_runningScene, nullptr)) {
        cleaned.pushBack(leaving);
        leaving->release();
        try {
            leaving->onExit();
            leaving->cleanup();
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    // The scenes it covered, and those that left the stack since the last
    // switch: a scene keeps whatever has actions on it alive until cleaned up.
    while (!_scenesStack.empty() || !_departedScenes.empty()) {
        Scene* scene = _scenesStack.empty() ? _departedScenes.back() : _scenesStack.back();
        const RetainGuard hold(scene);
        _scenesStack.eraseObject(scene, true);
        _departedScenes.eraseObject(scene, true);
        if (cleaned.contains(scene)) {
            continue;
        }
        cleaned.pushBack(scene);
        try {
            scene->cleanup();
        } catch (...) {
            if (!thrown) {
                thrown = std::current_exception();
            }
        }
    }
}

void Director::shutDown() {
    // A scene's call that throws during the reset ends nothing less.
    std::exception_ptr thrown;
    try {
        reset();
    } catch (...) {
        thrown = std::current_exception();
    }
    if (_openGLView) {
        // The view releases itself in end().
        _openGLView->end();
        _openGLView = nullptr;
    }
    release();
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

void Director::createTextureCache() {
    _textureCache = new (std::nothrow) TextureCache();
}

void Director::destroyTextureCache() {
    if (_textureCache) {
        _textureCache->stopLoaderThread();
        safeRelease(_textureCache);
    }
}

void Director::runWithScene(Scene* scene) {
    pushScene(scene);
    startAnimation();
}

void Director::pushScene(Scene* scene) {
    if (!scene) {
        return;
    }
    _scenesStack.pushBack(scene);
    _nextScene = scene;
}

void Director::replaceScene(Scene* scene) {
    if (!scene) {
        return;
    }
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    if (scene == _nextScene) {
        return;
    }
    // An earlier replacement still pending is abandoned. The new one is in
    // place before the abandoned scene is called: its calls may replace
    // scenes again or throw, and find the director as it stands.
    Scene* abandoned = _nextScene != _runningScene ? _nextScene : nullptr;
    const RetainGuard hold(abandoned);
    if (_scenesStack.empty()) {
        _scenesStack.pushBack(scene);
    } else {
        Scene* replaced = _scenesStack.back();
        if (replaced != abandoned) {
            // The next switch cleans it up, unless it is back on the stack by then.
            _departedScenes.pushBack(replaced);
        }
        _scenesStack.replace(_scenesStack.size() - 1, scene);
    }
    _nextScene = scene;
    if (abandoned) {
        if (abandoned->isRunning()) {
            abandoned->onExit();
        }
        // A scene also lower on the stack stays there with its timers and actions.
        if (!_scenesStack.contains(abandoned)) {
            _departedScenes.eraseObject(abandoned, true);
            abandoned->cleanup();
        }
    }
}

void Director::popScene() {
    if (_scenesStack.empty()) {
        return;
    }
    Scene* popped = _scenesStack.back();
    // Held until the next switch, which cleans it up unless it is back on
    // the stack by then, or until the end of the director.
    _departedScenes.pushBack(popped);
    _scenesStack.popBack();
    if (_scenesStack.empty()) {
        if (_nextScene == popped) {
            _nextScene = nullptr;
        }
        end();
    } else {
        _nextScene = _scenesStack.back();
    }
}

// Several changes may have been asked for since the last switch: the stack
// as it stands says what each scene gets. The leaving scene exits, and is
// cleaned up when it is no longer on the stack (one covered by a push keeps
// its timers and actions); then every other scene that left the stack since
// the last switch and did not come back is cleaned up; the top enters.
//
// The scenes' calls may push, pop or replace scenes, and may throw. The scene
// that comes is the one asked for last, read once those calls are over,
// returned or thrown: a throw cuts the leaving scene's calls short, as for a
// node whose exit throws, and the switch is still made before the first
// exception goes on, so that nothing of it is made again at the next frame.
// A throw from the coming scene's calls leaves it the running scene, entered.
// The leaving scene is let go of before the coming one enters.
void Director::switchToNextScene() {
    Scene* leaving = _runningScene;
    std::exception_ptr thrown;
    if (leaving) {
        // Its own calls decide its cleanup, whatever list it stands in.
        _departedScenes.eraseObject(leaving, true);
        try {
            // Held through its calls only: it goes before the next one enters.
            const RetainGuard hold(leaving);
            leaving->onExitTransitionStarted();
            leaving->onExit();
            if (!_scenesStack.contains(leaving)) {
                leaving->cleanup();
            }
        } catch (...) {
            thrown = std::current_exception();
        }
    }
    cleanUpDepartedScenes(leaving, thrown);
    takeNextScene(leaving);
    if (thrown) {
        std::rethrow_exception(thrown);
    }
}

void Director::cleanUpDepartedScenes(Scene* leaving, std::exception_ptr& thrown) {
    // A cleanup may pop or replace scenes in turn: the list is read afresh.
    while (!_departedScenes.empty()) {
        Scene* departed = _departedScenes.front();
        const RetainGuard hold(departed);
        _departedScenes.eraseObject(departed, true);
        if (departed == leaving || _scenesStack.contains(departed)) {
            continue;
        }
        try {
            departed->cleanup();
        } catch (...) {
            if (!thrown) {
                thrown = std::current_exception();
            }
        }
    }
}

void Director::takeNextScene(Scene* leaving) {
    if (_runningScene != leaving) {
        // A reset from the leaving scene's calls has ended everything.
        return;
    }
    Scene* entering = std::exchange(_nextScene, nullptr);
    if (entering) {
        entering->retain();
    }
    _runningScene = entering;
    if (leaving) {
        leaving->release();
    }
    if (!entering) {
        return;
    }
    const RetainGuard hold(entering);
    entering->onEnter();
    if (entering == _runningScene) {
        entering->onEnterTransitionFinished();
    }
}

void Director::pause() {
    if (_paused) {
        return;
    }
    _oldAnimationInterval = _animationInterval;
    setAnimationInterval(kPausedAnimationInterval);
    _paused = true;
}

void Director::resume() {
    if (!_paused) {
        return;
    }
    setAnimationInterval(_oldAnimationInterval);
    _paused = false;
    _deltaTime = 0.0f;
    _nextDeltaTimeZero = true;
}

void Director::computeDeltaTime() {
    struct timeval now;
    if (!readTime(&now)) {
        _deltaTime = 0.0f;
        return;
    }
    if (_nextDeltaTimeZero) {
        _deltaTime = 0.0f;
        _nextDeltaTimeZero = false;
    } else {
        _deltaTime = static_cast<float>(now.tv_sec - _lastUpdate->tv_sec) +
                     static_cast<float>(now.tv_usec - _lastUpdate->tv_usec) / 1000000.0f;
        // A clock that went backwards gives 0, never a negative step.
        if (!(_deltaTime > 0.0f)) {
            _deltaTime = 0.0f;
        }
    }
    *_lastUpdate = now;
}

void Director::drawFrame() {
    computeDeltaTime();
    if (_openGLView) {
        _openGLView->pollInputEvents();
    }
    if (!_paused) {
        _scheduler->update(_deltaTime);
        _eventDispatcher->dispatchEvent(_eventAfterUpdate);
    }
    if (_nextScene) {
        switchToNextScene();
    }
    _renderer->beginFrame();
    pushMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    // What a visit's change of the tree lets go of stays until the frame
    // ends: the pass may be inside it, and the queued commands may read it.
    const Node::DrawPass drawing;
    if (_runningScene) {
        _renderer->clearDrawStats();
        _runningScene->render(_renderer);
        if (_displayStats) {
            // The statistics show the frame's own counts: it is drawn now.
            _renderer->drawHeldPass();
        }
        _eventDispatcher->dispatchEvent(_eventAfterVisit);
    }
    if (_displayStats) {
        drawStatistics();
    }
    // A frame that would look like the one on screen is neither drawn nor
    // presented; the statistics keep the counts of the frame on screen.
    bool draw = _renderer->endFrame(surroundingsOf(*this, _openGLView));
    _eventDispatcher->dispatchEvent(_eventAfterDraw);
    if (!draw) {
        // A read-back asked for after the draw (of the frame on screen): the
        // frame, the same as that one, is drawn and presented after all.
        draw = _renderer->endUnchangedFrame(_openGLView && _openGLView->needsPresentation());
    }
    popMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
    ++_totalFrames;
    if (draw) {
        ++_drawnFrames;
        if (_openGLView) {
            _openGLView->swapBuffers();
        }
    }
    if (_displayStats) {
        measureFrameTime();
    }
}

Size Director::getWinSizeInPixels() const {
    return _winSizeInPoints * _contentScaleFactor;
}

Size Director::getVisibleSize() const {
    return _openGLView ? _openGLView->getVisibleSize() : Size::ZERO;
}

Vec2 Director::getVisibleOrigin() const {
    return _openGLView ? _openGLView->getVisibleOrigin() : Vec2::ZERO;
}

namespace {

// The statistics values outlive any one director.
float s_smoothedDeltaTime = 0.016f;
uint64_t s_prevBatches = 0;
uint64_t s_prevVertices = 0;
float s_smoothedSecondsPerFrame = 0.0f;

const char* const kStatisticsTextureKey = "/lk_fps_images";

} // namespace

void Director::buildStatisticsLabels() {
    if (!_displayStats) {
        _statisticsLabelsDue = true;
        return;
    }
    _statisticsLabelsDue = false;
    std::string fpsText = "00.0";
    std::string batchesText = "000";
    std::string verticesText = "00000";
    if (_fpsLabel && _drawnBatchesLabel && _drawnVerticesLabel) {
        fpsText = _fpsLabel->getString();
        batchesText = _drawnBatchesLabel->getString();
        verticesText = _drawnVerticesLabel->getString();
    }
    safeRelease(_fpsLabel);
    safeRelease(_drawnBatchesLabel);
    safeRelease(_drawnVerticesLabel);
    if (!_textureCache) {
        return;
    }
    _textureCache->removeTexture(kStatisticsTextureKey);
    FileUtils::getInstance()->purgeCachedEntries();

    const PixelFormat savedFormat = Texture2D::getDefaultPixelFormat();
    Texture2D::setDefaultPixelFormat(PixelFormat::RGBA4444);
    auto* image = new (std::nothrow) Image();
    if (image && image->initFromEncodedData(fpsDigitsImage, fpsDigitsImageLength())) {
        Texture2D* texture = _textureCache->addTextureFromImage(image, kStatisticsTextureKey);
        auto makeLabel = [&](const std::string& text) -> LabelAtlas* {
            LabelAtlas* label = LabelAtlas::create();
            if (!label) {
                return nullptr;
            }
            label->retain();
            label->setUseTexturePixelSize(true);
            label->initWithString(text, texture, 12, 32, '.');
            label->setScale(1.0f / _contentScaleFactor);
            return label;
        };
        if (texture) {
            _fpsLabel = makeLabel(fpsText);
            _drawnBatchesLabel = makeLabel(batchesText);
            _drawnVerticesLabel = makeLabel(verticesText);
            const int m = int(22 / _contentScaleFactor);
            const Vec2 origin = getVisibleOrigin();
            if (_drawnVerticesLabel) {
                _drawnVerticesLabel->setPosition(Vec2(0, float(2 * m)) + origin);
            }
            if (_drawnBatchesLabel) {
                _drawnBatchesLabel->setPosition(Vec2(0, float(m)) + origin);
            }
            if (_fpsLabel) {
                _fpsLabel->setPosition(origin);
            }
        }
    } else {
        log("Director: the statistics font could not be decoded");
    }
    if (image) {
        image->release();
    }
    Texture2D::setDefaultPixelFormat(savedFormat);
}

void Director::drawStatistics() {
    _accumDt += _deltaTime;
    if (_displayStats && _statisticsLabelsDue) {
        buildStatisticsLabels();
    }
    if (!_displayStats || !_fpsLabel || !_drawnBatchesLabel || !_drawnVerticesLabel) {
        return;
    }
    s_smoothedDeltaTime = _deltaTime * 0.1f + s_smoothedDeltaTime * 0.9f;
    _frameRate = 1.0f / s_smoothedDeltaTime;

    char buffer[32];
    if (_accumDt > 0.1f) {
        std::snprintf(buffer, sizeof(buffer), "%.1f / %.3f", _frameRate, _secondsPerFrame);
        _fpsLabel->setString(buffer);
        _accumDt = 0.0f;
    }
    const uint64_t batches = _renderer->getDrawnBatches();
    const uint64_t vertices = _renderer->getDrawnVertices();
    if (batches != s_prevBatches) {
        std::snprintf(buffer, sizeof(buffer), "GL calls:%6lu", static_cast<unsigned long>(batches));
        _drawnBatchesLabel->setString(buffer);
        s_prevBatches = batches;
    }
    if (vertices != s_prevVertices) {
        std::snprintf(buffer, sizeof(buffer), "GL verts:%6lu", static_cast<unsigned long>(vertices));
        _drawnVerticesLabel->setString(buffer);
        s_prevVertices = vertices;
    }
    _drawnVerticesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _drawnBatchesLabel->visit(_renderer, Mat4::IDENTITY, 0);
    _fpsLabel->visit(_renderer, Mat4::IDENTITY, 0);
}

void Director::measureFrameTime() {
    struct timeval now;
    if (!readTime(&now)) {
        return;
    }
    _secondsPerFrame = static_cast<float>(now.tv_sec - _lastUpdate->tv_sec) +
                       static_cast<float>(now.tv_usec - _lastUpdate->tv_usec) / 1000000.0f;
    _secondsPerFrame = _secondsPerFrame * 0.1f + s_smoothedSecondsPerFrame * 0.9f;
    s_smoothedSecondsPerFrame = _secondsPerFrame;
}

// Matrix stacks.

namespace {
std::deque<Mat4>* stackFor(MatrixStackKind kind, std::deque<Mat4>& modelView, std::deque<Mat4>& projection,
                           std::deque<Mat4>& texture) {
    switch (kind) {
    case MatrixStackKind::MATRIX_STACK_MODELVIEW:
        return &modelView;
    case MatrixStackKind::MATRIX_STACK_PROJECTION:
        return &projection;
    case MatrixStackKind::MATRIX_STACK_TEXTURE:
        return &texture;
    }
    return nullptr;
}
} // namespace

void Director::initMatrixStacks() {
    for (std::deque<Mat4>* stack : {&_modelViewMatrixStack, &_projectionMatrixStack, &_textureMatrixStack}) {
        stack->clear();
        stack->push_back(Mat4::IDENTITY);
    }
    _modelViewTop = &_modelViewMatrixStack.back();
    _modelViewPushedTops.clear();
}

void Director::resetMatrixStack() {
    initMatrixStacks();
}

void Director::pushMatrix(MatrixStackKind kind) {
    if (kind == MatrixStackKind::MATRIX_STACK_MODELVIEW) {
        _modelViewPushedTops.push_back(_modelViewTop);
        _modelViewMatrixStack.push_back(*_modelViewTop);
        _modelViewTop = &_modelViewMatrixStack.back();
    } else if (auto* stack =
                   stackFor(kind, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack)) {
        stack->push_back(stack->back());
    }
}

void Director::popMatrix(MatrixStackKind kind) {
    // An unbalanced pop leaves the bottom matrix in place.
    if (kind == MatrixStackKind::MATRIX_STACK_MODELVIEW) {
        if (!_modelViewPushedTops.empty()) {
            _modelViewMatrixStack.pop_back();
            _modelViewTop = _modelViewPushedTops.back();
            _modelViewPushedTops.pop_back();
        }
        return;
    }
    auto* stack = stackFor(kind, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack);
    if (stack && stack->size() > 1) {
        stack->pop_back();
    }
}

void Director::loadIdentityMatrix(MatrixStackKind kind) {
    loadMatrix(kind, Mat4::IDENTITY);
}

void Director::loadMatrix(MatrixStackKind kind, const Mat4& mat) {
    if (kind == MatrixStackKind::MATRIX_STACK_MODELVIEW) {
        if (_modelViewTop == &_modelViewMatrixStack.back()) {
            _modelViewMatrixStack.back() = mat;
        } else {
            // The top is lent: this level takes a copy of its own, dropped
            // when the lender returns it.
            _modelViewMatrixStack.push_back(mat);
            _modelViewTop = &_modelViewMatrixStack.back();
        }
    } else if (auto* stack =
                   stackFor(kind, _modelViewMatrixStack, _projectionMatrixStack, _textureMatrixStack)) {
        stack->back() = mat;
    }
}

const Mat4& Director::getMatrix(MatrixStackKind kind) const {
    switch (kind) {
    case MatrixStackKind::MATRIX_STACK_PROJECTION:
        return _projectionMatrixStack.back();
    case MatrixStackKind::MATRIX_STACK_TEXTURE:
        return _textureMatrixStack.back();
    default:
        return *_modelViewTop;
    }
}

// Projection.

float Director::getEyeDistance() const {
    return _winSizeInPoints.height / kEyeDistanceDivisor;
}

void Director::setProjection(Projection projection) {
    const Size size = _winSizeInPoints;
    if (_openGLView) {
        _openGLView->setViewPortInPoints(0, 0, size.width, size.height);
    }
    switch (projection) {
    case Projection::_3D: {
        float zeye = getEyeDistance();
        loadIdentityMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
        Mat4 perspective;
        Mat4::createPerspective(60, size.width / size.height, 10, zeye + size.height / 2, &perspective);
        _projectionMatrixStack.back().multiply(perspective);
        Mat4 lookAt;
        Mat4::createLookAt(Vec3(size.width / 2, size.height / 2, zeye),
                           Vec3(size.width / 2, size.height / 2, 0), Vec3(0, 1, 0), &lookAt);
        _projectionMatrixStack.back().multiply(lookAt);
        loadIdentityMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
        break;
    }
    case Projection::_2D: {
        loadIdentityMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION);
        Mat4 orthographic;
        Mat4::createOrthographicOffCenter(0, size.width, 0, size.height, -1024, 1024, &orthographic);
        _projectionMatrixStack.back().multiply(orthographic);
        loadIdentityMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW);
        break;
    }
    default:
        // A custom projection leaves the matrices to whoever asked for it.
        break;
    }
    _projection = projection;
    GLStateCache::markProjectionChanged();
    _eventDispatcher->dispatchEvent(_eventProjectionChanged);
}

void Director::applyGLDefaults() {
    GLStateCache::setBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    _renderer->setDepthTest(false);
    setProjection(_projection);
}

Vec2 Director::viewPointToGL(const Vec2& point) const {
    if (!_openGLView) {
        return point;
    }
    Mat4 transform;
    Mat4::multiply(getMatrix(MatrixStackKind::MATRIX_STACK_PROJECTION),
                   getMatrix(MatrixStackKind::MATRIX_STACK_MODELVIEW), &transform);
    Mat4 inverse = transform.getInversed();
    float zClip = transform.m[14] / transform.m[15];
    Size glSize = _openGLView->getDesignResolutionSize();
    Vec4 clipCoord(2.0f * point.x / glSize.width - 1.0f, 1.0f - 2.0f * point.y / glSize.height, zClip, 1);
    Vec4 glCoord;
    inverse.transformVector(clipCoord, &glCoord);
    return Vec2(glCoord.x / glCoord.w, glCoord.y / glCoord.w);
}

} // namespace lark
