/*
 * Decodes a zero-terminated UTF-8 text into code points in one pass. Each lead byte sets how many
 * continuation bytes follow and the smallest value that form may carry, and any fault empties the
 * output.
 */
#include "platform/Utf8.h"

namespace lark {

bool decodeUtf8(const char* text, std::u32string& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char lead = *p++;
        if (lead < 0x80) {
            out.push_back(lead);
            continue;
        }
        int extra;
        char32_t c, min;
        // 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and up would pass
        // U+10FFFF, so those lead bytes fall to the refusal below.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, c = lead & 0x1F, min = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, c = lead & 0x0F, min = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, c = lead & 0x07, min = 0x10000;
        } else {
            out.clear();
            return false;
        }
        for (int i = 0; i < extra; ++i, ++p) {
            // A terminating zero is not a continuation byte, so a cut
            // sequence stops here without reading past the end.
            if ((*p & 0xC0) != 0x80) {
                out.clear();
                return false;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        // Example: E0 80 80 builds 0, under the minimum 0x800, so it is overlong; ED A0 80 builds
        // 0xD800, a surrogate.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out.clear();
            return false;
        }
        out.push_back(c);
    }
    return true;
}

} // namespace lark
