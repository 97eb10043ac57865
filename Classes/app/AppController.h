#pragma once

#include "app/RootViewController.h"
#include "app/RunOptions.h"

#include "platform/LKApplicationDelegate.h"

#include <memory>
#include <string>

namespace lark {
class LKEAGLView;
}

/// The platform's application delegate: at launch it hands the networks'
/// clients to the sharing component, makes the window with the engine's GL
/// view and its view controller, gives the view to the director and runs the
/// application; it forwards background and foreground to the application
/// and returning addresses to the sharing component.
class AppController : public lark::LKApplicationDelegate {
public:
    static constexpr const char* kWindowTitle = "Vallorin";

    explicit AppController(RunOptions options = RunOptions());
    ~AppController() override;
    AppController(const AppController&) = delete;
    AppController& operator=(const AppController&) = delete;

    /// The launch; false only when the GL view cannot be made.
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    /// A returning address: the sharing component's answer.
    bool handleOpenURL(const std::string& url);
    bool openURL(const std::string& url, const std::string& sourceApplication, const std::string& annotation);

    /// The window: on the desktop the GL view owns it. Null before the launch.
    lark::LKEAGLView* getWindow() const { return _window; }
    RootViewController* viewController() const { return _viewController.get(); }
    /// Whether the screenshot the options ask for was tried and could not be
    /// written (the process then ends with status 1).
    bool screenshotFailed() const { return *_screenshotFailed; }

private:
    RunOptions _options;
    // Shared with the frame watch, which may outlive the controller.
    std::shared_ptr<bool> _screenshotFailed = std::make_shared<bool>(false);
    lark::LKEAGLView* _window = nullptr;
    std::unique_ptr<RootViewController> _viewController;
};
