#pragma once

#include <string>
#include <vector>

namespace lark {

/// One block of a page as the page view shows it: a heading, a run of text
/// or a link (its text and its address as written in the page).
struct HtmlBlock {
    enum class Kind { Heading, Text, Link };
    Kind kind = Kind::Text;
    /// 1 to 6 for a heading, 0 otherwise.
    int level = 0;
    /// Valid UTF-8 with blanks collapsed; never empty.
    std::string text;
    /// For a link: the href attribute, entities decoded.
    std::string href;
};

/// What the page reader makes of a document: its title and its blocks in
/// document order.
struct HtmlPage {
    std::string title;
    std::vector<HtmlBlock> blocks;
    /// True when the document was longer than the reader takes, or had more
    /// blocks or longer texts than it keeps.
    bool truncated = false;
};

} // namespace lark
