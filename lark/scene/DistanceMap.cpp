/*
 * Builds signed distance maps from 8-bit coverage. make pads the coverage into a double image,
 * runs distances on it and on its complement, and packs the difference into bytes. distances takes
 * a normalised gradient at each gray pixel, then Transform seeds every pixel from its own gray
 * level and sweeps the image again and again, carrying for each pixel the offset to its nearest
 * edge pixel, until a whole round changes nothing.
 */
#include "scene/DistanceMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lark {

namespace {

// kFar marks a pixel no edge has reached; a candidate must improve by more than kEpsilon, so the
// sweeps stop once only tiny gains remain.
constexpr double kFar = 1000000.0;
constexpr double kEpsilon = 0.001;

// Gradients where the image is gray (0 < value < 1), away from the border.
void computeGradient(const std::vector<double>& img, long w, long h, std::vector<double>& gx,
                     std::vector<double>& gy) {
    // A Sobel-style 3x3 kernel weighted by the square root of two; border pixels and pixels at
    // exactly 0 or 1 keep a zero gradient.
    const double s = 1.4142136;
    for (long y = 1; y < h - 1; ++y) {
        for (long x = 1; x < w - 1; ++x) {
            const long k = y * w + x;
            if (img[k] > 0.0 && img[k] < 1.0) {
                gx[k] = -img[k - w - 1] - s * img[k - 1] - img[k + w - 1] + img[k - w + 1] + s * img[k + 1] +
                        img[k + w + 1];
                gy[k] = -img[k - w - 1] - s * img[k - w] - img[k + w - 1] + img[k - w + 1] + s * img[k + w] +
                        img[k + w + 1];
                const double length = gx[k] * gx[k] + gy[k] * gy[k];
                if (length > 0.0) {
                    const double root = std::sqrt(length);
                    gx[k] /= root;
                    gy[k] /= root;
                }
            }
        }
    }
}

// Distance from a pixel's centre to the edge through it, from the gradient
// and the gray level a.
double edgeDistance(double gx, double gy, double a) {
    // An axis-aligned or zero gradient treats the edge as a straight line across the pixel: a =
    // 0.25 gives 0.25, a = 0.75 gives -0.25.
    if (gx == 0.0 || gy == 0.0) {
        return 0.5 - a;
    }
    const double length = std::sqrt(gx * gx + gy * gy);
    gx = std::fabs(gx / length);
    gy = std::fabs(gy / length);
    // Folded into the first octant (gx >= gy >= 0), the edge either cuts a corner, crosses the
    // pixel, or leaves a corner uncovered; a1 ends the first case.
    if (gx < gy) {
        std::swap(gx, gy);
    }
    // For a diagonal gradient gx = gy ≈ 0.707, a1 = 0.5, and a = 0.25 gives 0.707 - 0.5 ≈ 0.207.
    const double a1 = 0.5 * gy / gx;
    if (a < a1) {
        return 0.5 * (gx + gy) - std::sqrt(2.0 * gx * gy * a);
    }
    if (a < 1.0 - a1) {
        return (0.5 - a) * gx;
    }
    return -0.5 * (gx + gy) + std::sqrt(2.0 * gx * gy * (1.0 - a));
}

// Holds references to the image and gradients, which must outlive it; _distx and _disty store each
// pixel's offset from its nearest edge pixel.
class Transform {
public:
    Transform(const std::vector<double>& img, const std::vector<double>& gx, const std::vector<double>& gy,
              long w, long h)
        : _img(img), _gx(gx), _gy(gy), _w(w), _h(h), _dist(img.size()), _distx(img.size(), 0),
          _disty(img.size(), 0) {}

