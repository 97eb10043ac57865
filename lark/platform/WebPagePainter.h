#pragma once

#include "core/Color3B.h"
#include "core/Rect.h"
#include "core/Size.h"
#include "platform/Device.h"
#include "platform/HtmlPage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lark {

class WebPageLineCache;

/// Draws a page as the page view shows it: on white, the title, a rule
/// under it, then the headings, text and links one under the other, each
/// wrapped to the page's width, in the system font (Chinese text included).
///
/// A page is laid out once for a view (every line measured, which gives the
/// page's height) and then painted through a window of the view's size at
/// any scroll offset: only the lines that show in the window are drawn, so
/// a picture of a long page costs no more than a screenful. Any part of the
/// window can be painted alone (the band a scroll brought into view): each
/// line is drawn alone on its own rows, so a picture painted in parts, at
/// any scroll offsets, is the picture painted whole.
class WebPagePainter {
public:
    /// The page width, in page pixels, that scale-to-fit fits to the view.
    static constexpr float kFitWidth = 320.0f;
    /// The largest side of the picture, in pixels.
    static constexpr int kMaxSide = 4096;
    /// How far down a page is laid out, in points: blocks that begin below
    /// are left out (and logged), so that laying out costs little however
    /// long the page.
    static constexpr float kMaxPageHeight = 20000.0f;

    struct LinkArea {
        Rect area; ///< in points, relative to the view's top-left corner
        std::string href;
    };
    struct Picture {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba; ///< straight alpha, top row first
        /// The links that show, clipped to the view.
        std::vector<LinkArea> links;
        /// The points per page pixel the page was laid out at.
        float pageScale = 1.0f;
    };

    /// A page laid out for a view, in pixels of the picture from the page's top.
    struct Layout {
        /// The title or a block.
        struct Piece {
            std::string text;
            float top = 0;
            float height = 0;
            int fontPixels = 0;
            Color3B color;
            bool isLink = false;
            std::string href;
            /// Its lines; their tops are from the piece's top.
            std::vector<Device::TextLine> lines;
        };
        int width = 0;  ///< the picture's size
        int height = 0; ///< (the view's, in pixels)
        float contentScale = 1.0f;
        float pageScale = 1.0f;
        int margin = 0;
        int textWidth = 0;
        int ruleTop = -1; ///< -1 without a title
        int ruleThickness = 1;
        float pageHeight = 0; ///< the whole page, in pixels
        std::vector<Piece> pieces;
        /// Blocks were left out below kMaxPageHeight.
        bool truncated = false;

        /// The page's height in points.
        float contentHeight() const { return pageHeight / contentScale; }
    };

    /// The page laid out for a view of `size` points at `contentScale`
    /// pixels a point; with `scalesPageToFit` the page is laid out kFitWidth
    /// wide and scaled to the view's width, otherwise at one point per page
    /// pixel. An empty layout (width 0) for an empty size.
    static Layout layOut(const HtmlPage& page, const Size& size, float contentScale, bool scalesPageToFit);
    /// The view's picture of a laid-out page scrolled `scrollOffset` points
    /// down. An empty picture for an empty layout.
    static Picture paint(const Layout& layout, float scrollOffset);
    /// The page's row (in its pixels) at the top of the view's picture when
    /// the page is scrolled `scrollOffset` points down.
    static int windowTop(const Layout& layout, float scrollOffset);
    /// Paints the area (left, top, width × height pixels, inside the
    /// picture) of the view's picture at `scrollOffset` into `pixels`, its
    /// top-left pixel, `stride` bytes a row, in straight alpha: the page's
    /// white, the rule, and the lines that cross the area, clipped to it.
    /// With `lines`, the lines drawn are kept there and drawn from it again.
    static void paintArea(const Layout& layout, float scrollOffset, int left, int top, int width, int height,
                          uint8_t* pixels, size_t stride, WebPageLineCache* lines = nullptr);
    /// The links that show in the view at `scrollOffset`, clipped to it.
    static std::vector<LinkArea> links(const Layout& layout, float scrollOffset);
    /// The picture of the page's top.
    static Picture paint(const HtmlPage& page, const Size& size, float contentScale, bool scalesPageToFit);
};

} // namespace lark
