/*
 * Holds one process-wide set of platform services, replaced whole by setServices and read back by
 * reference.
 */
#include "platform/PlatformView.h"

namespace lark {

namespace {
PlatformView::Services g_services;
}

PlatformView::~PlatformView() = default;

void PlatformView::setServices(const Services& services) {
    g_services = services;
}

const PlatformView::Services& PlatformView::getServices() {
    return g_services;
}

} // namespace lark
