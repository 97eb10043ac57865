#pragma once

#include "platform/PlatformView.h"
#include "support/GLTestContext.h"

#include <vector>

namespace lark::test {

/// A platform view over the headless GL rig: it reports a chosen size in
/// pixels and content scale and records what the GL view asks of it.
class HeadlessPlatformView : public PlatformView {
public:
    HeadlessPlatformView(int widthInPixels, int heightInPixels, float contentScale = 1.0f);

    /// One view for the whole test program: the director keeps the last GL
    /// view it was given, and that GL view points at its platform view.
    static HeadlessPlatformView& shared();

    void setPixelSize(int width, int height) {
        _width = width;
        _height = height;
    }
    void setContentScale(float scale) { _contentScale = scale; }

    bool valid() const { return _gl.valid(); }
    const std::string& error() const { return _gl.error(); }

    int getWidth() const override { return _width; }
    int getHeight() const override { return _height; }
    float getContentScaleFactor() const override { return _contentScale; }
    void setNeedsLayout() override { ++layouts; }
    void swapBuffers() override;
    void makeCurrent() override { _gl.makeCurrent(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void removeFromSuperview() override { removed = true; }
    void setMultipleTouchEnabled(bool enabled) override { multipleTouch = enabled; }

    int layouts = 0;
    int swaps = 0;
    bool firstResponder = false;
    bool removed = false;
    bool multipleTouch = false;

private:
    GLTestContext _gl;
    int _width;
    int _height;
    float _contentScale;
};

} // namespace lark::test
