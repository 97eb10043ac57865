#pragma once

/// The application's small state, shared by its screens: the definition the
/// user chose for this launch and whether a video screen is on stage. Made on
/// first use and kept for the life of the process. Main thread only.
class XMain {
public:
    /// No choice yet; the video screen plays it like low definition.
    static constexpr int kQualityNone = 0;
    static constexpr int kQualityHigh = 1;
    static constexpr int kQualityLow = 2;

    static XMain* getInstance();

    void setQuality(bool high) { _quality = high ? kQualityHigh : kQualityLow; }
    int getQuality() const { return _quality; }
    void setInVideo(bool inVideo) { _inVideo = inVideo; }
    bool isInVideo() const { return _inVideo; }
    /// Back to a launch's start: no definition chosen, no video screen on stage.
    void reset() { *this = XMain(); }

    /// The platform's status bar in design units: its height in pixels times
    /// the director's window height over the GL view's frame height (0
    /// without a GL view).
    float getStatusBarHeight() const;
    /// Adds the amount to the day's network counter of the settings file.
    void addNetworkValue(float amount);

private:
    XMain() = default;

    int _quality = kQualityNone;
    bool _inVideo = false;
};
