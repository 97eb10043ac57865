/*
 * Turns raw HTML bytes into an HtmlPage of headings, text runs and links in one forgiving pass.
 * read scans the bytes itself. Text runs go through decodeText, which decodes entities and
 * replaces bad UTF-8, and tags become start and end events. Both feed a PageBuilder, which
 * collapses blanks, collects the title and closes a block whenever a link, title or block tag
 * begins or ends. Comments, script and style contents are skipped, and the HtmlPageReader limits
 * cap document size, block count and text lengths, with any cut setting truncated. readPlainText
 * instead splits text on blank lines.
 */
#include "platform/HtmlPageReader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace lark {

namespace {

// U+FFFD in UTF-8, written for every unusable byte or code point.
const char kReplacement[] = "\xEF\xBF\xBD";

void appendCodePoint(std::string& out, uint32_t cp) {
    // Zero, surrogates and values past U+10FFFF become U+FFFD. Anything else gets its shortest
    // UTF-8 form: 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        out += kReplacement;
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The length of the valid UTF-8 sequence at p (at most `left` bytes), 0 when invalid.
size_t sequenceLength(const unsigned char* p, size_t left) {
    const unsigned char c = p[0];
    if (c < 0x80) {
        return 1;
    }
    size_t length = 0;
    uint32_t cp = 0;
    // Leads C0 and C1 could only start overlong two-byte forms, and F5 and up would pass U+10FFFF,
    // so they fall to the invalid case.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer is invalid.
    if (length > left) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, surrogates and values past U+10FFFF. For
    // example, ED A0 80 decodes to 0xD800 and gives 0.
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
        return 0;
    }
    return length;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string lower(const char* data, size_t size) {
    std::string text(data, size);
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

struct NamedEntity {
    const char* name;
    uint32_t codePoint;
};

// Names compare with case, so &AMP; stays as written.
const NamedEntity kEntities[] = {
    {"amp", '&'},      {"lt", '<'},       {"gt", '>'},       {"quot", '"'},     {"apos", '\''},
    {"nbsp", 0xA0},    {"copy", 0xA9},    {"reg", 0xAE},     {"middot", 0xB7},  {"laquo", 0xAB},
    {"raquo", 0xBB},   {"yen", 0xA5},     {"ndash", 0x2013}, {"mdash", 0x2014}, {"hellip", 0x2026},
    {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"ldquo", 0x201C}, {"rdquo", 0x201D}, {"times", 0xD7},
};

// Decodes the entity at data[at] == '&'; answers the bytes it took (0: not an entity).
size_t decodeEntity(const char* data, size_t size, size_t at, std::string& out) {
    size_t i = at + 1;
    if (i < size && data[i] == '#') {
        ++i;
        const bool hex = i < size && (data[i] == 'x' || data[i] == 'X');
        if (hex) {
            ++i;
        }
        const size_t digitsStart = i;
        uint32_t value = 0;
        // At most eight digits are accumulated, which cannot overflow 32 bits in either base. For
        // example, &#x41; gives 'A' and takes six bytes.
        while (i < size && i - digitsStart < 8 &&
               (hex ? std::isxdigit(static_cast<unsigned char>(data[i]))
                    : std::isdigit(static_cast<unsigned char>(data[i])))) {
            const char c = data[i];
            const uint32_t digit = std::isdigit(static_cast<unsigned char>(c))
                                       ? uint32_t(c - '0')
                                       : uint32_t(std::tolower(c) - 'a' + 10);
            value = value * (hex ? 16 : 10) + digit;
            ++i;
        }
        // '&#' or '&#x' with no digits is not an entity, so the '&' is copied as text.
        if (i == digitsStart) {
            return 0;
        }
        // Digits beyond eight are swallowed: the number is out of range anyway.
        while (i < size && (hex ? std::isxdigit(static_cast<unsigned char>(data[i]))
                                : std::isdigit(static_cast<unsigned char>(data[i])))) {
            value = 0x110000;
            ++i;
        }
        // For numbers the ';' is optional, so '&#65 ' still gives 'A'.
        if (i < size && data[i] == ';') {
            ++i;
        }
        appendCodePoint(out, value);
        return i - at;
    }
    size_t end = i;
    while (end < size && end - i < 8 && std::isalnum(static_cast<unsigned char>(data[end]))) {
        ++end;
    }
    // A named entity needs a ';' within eight letters or digits of the '&'. '&amp ' with no ';' or
    // a nine-character name leaves the '&' as text.
    if (end >= size || data[end] != ';' || end == i) {
        return 0;
    }
    const std::string name(data + i, end - i);
    for (const NamedEntity& entity : kEntities) {
        if (name == entity.name) {
            appendCodePoint(out, entity.codePoint);
            return end + 1 - at;
        }
    }
    return 0;
}

// Text with entities decoded and invalid UTF-8 replaced.
std::string decodeText(const char* data, size_t size) {
    std::string out;
    out.reserve(size);
    size_t i = 0;
    while (i < size) {
        if (data[i] == '&') {
            const size_t taken = decodeEntity(data, size, i, out);
            if (taken > 0) {
                i += taken;
                continue;
            }
        }
        // Every byte that is not part of a decoded entity comes here, including an '&' that starts
        // none. Each invalid byte becomes one U+FFFD and the scan resumes at the next byte.
        const size_t length = sequenceLength(reinterpret_cast<const unsigned char*>(data + i), size - i);
        if (length == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(data + i, length);
            i += length;
        }
    }
    return out;
}

bool isBlockTag(const std::string& name) {
    // These tags end the current text block. title is listed too, but startTag and endTag handle
    // it before checking this list.
    static const char* const kBlockTags[] = {
        "p",          "div",    "br",      "li",      "ul",     "ol",     "dl",   "dt",      "dd",
        "tr",         "table",  "section", "article", "header", "footer", "nav",  "aside",   "main",
        "blockquote", "pre",    "hr",      "body",    "html",   "head",   "form", "address", "figure",
        "figcaption", "center", "h1",      "h2",      "h3",     "h4",     "h5",   "h6",      "title"};
    for (const char* tag : kBlockTags) {
        if (name == tag) {
            return true;
        }
    }
    return false;
}

// h1 to h6 give 1 to 6; any other name, such as 'h7' or 'hr', gives 0.
int headingLevel(const std::string& name) {
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
        return name[1] - '0';
    }
    return 0;
}

// Builds the page from the reader's events.
class PageBuilder {
public:
    explicit PageBuilder(HtmlPage& page) : _page(page) {}

    void text(const std::string& decoded) {
        // Title and body text share one pending-blank flag, which endTag clears at the title's
        // end.
        std::string& into = _inTitle ? _title : _text;
        const size_t limit = _inTitle ? HtmlPageReader::kMaxTitleBytes : HtmlPageReader::kMaxBlockBytes;
        for (char c : decoded) {
            // Runs of blanks collapse to one space, added only before the next non-blank and never
            // at the start, so '  a \n b ' builds 'a b'.
            if (isBlank(c)) {
                _pendingBlank = !into.empty();
                continue;
            }
            // Bytes are counted singly, with room kept for a pending space. With a limit of 6, a
            // 4-byte text may grow to 5 and then stops, and later bytes are dropped until flush
            // empties it.
            if (into.size() + 2 > limit) {
                _page.truncated = true;
                return;
            }
            if (_pendingBlank) {
                into += ' ';
                _pendingBlank = false;
            }
            into += c;
        }
    }

    void startTag(const std::string& name, const std::string& href, bool hasHref) {
        if (name == "a") {
            // Text before a link becomes its own block. An anchor without href yields ordinary
            // text blocks.
            flush();
            _inLink = hasHref;
            _href = href;
            return;
        }
        if (name == "title") {
            flush();
            // Only the first title is collected. A later title's text goes into the body text
            // instead.
            _inTitle = _page.title.empty();
            _title.clear();
            return;
        }
        if (isBlockTag(name)) {
            flush();
            // A block tag ends any link, so a link's text never spans a block boundary.
            _inLink = false;
            const int level = headingLevel(name);
            if (level > 0) {
                // Only heading tags change the level, so other block tags inside a heading keep
                // it.
                _headingLevel = level;
            }
        }
    }

    void endTag(const std::string& name) {
        if (name == "a") {
            flush();
            _inLink = false;
            return;
        }
        if (name == "title") {
            if (_inTitle) {
                _page.title = trimmed(_title);
                _inTitle = false;
            }
            // Drops a blank left over from the title so it cannot open the next body text.
            _pendingBlank = false;
            return;
        }
        if (isBlockTag(name)) {
            flush();
            _inLink = false;
            if (headingLevel(name) > 0) {
                _headingLevel = 0;
            }
        }
    }

    void finish() {
        // A title still open at the end of the document is kept.
        if (_inTitle) {
            _page.title = trimmed(_title);
            _inTitle = false;
        }
        flush();
    }

private:
    static std::string trimmed(const std::string& text) {
        // Only trailing spaces are removed, because text() never adds leading ones.
        const size_t end = text.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : wholeCharacters(text.substr(0, end + 1));
    }

    // A text cut at its limit may end inside a character: that part goes.
    static std::string wholeCharacters(std::string text) {
        // Looks back at most four bytes for the last lead byte. If its sequence is longer than
        // what follows, the partial character is cut: a text ending E2 82 loses both bytes.
        size_t lead = text.size();
        while (lead > 0 && text.size() - lead < 4) {
            --lead;
            const unsigned char c = static_cast<unsigned char>(text[lead]);
            if ((c & 0xC0) != 0x80) {
                const size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
                if (text.size() - lead < length) {
                    text.resize(lead);
                }
                break;
            }
        }
        return text;
    }

    void flush() {
        _pendingBlank = false;
        std::string text = trimmed(_text);
        _text.clear();
        if (text.empty()) {
            return;
        }
        // Once the block limit is reached, each further non-empty text is dropped and the page is
        // marked truncated.
        if (_page.blocks.size() >= HtmlPageReader::kMaxBlocks) {
            _page.truncated = true;
            return;
        }
        HtmlBlock block;
        // A link inside a heading is stored as a link, with no level.
        if (_inLink) {
            block.kind = HtmlBlock::Kind::Link;
            block.href = _href;
        } else if (_headingLevel > 0) {
            block.kind = HtmlBlock::Kind::Heading;
            block.level = _headingLevel;
        }
        block.text = std::move(text);
        _page.blocks.push_back(std::move(block));
    }

    HtmlPage& _page;
    std::string _text;
    std::string _title;
    std::string _href;
    bool _pendingBlank = false;
    bool _inTitle = false;
    bool _inLink = false;
    int _headingLevel = 0;
};

// Finds `needle` (lower case) in data from `from` without regard to case.
size_t findNoCase(const char* data, size_t size, size_t from, const char* needle) {
    const size_t length = std::strlen(needle);
    for (size_t i = from; i + length <= size; ++i) {
        size_t k = 0;
        while (k < length && std::tolower(static_cast<unsigned char>(data[i + k])) == needle[k]) {
            ++k;
        }
        if (k == length) {
            return i;
        }
    }
    return std::string::npos;
}

} // namespace

// Follows the same walk as decodeText without entities: each invalid byte becomes U+FFFD and valid
// sequences are copied whole.
std::string HtmlPageReader::validUtf8(const char* data, size_t size) {
    std::string out;
    out.reserve(size);
    size_t i = 0;
    while (i < size) {
        const size_t length = sequenceLength(reinterpret_cast<const unsigned char*>(data + i), size - i);
        if (length == 0) {
            out += kReplacement;
            ++i;
        } else {
            out.append(data + i, length);
            i += length;
        }
    }
    return out;
}

HtmlPage HtmlPageReader::read(const char* data, size_t size) {
    HtmlPage page;
    // A null buffer gives an empty page that is not marked truncated.
    if (!data) {
        return page;
    }
    if (size > kMaxDocumentBytes) {
        size = kMaxDocumentBytes;
        page.truncated = true;
    }
    PageBuilder builder(page);
    size_t i = 0;
    while (i < size) {
        if (data[i] != '<') {
            // A text run ends at the next '<' or at the end of the document.
            const char* found = static_cast<const char*>(std::memchr(data + i, '<', size - i));
            const size_t end = found ? size_t(found - data) : size;
            builder.text(decodeText(data + i, end - i));
            i = end;
            continue;
        }
        // A comment, a declaration or a processing instruction.
        if (i + 3 < size && data[i + 1] == '!' && data[i + 2] == '-' && data[i + 3] == '-') {
            const size_t end = findNoCase(data, size, i + 4, "-->");
            // An unclosed comment swallows the rest of the document.
            i = end == std::string::npos ? size : end + 3;
            continue;
        }
        // '<!DOCTYPE …>' or '<?xml …?>' is skipped to its first '>'.
        if (i + 1 < size && (data[i + 1] == '!' || data[i + 1] == '?')) {
            const char* found = static_cast<const char*>(std::memchr(data + i, '>', size - i));
            i = found ? size_t(found - data) + 1 : size;
            continue;
        }
        const bool closing = i + 1 < size && data[i + 1] == '/';
        size_t nameStart = i + (closing ? 2 : 1);
        size_t nameEnd = nameStart;
        while (nameEnd < size && std::isalnum(static_cast<unsigned char>(data[nameEnd]))) {
            ++nameEnd;
        }
        // A tag name must begin with a letter, so '< b' and '<3' stay text.
        if (nameEnd == nameStart || !std::isalpha(static_cast<unsigned char>(data[nameStart]))) {
            // Not a tag: the '<' is text.
            builder.text("<");
            ++i;
            continue;
        }
        // Names are lowered and cut to 16 bytes, so an overlong name matches no known tag.
        const std::string name = lower(data + nameStart, std::min<size_t>(nameEnd - nameStart, 16));
        // The attributes, up to the '>' outside quotes.
        size_t at = nameEnd;
        std::string href;
        bool hasHref = false;
        while (at < size && data[at] != '>') {
            if (isBlank(data[at]) || data[at] == '/') {
                ++at;
                continue;
            }
            size_t attrEnd = at;
            while (attrEnd < size && !isBlank(data[attrEnd]) && data[attrEnd] != '=' &&
                   data[attrEnd] != '>' && data[attrEnd] != '/') {
                ++attrEnd;
            }
            // A lone '=' with no name before it is skipped one byte at a time.
            if (attrEnd == at) {
                ++at;
                continue;
            }
            const std::string attribute = lower(data + at, std::min<size_t>(attrEnd - at, 16));
            at = attrEnd;
            while (at < size && isBlank(data[at])) {
                ++at;
            }
            // An attribute with no '=' has no value and is passed over.
            if (at >= size || data[at] != '=') {
                continue;
            }
            ++at;
            while (at < size && isBlank(data[at])) {
                ++at;
            }
            size_t valueStart = at;
            size_t valueEnd = at;
            // A quoted value runs to the matching quote and may hold '>' or blanks. Without a
            // closing quote it runs to the end, which marks the page truncated below.
            if (at < size && (data[at] == '"' || data[at] == '\'')) {
                const char quote = data[at];
                valueStart = at + 1;
                const char* found =
                    static_cast<const char*>(std::memchr(data + valueStart, quote, size - valueStart));
                valueEnd = found ? size_t(found - data) : size;
                at = found ? valueEnd + 1 : size;
            } else {
                while (valueEnd < size && !isBlank(data[valueEnd]) && data[valueEnd] != '>') {
                    ++valueEnd;
                }
                at = valueEnd;
            }
            // Only the first href counts, and it is cut to kMaxBlockBytes before decoding.
            if (attribute == "href" && !hasHref) {
                hasHref = true;
                href = decodeText(data + valueStart, std::min<size_t>(valueEnd - valueStart, kMaxBlockBytes));
            }
        }
        if (at >= size) {
            // A tag that never closes: the rest of the document is inside it.
            page.truncated = true;
            break;
        }
        i = at + 1;
        // End tags use only the name; their attributes were read and dropped.
        if (closing) {
            builder.endTag(name);
            continue;
        }
        // Contents are skipped to the matching end tag and past its '>'. With no end tag, the rest
        // of the document is skipped.
        if (name == "script" || name == "style") {
            const std::string close = "</" + name;
            const size_t end = findNoCase(data, size, i, close.c_str());
            if (end == std::string::npos) {
                i = size;
            } else {
                const char* found = static_cast<const char*>(std::memchr(data + end, '>', size - end));
                i = found ? size_t(found - data) + 1 : size;
            }
            continue;
        }
        builder.startTag(name, href, hasHref);
        // Title content is taken raw up to '</title', so '<title>a<b>c</title>' gives 'a<b>c'. The
        // end tag is then parsed normally.
        if (name == "title") {
            // The title's content is text up to its end tag.
            const size_t end = findNoCase(data, size, i, "</title");
            const size_t stop = end == std::string::npos ? size : end;
            builder.text(decodeText(data + i, stop - i));
            i = stop;
        }
    }
    // Flushes the last text and keeps any title left open.
    builder.finish();
    return page;
}

HtmlPage HtmlPageReader::readPlainText(const char* data, size_t size) {
    HtmlPage page;
    if (!data) {
        return page;
    }
    if (size > kMaxDocumentBytes) {
        size = kMaxDocumentBytes;
        page.truncated = true;
    }
    // The whole text is validated first, so every paragraph holds valid UTF-8.
    const std::string text = validUtf8(data, size);
    size_t start = 0;
    while (start < text.size()) {
        // Paragraphs split at each "\n\n". In 'a\n\n\nb' the split falls after 'a', and the third
        // newline becomes a leading blank of 'b' and is dropped.
        size_t end = text.find("\n\n", start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string paragraph;
        bool blank = false;
        for (size_t i = start; i < end; ++i) {
            if (isBlank(text[i])) {
                blank = !paragraph.empty();
            } else {
                if (blank) {
                    paragraph += ' ';
                    blank = false;
                }
                paragraph += text[i];
            }
        }
        if (!paragraph.empty()) {
            // A paragraph over the byte limit is not cut: reading stops there, earlier paragraphs
            // are kept and the page is marked truncated.
            if (page.blocks.size() >= kMaxBlocks || paragraph.size() > kMaxBlockBytes) {
                page.truncated = true;
                break;
            }
            HtmlBlock block;
            block.text = std::move(paragraph);
            page.blocks.push_back(std::move(block));
        }
        // Steps past the two newlines; once start passes the end, the loop stops.
        start = end + 2;
    }
    return page;
}

} // namespace lark
