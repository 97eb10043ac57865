#include "net/Iconv.h"

#include "core/Log.h"
#include "platform/Sha256.h"

#include <cctype>

namespace {

// The extension of the address's last path segment (".png"), without query or
// fragment; empty when there is none or it does not look like one.
std::string extensionOf(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) {
        path.erase(0, slash + 1);
    }
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot + 1 == path.size() || path.size() - dot > 9) {
        return std::string();
    }
    for (size_t i = dot + 1; i < path.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(path[i]))) {
            return std::string();
        }
    }
    return path.substr(dot);
}

} // namespace

Iconv* Iconv::getInstance() {
    static Iconv* const instance = new Iconv();
    return instance;
}

std::string Iconv::convert(const char* text) const {
    return text ? std::string(text) : std::string();
}

std::string Iconv::replaceAll(const std::string& pattern, const std::string& text) const {
    std::string result = text;
    if (pattern.empty()) {
        return result;
    }
    for (size_t at = result.find(pattern); at != std::string::npos; at = result.find(pattern)) {
        result.replace(at, pattern.size(), "_");
    }
    return result;
}

std::string Iconv::toCacheFileName(const std::string& url) const {
    // Each "/" becomes "_"; "_", ":", "\" and the escape "%" itself are
    // written as %XX, so that the name can be read back into its address and
    // no two addresses share a file ("/a/b_c" and "/a_b/c" would).
    std::string name;
    name.reserve(url.size());
    for (const char c : url) {
        switch (c) {
        case '/':
            name += '_';
            break;
        case '_':
            name += "%5F";
            break;
        case ':':
            name += "%3A";
            break;
        case '\\':
            name += "%5C";
            break;
        case '%':
            name += "%25";
            break;
        default:
            name += c;
        }
    }
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) {
        lark::log("Iconv: \"%s\" cannot name a cache file", lark::shownInLog(url).c_str());
        return std::string();
    }
    if (name.size() > kMaxCacheNameLength) {
        // A digest no two addresses are known to share, nor can be made to:
        // a fast hash's can, and a picture would then be shown for another.
        const std::string digest = lark::Sha256::hexDigest(url);
        if (digest.empty()) {
            lark::log("Iconv: \"%s\" is too long to name a cache file, and no digest of it can be made",
                      lark::shownInLog(url).c_str());
            return std::string();
        }
        name = digest + extensionOf(url);
    }
    return name;
}
