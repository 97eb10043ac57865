/*
 * Checks a decoded image's width and height against the caps in ImageLimits.h and logs the reason
 * when a size is refused.
 */
#include "rendering/ImageLimits.h"

#include "core/Log.h"

namespace lark {

bool imageSizeAllowed(int64_t width, int64_t height, const char* what) {
    if (width <= 0 || height <= 0) {
        log("lark::Image: %s image has an empty size %lld x %lld", what, (long long)width, (long long)height);
        return false;
    }
    // The sides are tested first, so the product is formed only for sides of at most 16384 and
    // cannot overflow.
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
        log("lark::Image: %s image of %lld x %lld pixels is larger than allowed", what, (long long)width,
            (long long)height);
        return false;
    }
    return true;
}

} // namespace lark
