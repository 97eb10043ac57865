#pragma once

#include "platform/Application.h"

/// The engine-side application. Exactly one exists, a static object made
/// before the platform's application loop starts (the process entry holds
/// it); its launch configures the sharing networks, the search paths, the
/// design resolution and the frame rate, and runs the intro.
class AppDelegate : public lark::Application {
public:
    static constexpr float kDesignWidth = 640;
    static constexpr float kDesignHeight = 1136;

    AppDelegate() = default;
    ~AppDelegate() override = default;

    bool applicationDidFinishLaunching() override;
    /// Stops the frames.
    void applicationDidEnterBackground() override;
    /// Starts the frames again.
    void applicationWillEnterForeground() override;
    /// Red, green, blue, alpha 8 bits each, depth 24, stencil 8.
    void initGLContextAttrs() override;

    /// The sharing account's registration and one connection per network,
    /// with the keys of the settings (ShareKeys).
    static void configureSharePlatforms();
    /// Appends the writable folder, its "Layer" folder and the bundle's
    /// "Layer" folder to the search paths, after the bundle's top folder.
    static void addSearchPaths();
    /// Removes what whole-file writes cut short by the end of the process
    /// left behind (their temporary files: copies of the settings, pictures)
    /// in the folders the application writes into: the writable folder and
    /// the share outbox. The launch does it first, before any write starts.
    static void removeWriteLeftovers();
    /// Starts decoding the intro's first slide on a thread of its own, so
    /// that the picture is ready when the first frame is drawn. The launch
    /// controller calls it before it makes the window and its GL context;
    /// a second call finds the decode started and does nothing.
    static void decodeFirstSlideAhead();
};
