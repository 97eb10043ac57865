#pragma once

#include "core/Rect.h"
#include "core/Size.h"
#include "platform/HtmlPage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lark {

/// Draws a page as the page view shows it: on white, the title, a rule
/// under it, then the headings, text and links one under the other, each
/// wrapped to the page's width, in the system font (Chinese text included).
/// Only what fits in the view is drawn, so a long page costs no more than a
/// screenful.
class WebPagePainter {
public:
    /// The page width, in page pixels, that scale-to-fit fits to the view.
    static constexpr float kFitWidth = 320.0f;
    /// The largest side of the picture, in pixels.
    static constexpr int kMaxSide = 4096;

    struct LinkArea {
        Rect area; ///< in points, relative to the view's top-left corner
        std::string href;
    };
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba; ///< straight alpha, top row first
        std::vector<LinkArea> links;
        /// The points per page pixel the page was laid out at.
        float pageScale = 1.0f;
    };

    /// The page drawn for a view of `size` points at `contentScale` pixels a
    /// point; with `scalesPageToFit` the page is laid out kFitWidth wide and
    /// scaled to the view's width, otherwise at one point per page pixel.
    /// An empty picture for an empty size.
    static Picture paint(const HtmlPage& page, const Size& size, float contentScale, bool scalesPageToFit);
};

} // namespace lark