    std::vector<double> run() {
        for (size_t i = 0; i < _img.size(); ++i) {
            // Empty pixels start unreached, full ones on the shape.
            if (_img[i] <= 0.0) {
                _dist[i] = kFar;
            } else if (_img[i] < 1.0) {
                _dist[i] = edgeDistance(_gx[i], _gy[i], _img[i]);
            } else {
                _dist[i] = 0.0;
            }
        }
        // Each round is a downward then an upward raster sweep; each row first takes already-swept
        // rows, then a reverse pass takes the neighbour beside it.
        bool changed = true;
        while (changed) {
            changed = false;
            const long w = _w;
            // Top to bottom.
            for (long y = 1; y < _h; ++y) {
                long i = y * w;
                if (_dist[i] > 0) {
                    changed |= tryCandidate(i, i - w, 0, 1);
                    changed |= tryCandidate(i, i - w + 1, -1, 1);
                }
                for (long x = 1; x < w - 1; ++x) {
                    i = y * w + x;
                    if (_dist[i] > 0) {
                        changed |= tryCandidate(i, i - 1, 1, 0);
                        changed |= tryCandidate(i, i - w - 1, 1, 1);
                        changed |= tryCandidate(i, i - w, 0, 1);
                        changed |= tryCandidate(i, i - w + 1, -1, 1);
                    }
                }
                i = y * w + w - 1;
                if (_dist[i] > 0) {
                    changed |= tryCandidate(i, i - 1, 1, 0);
                    changed |= tryCandidate(i, i - w - 1, 1, 1);
                    changed |= tryCandidate(i, i - w, 0, 1);
                }
                for (long x = w - 2; x >= 0; --x) {
                    i = y * w + x;
                    if (_dist[i] > 0) {
                        changed |= tryCandidate(i, i + 1, -1, 0);
                    }
                }
            }
            // Bottom to top.
            for (long y = _h - 2; y >= 0; --y) {
                long i = y * w + w - 1;
                if (_dist[i] > 0) {
                    changed |= tryCandidate(i, i + w, 0, -1);
                    changed |= tryCandidate(i, i + w - 1, 1, -1);
                }
                for (long x = w - 2; x > 0; --x) {
                    i = y * w + x;
                    if (_dist[i] > 0) {
                        changed |= tryCandidate(i, i + 1, -1, 0);
                        changed |= tryCandidate(i, i + w + 1, -1, -1);
                        changed |= tryCandidate(i, i + w, 0, -1);
                        changed |= tryCandidate(i, i + w - 1, 1, -1);
                    }
                }
                i = y * w;
                if (_dist[i] > 0) {
                    changed |= tryCandidate(i, i + 1, -1, 0);
                    changed |= tryCandidate(i, i + w + 1, -1, -1);
                    changed |= tryCandidate(i, i + w, 0, -1);
                }
                for (long x = 1; x < w; ++x) {
                    i = y * w + x;
                    if (_dist[i] > 0) {
                        changed |= tryCandidate(i, i - 1, 1, 0);
                    }
                }
            }
        }
        return std::move(_dist);
    }

private:
    // Pixel i seen through neighbour c, whose nearest edge is (dx, dy) further.
    bool tryCandidate(long i, long c, int dx, int dy) {
        const int32_t cx = _distx[c];
        const int32_t cy = _disty[c];
        const int32_t nx = cx + dx;
        const int32_t ny = cy + dy;
        const double candidate = distanceThrough(c, cx, cy, nx, ny);
        // Only an improvement beyond kEpsilon is taken; the pixel then inherits the neighbour's
        // edge pixel, with the offset stepped by (dx, dy).
        if (candidate < _dist[i] - kEpsilon) {
            _distx[i] = nx;
            _disty[i] = ny;
            _dist[i] = candidate;
            return true;
        }
        return false;
    }

    double distanceThrough(long c, int32_t xc, int32_t yc, int32_t xi, int32_t yi) const {
        // The edge pixel lies at c less c's offset; an index outside the image or an empty edge
        // pixel yields kFar.
        const long edge = c - xc - long(yc) * _w;
        if (edge < 0 || edge >= long(_img.size())) {
            return kFar;
        }
        const double a = std::min(1.0, std::max(0.0, _img[edge]));
        if (a == 0.0) {
            return kFar;
        }
        // Distance is the offset length plus the sub-pixel edge distance along the offset's
        // direction; at offset zero the edge pixel's own gradient is used.
        const double d = std::sqrt(double(xi) * xi + double(yi) * yi);
        if (d == 0.0) {
            return edgeDistance(_gx[edge], _gy[edge], a);
        }
        return d + edgeDistance(xi, yi, a);
    }

    const std::vector<double>& _img;
    const std::vector<double>& _gx;
    const std::vector<double>& _gy;
    long _w;
    long _h;
    std::vector<double> _dist;
    std::vector<int32_t> _distx;
    std::vector<int32_t> _disty;
};

std::vector<double> distances(const std::vector<double>& img, long w, long h) {
    std::vector<double> gx(img.size(), 0.0);
    std::vector<double> gy(img.size(), 0.0);
    computeGradient(img, w, h, gx, gy);
    std::vector<double> result = Transform(img, gx, gy, w, h).run();
    // Negative seeds from mostly covered pixels clamp to zero: a = 0.8 with an axis gradient gives
    // -0.3, stored as 0.
    for (double& d : result) {
        d = std::max(d, 0.0);
    }
    return result;
}

} // namespace

std::vector<unsigned char> DistanceMap::make(const unsigned char* coverage, long width, long height,
                                             int spread) {
    if (!coverage || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || spread < 0) {
        return {};
    }
    // Coverage row y lands on padded row y, spread columns in, so all 2*spread added rows lie
    // below: width 10, height 12, spread 3 gives 16 by 18.
    const long w = width + 2 * spread;
    const long h = height + 2 * spread;
    std::vector<double> img(size_t(w * h), 0.0);
    for (long y = 0; y < height; ++y) {
        for (long x = 0; x < width; ++x) {
            img[size_t(y * w + x + spread)] = coverage[y * width + x] / 255.0;
        }
    }
    const std::vector<double> outside = distances(img, w, h);
    // Complementing the coverage makes distances measure from the background, giving each pixel's
    // distance inside the shape.
    for (double& value : img) {
        value = 1.0 - value;
    }
    const std::vector<double> inside = distances(img, w, h);

    std::vector<unsigned char> map(img.size());
    for (size_t i = 0; i < map.size(); ++i) {
        // Outside pixels have inside = 0 and inside pixels outside = 0: 2 outside gives 96, 3
        // inside gives 176, 8 or more outside gives 0.
        const double value = 128.0 - 16.0 * (outside[i] - inside[i]);
        map[i] = static_cast<unsigned char>(std::min(255.0, std::max(0.0, value)));
    }
    return map;
}

} // namespace lark
