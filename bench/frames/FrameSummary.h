#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// The figures of one run of frames: how many were presented, the first,
/// the median, the 95th percentile and the worst frame time, how many took
/// longer than a 60 Hz refresh, the main thread's processor time per frame
/// and the overlays' paints per frame. It travels between the bench's
/// processes as one line of text.
struct FrameSummary {
    /// One refresh of a 60 Hz display, in milliseconds.
    static constexpr double kRefreshMs = 1000.0 / 60.0;

    int frames = 0;
    double firstMs = 0;
    double medianMs = 0;
    double p95Ms = 0;
    double worstMs = 0;
    /// Frames that took longer than kRefreshMs.
    int overRefresh = 0;
    double cpuMsPerFrame = 0;
    /// Negative where the code measured counts no paints.
    double paintsPerFrame = -1;
    /// Whether the run ended as it should (a screen settled), not at its limit.
    bool settled = true;

    /// The figures of frames of these times (in order), with the main
    /// thread's processor time over them and the paints counted (negative:
    /// none counted).
    static FrameSummary of(const std::vector<double>& frameMs, double cpuMs, int64_t paints);
    /// Each figure the median of the runs' (a run that did not settle makes
    /// the result unsettled).
    static FrameSummary medianOf(const std::vector<FrameSummary>& runs);

    /// "frames first median p95 worst over cpu paints settled".
    std::string line() const;
    /// Reads what line() wrote; false when the text is not such a line.
    bool parse(const std::string& text);
};
