/*
 * Reduces one span's frame times to summary figures, takes field-by-field medians of summaries
 * across rounds, and writes and reads a summary as one line of nine space-separated fields. parse
 * reads the fields that line writes, in the same order.
 */
#include "FrameSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Works on a sorted copy. An even count averages the two middle values, so {4, 1, 3, 2} gives 2.5.
// An empty list gives 0.
double medianOf(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Nearest rank: the smallest time that at least 95 % of the frames do not exceed.
double percentile95(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // For 20 frames, the rank is 19 and the result is the 19th smallest. For a single frame, the
    // rank is ceil(0.95) = 1.
    const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(values.size())));
    return values[std::max<size_t>(rank, 1) - 1];
}

} // namespace

FrameSummary FrameSummary::of(const std::vector<double>& frameMs, double cpuMs, int64_t paints) {
    FrameSummary summary;
    summary.frames = static_cast<int>(frameMs.size());
    // With no frames, only frames is set, to 0, and the other fields keep their defaults.
    if (frameMs.empty()) {
        return summary;
    }
    summary.firstMs = frameMs.front();
    summary.medianMs = ::medianOf(frameMs);
    summary.p95Ms = percentile95(frameMs);
    summary.worstMs = *std::max_element(frameMs.begin(), frameMs.end());
    summary.overRefresh = static_cast<int>(
        std::count_if(frameMs.begin(), frameMs.end(), [](double ms) { return ms > kRefreshMs; }));
    summary.cpuMsPerFrame = cpuMs / static_cast<double>(frameMs.size());
    // A negative paints value means they were not counted, and it stays -1.
    summary.paintsPerFrame =
        paints < 0 ? -1 : static_cast<double>(paints) / static_cast<double>(frameMs.size());
    return summary;
}

// Each field's median is taken on its own, so the result can mix figures from different runs.
// Integer medians are rounded, so 10 and 11 give 10.5 and then 11. An empty list gives settled
// true and zeros elsewhere.
FrameSummary FrameSummary::medianOf(const std::vector<FrameSummary>& runs) {
    FrameSummary result;
    const auto median = [&runs](auto field) {
        std::vector<double> values;
        for (const FrameSummary& run : runs) {
            values.push_back(static_cast<double>(run.*field));
        }
        return ::medianOf(values);
    };
    result.frames = static_cast<int>(std::lround(median(&FrameSummary::frames)));
    result.firstMs = median(&FrameSummary::firstMs);
    result.medianMs = median(&FrameSummary::medianMs);
    result.p95Ms = median(&FrameSummary::p95Ms);
    result.worstMs = median(&FrameSummary::worstMs);
    result.overRefresh = static_cast<int>(std::lround(median(&FrameSummary::overRefresh)));
    result.cpuMsPerFrame = median(&FrameSummary::cpuMsPerFrame);
    const bool counted = std::all_of(runs.begin(), runs.end(),
                                     [](const FrameSummary& run) { return run.paintsPerFrame >= 0; });
    result.paintsPerFrame = counted && !runs.empty() ? median(&FrameSummary::paintsPerFrame) : -1;
    result.settled =
        std::all_of(runs.begin(), runs.end(), [](const FrameSummary& run) { return run.settled; });
    return result;
}

std::string FrameSummary::line() const {
    char text[256];
    std::snprintf(text, sizeof text, "%d %.3f %.3f %.3f %.3f %d %.4f %.4f %d", frames, firstMs, medianMs,
                  p95Ms, worstMs, overRefresh, cpuMsPerFrame, paintsPerFrame, settled ? 1 : 0);
    return text;
}

// On a failed read, *this is left unchanged. Text after the ninth field is ignored.
bool FrameSummary::parse(const std::string& text) {
    FrameSummary read;
    int settledFlag = 0;
    if (std::sscanf(text.c_str(), "%d %lf %lf %lf %lf %d %lf %lf %d", &read.frames, &read.firstMs,
                    &read.medianMs, &read.p95Ms, &read.worstMs, &read.overRefresh, &read.cpuMsPerFrame,
                    &read.paintsPerFrame, &settledFlag) != 9) {
        return false;
    }
    read.settled = settledFlag != 0;
    *this = read;
    return true;
}
