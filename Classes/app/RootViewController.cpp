/*
 * Holds the window's GL view by a retained reference and allows turning only to the status bar's
 * present orientation.
 */
#include "app/RootViewController.h"

#include "platform/LKEAGLView.h"
#include "platform/LKPlatformApplication.h"

RootViewController::~RootViewController() {
    setView(nullptr);
}

void RootViewController::setView(lark::LKEAGLView* view) {
    if (view) {
        // Retaining first keeps a view passed twice alive, where releasing first could drop it.
        view->retain();
    }
    if (_view) {
        _view->release();
    }
    _view = view;
}

bool RootViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    return orientation == lark::LKPlatformApplication::sharedApplication()->getStatusBarOrientation();
}
