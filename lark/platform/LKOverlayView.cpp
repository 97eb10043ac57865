/*
 * Keeps an overlay's RGBA picture, its paint marks and its GL texture. Marks gather in _marks
 * through addArea. paintIfNeeded swaps them into _passAreas, and paintNextArea hands each area to
 * the paint handler, splitting it where it crosses the texture's edge, and records the painted
 * part in texture pixels in _changedAreas. The picture lies in _pixels as a ring whose top left is
 * (_originX, _originY), so scrollContent only moves that origin and marks what comes into view.
 * prepareTexture then uploads the whole picture or just the changed parts, and every visible
 * change raises _revision.
 */
#include "platform/LKOverlayView.h"

#include "core/Log.h"
#include "core/RetainGuard.h"
#include "core/ScopeExit.h"
#include "rendering/GLStateCache.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace lark {

namespace {

// The largest side that setPixels and setPictureSize accept.
constexpr int kMaxSide = 16384;
/// The most separate areas kept in a list; past it they become one.
constexpr size_t kMostAreas = 8;

using Area = LKOverlayView::PaintArea;

// Uses 64 bits, so the product of two int sides cannot overflow.
int64_t pixelsOf(const Area& area) {
    return int64_t(area.width) * int64_t(area.height);
}

/// The part of `area` inside a picture of width × height; empty (0 × 0) when none.
Area clipped(const Area& area, int width, int height) {
    // Example: {-10, 5, 30, 20} in a 100 × 100 picture gives left 0, top 5, right 20 and bottom
    // 25, so {0, 5, 20, 20}. A negative width or height counts as 0 and gives an empty area.
    const int64_t left = std::max<int64_t>(0, area.x);
    const int64_t top = std::max<int64_t>(0, area.y);
    const int64_t right = std::min<int64_t>(width, int64_t(area.x) + std::max(0, area.width));
    const int64_t bottom = std::min<int64_t>(height, int64_t(area.y) + std::max(0, area.height));
    if (right <= left || bottom <= top) {
        return Area();
    }
    return Area{int(left), int(top), int(right - left), int(bottom - top)};
}

// The smallest rectangle that holds both areas.
Area bounds(const Area& a, const Area& b) {
    const int left = std::min(a.x, b.x);
    const int top = std::min(a.y, b.y);
    const int right = std::max(a.x + a.width, b.x + b.width);
    const int bottom = std::max(a.y + a.height, b.y + b.height);
    return Area{left, top, right - left, bottom - top};
}

/// Adds a non-empty area to a list, merging it with those whose joint
/// bounds cover no more than the two do (one inside the other, bands side
/// by side); a list grown past kMostAreas becomes its bounds.
void addArea(std::vector<Area>& areas, Area area) {
    if (area.width <= 0 || area.height <= 0) {
        return;
    }
    // Restarts from the first area after each merge, since the grown area may now merge with ones
    // already passed. Example: {0,0,10,10} and {10,0,10,10} have joint bounds of 200 pixels, no
    // more than 100 + 100, so they merge; {0,0,10,10} and {20,0,10,10} give 300 and stay apart.
    for (size_t i = 0; i < areas.size();) {
        const Area joint = bounds(areas[i], area);
        if (pixelsOf(joint) <= pixelsOf(areas[i]) + pixelsOf(area)) {
            area = joint;
            areas.erase(areas.begin() + static_cast<ptrdiff_t>(i));
            i = 0;
        } else {
            ++i;
        }
    }
    areas.push_back(area);
    // More than kMostAreas areas collapse into one rectangle that bounds them all.
    if (areas.size() > kMostAreas) {
        Area all = areas.front();
        for (const Area& each : areas) {
            all = bounds(all, each);
        }
        areas.assign(1, all);
    }
}

bool sizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

} // namespace

LKOverlayView* LKOverlayView::create() {
    return makeRef(new (std::nothrow) LKOverlayView(), [](LKOverlayView*) { return true; });
}

void LKOverlayView::setQuarterTurns(int turns) {
    // Example: -1 gives ((-1 % 4) + 4) % 4 = 3, and 6 gives 2. The revision grows only on a real
    // change.
    const int normalised = ((turns % 4) + 4) % 4;
    if (normalised != _quarterTurns) {
        _quarterTurns = normalised;
        ++_revision;
    }
}

void LKOverlayView::setAlpha(float alpha) {
    const float clamped = std::clamp(alpha, 0.0f, 1.0f);
    if (clamped != _alpha) {
        _alpha = clamped;
        ++_revision;
    }
}

