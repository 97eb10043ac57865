/*
 * Launches the desktop application. It registers the share clients, starts the first slide's
 * decode and sets the GL context attributes. It then makes the engine view that serves as the
 * window, gives it to a view controller and the director, arranges libVLC's load, runs the
 * application and starts the run options' frame watch. Background, foreground and returning
 * addresses are handed on to the application and the sharing component.
 */
#include "app/AppController.h"

#include "app/AppDelegate.h"

#include "share/ShareComponent.h"

#include "core/Director.h"
#include "core/Log.h"
#include "core/Rect.h"
#include "platform/Application.h"
#include "platform/GLViewImpl.h"
#include "platform/LKEAGLView.h"
#include "platform/LKPlatformApplication.h"
#include "platform/LKScreen.h"

AppController::AppController(RunOptions options) : _options(std::move(options)) {}

AppController::~AppController() {
    // _window holds the reference taken at launch.
    if (_window) {
        _window->release();
    }
}

bool AppController::applicationDidFinishLaunching() {
    ShareComponent* share = ShareComponent::getInstance();
    share->importClient("WeChat");
    share->importClient("Tencent Weibo");
    share->importClient("QQ");

    lark::Application* application = lark::Application::getInstance();
    if (!application) {
        lark::log("AppController: there is no application to launch");
        return false;
    }
    // The intro's first slide decodes while the window and its context are made.
    AppDelegate::decodeFirstSlideAhead();
    // The application sets the context attributes before they are converted for the view, which
    // reads them when it is made.
    application->initGLContextAttrs();
    lark::GLViewImpl::convertContextAttributes();

    // The window takes the application frame; the view fills the window.
    const lark::Rect frame = lark::LKScreen::mainScreen()->getApplicationFrame();
    const lark::Rect bounds(0, 0, frame.size.width, frame.size.height);
    lark::LKEAGLView* view = lark::LKEAGLView::viewWithFrame(bounds, lark::GLViewImpl::pixelFormat,
                                                             lark::GLViewImpl::depthFormat, false, false, 0);
    if (!view) {
        return false;
    }
    // Retained before the old window is released, so a repeated launch leaves exactly one
    // reference to the view in _window.
    view->retain();
    if (_window) {
        _window->release();
    }
    _window = view;
    view->setTitle(kWindowTitle);

    _viewController = std::make_unique<RootViewController>();
    _viewController->setWantsFullScreenLayout(false);
    _viewController->setView(view);
    // There is no status bar to show or hide on the desktop (its height is a setting).
    view->makeKeyAndVisible();

    lark::Director::getInstance()->setGLView(lark::GLViewImpl::createWithEAGLView(view));
    // The video screens find libVLC loaded: it loads once the intro shows.
    lark::LKPlatformApplication::sharedApplication()->loadVideoLibraryAfterFirstFrame();
    application->run();
    // The callback holds its own pointer to the flag, so it can still write it after the
    // controller is gone: a saved screenshot sets it false, a failed one true.
    _options.watchFrames([failed = _screenshotFailed](bool saved) { *failed = !saved; });
    return true;
}

void AppController::applicationDidEnterBackground() {
    if (lark::Application* application = lark::Application::getInstance()) {
        application->applicationDidEnterBackground();
    }
}

void AppController::applicationWillEnterForeground() {
    if (lark::Application* application = lark::Application::getInstance()) {
        application->applicationWillEnterForeground();
    }
}

bool AppController::handleOpenURL(const std::string& url) {
    // A plain address has no source application or annotation, so both go as empty texts.
    return ShareComponent::getInstance()->handleOpenURL(url, "", "");
}

bool AppController::openURL(const std::string& url, const std::string& sourceApplication,
                            const std::string& annotation) {
    return ShareComponent::getInstance()->handleOpenURL(url, sourceApplication, annotation);
}
