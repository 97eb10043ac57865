#pragma once

#include "platform/HtmlPage.h"

#include <cstddef>
#include <string>

namespace lark {

/// A small, forgiving reader of HTML for the page view: it keeps the title,
/// the headings, the text and the links of a document and drops everything
/// else (scripts and styles are skipped, never run). It reads in one pass
/// without a tree, so markup that never closes or nests deeply costs no more
/// than any other. Bytes that are not valid UTF-8 become U+FFFD.
class HtmlPageReader {
public:
    /// The most bytes of a document that are read; the rest is dropped.
    static constexpr size_t kMaxDocumentBytes = 2u * 1024u * 1024u;
    /// The most blocks kept.
    static constexpr size_t kMaxBlocks = 4096;
    /// The most bytes of text kept in one block, and in the title.
    static constexpr size_t kMaxBlockBytes = 16 * 1024;
    static constexpr size_t kMaxTitleBytes = 1024;

    /// The page in an HTML document.
    static HtmlPage read(const char* data, size_t size);
    /// A plain text document: one text block per paragraph (lines separated
    /// by a blank line), no title.
    static HtmlPage readPlainText(const char* data, size_t size);
    /// The text with invalid UTF-8 sequences replaced by U+FFFD.
    static std::string validUtf8(const char* data, size_t size);
};

} // namespace lark
