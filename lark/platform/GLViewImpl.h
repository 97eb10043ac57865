#pragma once

#include "core/GLView.h"

#include <GLES2/gl2.h>

#include <string>

namespace lark {

class PlatformView;

/// The GL view over a platform view that owns the surface: swaps and
/// keyboard focus go to the platform view, and the frame is its size in
/// pixels.
class GLViewImpl : public GLView {
public:
    /// Surface formats handed to a platform view this class creates.
    static std::string pixelFormat;
    static GLenum depthFormat;

    /// A GL view around an existing platform view; frame and design size
    /// both start as the view's size in pixels.
    static GLViewImpl* createWithEAGLView(PlatformView* view);
    /// A GL view over a new full-screen platform view. The name is not kept.
    static GLViewImpl* create(const std::string& viewName);

    /// 8-bit colour channels select RGBA8; 24-bit depth with 8-bit stencil
    /// selects the packed depth-stencil format. Anything else leaves the
    /// formats as they are.
    static void convertContextAttributes();

    GLViewImpl();
    ~GLViewImpl() override;

    bool initWithEAGLView(PlatformView* view);
    bool initWithScreenRect(const Rect& rect);
    bool initFullScreen();

    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    uint64_t getPresentationSignature() const override;
    bool needsPresentation() const override;
    void setIMEKeyboardState(bool open) override;
    bool setContentScaleFactor(float scaleFactor) override;
    float getContentScaleFactor() const override;
    bool isRetinaDisplay() const override;
    PlatformView* getEAGLView() const override;

private:
    PlatformView* _eaglView = nullptr;
};

} // namespace lark