bool LKOverlayView::setPixels(const uint8_t* rgba, size_t length, int width, int height) {
    if (!rgba || !sizeAllowed(width, height)) {
        log("LKOverlayView: a picture of %d x %d pixels is refused", width, height);
        return false;
    }
    // At most 16384 × 16384 × 4 bytes, which a size_t holds.
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (length < needed) {
        log("LKOverlayView: a picture of %d x %d pixels needs %zu bytes, %zu given", width, height, needed,
            length);
        return false;
    }
    if (_paintHandler) {
        log("LKOverlayView: a picture is refused: the overlay's paint handler paints it");
        return false;
    }
    replacePixels(rgba, width, height);
    ++_revision;
    return true;
}

void LKOverlayView::replacePixels(const uint8_t* rgba, int width, int height) {
    // The old buffer stays in _retiredPixels until the pass ends, so the pointer a handler was
    // given stays valid.
    if (_painting) {
        // The handler that runs may still write to the buffer it was given.
        _retiredPixels.push_back(std::move(_pixels));
        _pixels = std::vector<uint8_t>();
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (rgba) {
        _pixels.assign(rgba, rgba + bytes);
    } else {
        _pixels.assign(bytes, 0);
    }
    _pixelsWide = width;
    _pixelsHigh = height;
    _originX = 0;
    _originY = 0;
    // The new generation tells paintNextArea that a handler ran across a replacement. The marks,
    // the pending pass and the changed parts all referred to the old picture; the new one is
    // uploaded whole.
    ++_pixelsGeneration;
    _pixelsChanged = true;
    _changedAreas.clear();
    _marks.clear();
    _passAreas.clear();
}

void LKOverlayView::setPaintHandler(PaintHandler handler) {
    _paintHandler = std::move(handler);
    if (!_paintHandler) {
        // Nothing would paint what is marked.
        _marks.clear();
        _passAreas.clear();
    } else if (_pixelsWide > 0) {
        markAll();
        ++_revision;
    }
}

bool LKOverlayView::setPictureSize(int width, int height) {
    if (!sizeAllowed(width, height)) {
        log("LKOverlayView: a picture of %d x %d pixels is refused", width, height);
        return false;
    }
    // The same size keeps the pixels and marks nothing.
    if (width == _pixelsWide && height == _pixelsHigh) {
        return true;
    }
    // The new pixels are transparent, and then all of them are marked.
    replacePixels(nullptr, width, height);
    markAll();
    ++_revision;
    return true;
}

void LKOverlayView::markAll() {
    _passAreas.clear();
    _marks.assign(1, PaintArea{0, 0, _pixelsWide, _pixelsHigh});
    // All of it is painted again: it may as well start at the texture's top left.
    _originX = 0;
    _originY = 0;
}

void LKOverlayView::setNeedsDisplay() {
    if (_paintHandler && _pixelsWide > 0) {
        markAll();
        ++_revision;
    }
}

void LKOverlayView::setNeedsDisplayInArea(const PaintArea& area) {
    // Without a picture the clip gives an empty area, so nothing is marked.
    const PaintArea inside = clipped(area, _pixelsWide, _pixelsHigh);
    if (_paintHandler && inside.width > 0) {
        addArea(_marks, inside);
        ++_revision;
    }
}

void LKOverlayView::scrollContent(int dx, int dy) {
    if (!_paintHandler || _pixelsWide == 0 || (dx == 0 && dy == 0)) {
        return;
    }
    ++_revision;
    // abs runs on 64 bits, so INT_MIN cannot overflow. Example: a 100-wide picture scrolled by dx
    // 100 is marked whole.
    if (std::abs(int64_t(dx)) >= _pixelsWide || std::abs(int64_t(dy)) >= _pixelsHigh) {
        markAll();
        return;
    }
    // The texture keeps its pixels; the picture's top left moves in it.
    _originX = ((_originX - dx) % _pixelsWide + _pixelsWide) % _pixelsWide;
    _originY = ((_originY - dy) % _pixelsHigh + _pixelsHigh) % _pixelsHigh;
    // What was marked and not painted yet moves with what it shows.
    for (std::vector<PaintArea>* areas : {&_marks, &_passAreas}) {
        std::vector<PaintArea> moved;
        for (const PaintArea& area : *areas) {
            addArea(moved, clipped(PaintArea{area.x + dx, area.y + dy, area.width, area.height}, _pixelsWide,
                                   _pixelsHigh));
        }
        areas->swap(moved);
    }
    // What comes into view.
    if (dx > 0) {
        addArea(_marks, PaintArea{0, 0, dx, _pixelsHigh});
    } else if (dx < 0) {
        addArea(_marks, PaintArea{_pixelsWide + dx, 0, -dx, _pixelsHigh});
    }
    if (dy > 0) {
        addArea(_marks, PaintArea{0, 0, _pixelsWide, dy});
    } else if (dy < 0) {
        addArea(_marks, PaintArea{0, _pixelsHigh + dy, _pixelsWide, -dy});
    }
}

void LKOverlayView::paintIfNeeded() {
    // A paint already running returns at once, so a handler that calls this recurses no further.
    if (_painting || !_paintHandler || _pixelsWide == 0 || _marks.empty()) {
        return;
    }
    // The handler may let go of the overlay.
    const RetainGuard hold(this);
    _painting = true;
    // The pass takes all the marks, and _marks starts empty for marks made during it.
    _passAreas.swap(_marks);
    _marks.clear();
    bool painted = false;
    const ScopeExit end([this, &painted] {
        _painting = false;
        if (painted) {
            ++_paintPasses;
        }
        // What a handler that threw left unpainted waits for the next frame.
        if (!_passAreas.empty()) {
            for (const PaintArea& area : _passAreas) {
                addArea(_marks, area);
            }
            _passAreas.clear();
            ++_revision;
        }
        // Buffers replaced during the pass are freed only now, when no handler holds a pointer
        // into them.
        _retiredPixels.clear();
    });
    // The handler may mark, scroll, resize or let go of the picture: each
    // area is taken from the pass as it stands.
    while (!_passAreas.empty() && _paintHandler && _pixelsWide > 0) {
        painted = paintNextArea() || painted;
    }
    _passAreas.clear();
}

bool LKOverlayView::paintNextArea() {
    const PaintArea area = _passAreas.front();
    // An area that crosses the texture's right or bottom edge is painted in parts.
    const int edgeX = _pixelsWide - _originX;
    const int edgeY = _pixelsHigh - _originY;
    const bool acrossX = area.x < edgeX && area.x + area.width > edgeX;
    const bool acrossY = area.y < edgeY && area.y + area.height > edgeY;
    if (acrossX || acrossY) {
        std::vector<PaintArea> parts;
        for (const PaintArea& columns :
             acrossX ? std::vector<PaintArea>{{area.x, area.y, edgeX - area.x, area.height},
                                              {edgeX, area.y, area.x + area.width - edgeX, area.height}}
                     : std::vector<PaintArea>{area}) {
            if (acrossY) {
                parts.push_back({columns.x, columns.y, columns.width, edgeY - columns.y});
                parts.push_back({columns.x, edgeY, columns.width, columns.y + columns.height - edgeY});
            } else {
                parts.push_back(columns);
            }
        }
        // The parts replace the area at the front of the pass, so the loop paints them next; none
        // of them crosses an edge.
        _passAreas.erase(_passAreas.begin());
        _passAreas.insert(_passAreas.begin(), parts.begin(), parts.end());
        return false;
    }
    _passAreas.erase(_passAreas.begin());
    const int textureX = (area.x + _originX) % _pixelsWide;
    const int textureY = (area.y + _originY) % _pixelsHigh;
    const size_t stride = static_cast<size_t>(_pixelsWide) * 4;
    uint8_t* pixels =
        _pixels.data() + static_cast<size_t>(textureY) * stride + static_cast<size_t>(textureX) * 4;
    // Saved so that, after the handler returns, a replacePixels that ran meanwhile can be
    // detected.
    const uint64_t generation = _pixelsGeneration;
    // A throw leaves the area to be painted again.
    bool returned = false;
    // On a throw the area goes back to the front of the pass, where the exit step of paintIfNeeded
    // marks it again.
    const ScopeExit unpainted([this, &returned, &area] {
        if (!returned) {
            _passAreas.insert(_passAreas.begin(), area);
        }
    });
    // A copy, so the handler can replace or clear itself while it runs.
    const PaintHandler handler = _paintHandler;
    handler(this, area, pixels, stride);
    returned = true;
    // A picture replaced meanwhile is painted anew: this area is no part of it.
    if (generation == _pixelsGeneration && !_pixelsChanged) {
        // In texture pixels: the area crosses no edge, so it is one rectangle in the texture.
        addArea(_changedAreas, PaintArea{textureX, textureY, area.width, area.height});
    }
    return true;
}

bool LKOverlayView::acceptsTouchAt(const Vec2& location) const {
    if (_hidden || !_touchHandler) {
        return false;
    }
    // The test is half-open: points on the frame's right and bottom edges are outside.
    return location.x >= _frame.origin.x && location.x < _frame.origin.x + _frame.size.width &&
           location.y >= _frame.origin.y && location.y < _frame.origin.y + _frame.size.height;
}

bool LKOverlayView::acceptsWheelAt(const Vec2& location) const {
    if (_hidden || !_wheelHandler) {
        return false;
    }
    return location.x >= _frame.origin.x && location.x < _frame.origin.x + _frame.size.width &&
           location.y >= _frame.origin.y && location.y < _frame.origin.y + _frame.size.height;
}

bool LKOverlayView::wheel(const Vec2& location, const Vec2& notches) {
    if (!_wheelHandler) {
        return false;
    }
    // The handler may replace itself.
    WheelHandler handler = _wheelHandler;
    return handler(this, location, notches);
}

bool LKOverlayView::touch(TouchPhase phase, const Vec2& location) {
    if (!_touchHandler) {
        return false;
    }
    // The handler may replace itself.
    TouchHandler handler = _touchHandler;
    return handler(this, phase, location);
}

GLuint LKOverlayView::prepareTexture() {
    if (_pixelsWide == 0) {
        return 0;
    }
    // Nothing was painted or replaced since the last upload, so the texture is returned as it was.
    if (!_pixelsChanged && _changedAreas.empty()) {
        return _texture;
    }
    if (!_texture) {
        glGenTextures(1, &_texture);
        if (!_texture) {
            log("LKOverlayView: no texture for the picture");
            return 0;
        }
        // A new name has no storage yet, so the size check below allocates it.
        _textureWide = 0;
        _textureHigh = 0;
    }
    GLStateCache::bindTexture2D(_texture);
    // Rows of 4-byte pixels are always 4-aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    const uint64_t wholePicture = uint64_t(_pixelsWide) * uint64_t(_pixelsHigh);
    // A new size reallocates the texture and uploads the whole picture, with linear filtering and
    // edge clamping.
    if (_textureWide != _pixelsWide || _textureHigh != _pixelsHigh) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, _pixelsWide, _pixelsHigh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     _pixels.data());
        _textureWide = _pixelsWide;
        _textureHigh = _pixelsHigh;
        _uploadedPixels += wholePicture;
    } else if (_pixelsChanged) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, _pixelsWide, _pixelsHigh, GL_RGBA, GL_UNSIGNED_BYTE,
                        _pixels.data());
        _uploadedPixels += wholePicture;
    } else {
        const size_t stride = static_cast<size_t>(_pixelsWide) * 4;
        for (const PaintArea& part : _changedAreas) {
            const uint8_t* rows =
                _pixels.data() + static_cast<size_t>(part.y) * stride + static_cast<size_t>(part.x) * 4;
            if (part.width != _pixelsWide) {
                // GL ES 2 reads the rows one after the other: a part narrower
                // than the picture is packed first.
                const size_t rowBytes = static_cast<size_t>(part.width) * 4;
                // _packed is kept across frames so its allocation is reused; releaseTexture frees
                // it.
                _packed.resize(rowBytes * static_cast<size_t>(part.height));
                for (int row = 0; row < part.height; ++row) {
                    std::memcpy(_packed.data() + static_cast<size_t>(row) * rowBytes,
                                rows + static_cast<size_t>(row) * stride, rowBytes);
                }
                rows = _packed.data();
            }
            glTexSubImage2D(GL_TEXTURE_2D, 0, part.x, part.y, part.width, part.height, GL_RGBA,
                            GL_UNSIGNED_BYTE, rows);
            _uploadedPixels += uint64_t(pixelsOf(part));
        }
    }
    _pixelsChanged = false;
    _changedAreas.clear();
    return _texture;
}

void LKOverlayView::releaseTexture() {
    if (_texture) {
        GLStateCache::deleteTexture(_texture);
        _texture = 0;
        _textureWide = 0;
        _textureHigh = 0;
    }
    // The picture is kept: it is uploaded whole when next drawn.
    _pixelsChanged = _pixelsWide > 0;
    _changedAreas.clear();
    // Swapping with an empty vector frees the packing buffer's memory.
    std::vector<uint8_t>().swap(_packed);
}

} // namespace lark
