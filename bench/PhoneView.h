#pragma once
// The application's benches run on the platform view of a 640 x 1136 phone at
// scale 1, with the application's pictures found through the search paths.

#include "core/Director.h"
#include "core/FileUtils.h"
#include "core/GLView.h"
#include "platform/GLViewImpl.h"
#include "platform/LKEAGLView.h"
#include "platform/LKRunLoop.h"
#include "platform/LKScreen.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>

/// Makes the view, hands it to the director with the design size and adds
/// the application's resources; null (said on standard error) without a view.
inline lark::Director* startPhoneView(const char* resources) {
    lark::LKScreen::mainScreen()->setSize(640, 1136);
    lark::LKScreen::mainScreen()->setScale(1);
    lark::LKEAGLView* view = lark::LKEAGLView::viewWithFrame(lark::LKScreen::mainScreen()->getBounds(),
                                                             lark::kEAGLColorFormatRGBA8,
                                                             GL_DEPTH24_STENCIL8_OES, false, false, 0);
    if (!view) {
        std::fprintf(stderr, "no GL view\n");
        return nullptr;
    }
    view->makeKeyAndVisible();
    lark::Director* director = lark::Director::getInstance();
    lark::GLViewImpl* glView = lark::GLViewImpl::createWithEAGLView(view);
    director->setGLView(glView);
    glView->setDesignResolutionSize(640, 1136, lark::ResolutionPolicy::FixedWidth);
    lark::LKRunLoop::main()->runOnce();
    lark::FileUtils::getInstance()->addSearchPath(resources);
    return director;
}
