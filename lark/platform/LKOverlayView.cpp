#include "platform/LKOverlayView.h"

#include "core/Log.h"
#include "rendering/GLStateCache.h"

#include <algorithm>
#include <new>

namespace lark {

namespace {
constexpr int kMaxSide = 16384;
}

LKOverlayView* LKOverlayView::create() {
    return makeRef(new (std::nothrow) LKOverlayView(), [](LKOverlayView*) { return true; });
}

void LKOverlayView::setQuarterTurns(int turns) {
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
    if (!rgba || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        log("LKOverlayView: a picture of %d x %d pixels is refused", width, height);
        return false;
    }
    const size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (length < needed) {
        log("LKOverlayView: a picture of %d x %d pixels needs %zu bytes, %zu given", width, height, needed,
            length);
        return false;
    }
    _pixels.assign(rgba, rgba + needed);
    _pixelsWide = width;
    _pixelsHigh = height;
    _pixelsChanged = true;
    ++_revision;
    return true;
}

bool LKOverlayView::acceptsTouchAt(const Vec2& location) const {
    if (_hidden || !_touchHandler) {
        return false;
    }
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
    if (!_pixelsChanged) {
        return _texture;
    }
    if (!_texture) {
        glGenTextures(1, &_texture);
        if (!_texture) {
            log("LKOverlayView: no texture for the picture");
            return 0;
        }
        _textureWide = 0;
        _textureHigh = 0;
    }
    GLStateCache::bindTexture2D(_texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (_textureWide != _pixelsWide || _textureHigh != _pixelsHigh) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, _pixelsWide, _pixelsHigh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     _pixels.data());
        _textureWide = _pixelsWide;
        _textureHigh = _pixelsHigh;
    } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, _pixelsWide, _pixelsHigh, GL_RGBA, GL_UNSIGNED_BYTE,
                        _pixels.data());
    }
    _pixelsChanged = false;
    return _texture;
}

void LKOverlayView::releaseTexture() {
    if (_texture) {
        GLStateCache::deleteTexture(_texture);
        _texture = 0;
        _textureWide = 0;
        _textureHigh = 0;
    }
    _pixelsChanged = _pixelsWide > 0;
}

} // namespace lark
