/*
 * Handles URL texts without a parser object. split cuts a text into Parts and join writes them
 * back, so a text split and joined unchanged comes out the same. resolve uses both, with
 * removeDotSegments and merge, to make a reference absolute against a base. cleaned runs before
 * resolve checks the reference is well formed.
 */
#include "platform/WebAddress.h"

#include <cctype>
#include <vector>

namespace lark {

namespace {

struct Parts {
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

// The length of the scheme before ':' at the start of the text, 0 when there is none.
size_t schemeLength(const std::string& text) {
    // A scheme must begin with a letter, so "1x:y" has none.
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) {
        return 0;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':') {
            return i;
        }
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return 0;
        }
    }
    // A text with no ':' at all, such as "page.html", has no scheme.
    return 0;
}

Parts split(const std::string& text) {
    Parts parts;
    size_t at = schemeLength(text);
    if (at > 0) {
        parts.scheme = text.substr(0, at);
        // Steps past the ':' so that the rest starts with "//" or the path.
        ++at;
    }
    std::string rest = text.substr(at);
    // The fragment is cut off first because a '?' after '#' belongs to the fragment: "a#b?c" has
    // fragment "b?c" and no query.
    const size_t hash = rest.find('#');
    if (hash != std::string::npos) {
        parts.hasFragment = true;
        parts.fragment = rest.substr(hash + 1);
        rest.resize(hash);
    }
    const size_t question = rest.find('?');
    if (question != std::string::npos) {
        parts.hasQuery = true;
        parts.query = rest.substr(question + 1);
        rest.resize(question);
    }
    // The authority runs to the next '/' or the end: "//host/a" gives authority "host" and path
    // "/a", and "//host" gives an empty path.
    if (rest.compare(0, 2, "//") == 0) {
        parts.hasAuthority = true;
        const size_t slash = rest.find('/', 2);
        parts.authority = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    parts.path = rest;
    return parts;
}

std::string join(const Parts& parts) {
    std::string text;
    if (!parts.scheme.empty()) {
        text += parts.scheme + ":";
    }
    if (parts.hasAuthority) {
        text += "//" + parts.authority;
    }
    text += parts.path;
    if (parts.hasQuery) {
        text += "?" + parts.query;
    }
    if (parts.hasFragment) {
        text += "#" + parts.fragment;
    }
    return text;
}

// "." and ".." segments taken out of a path; ".." never climbs above the root.
std::string removeDotSegments(const std::string& path) {
    std::vector<std::string> segments;
    // A leading '/' is skipped so that the first segment is not an empty one.
    size_t start = path.empty() || path[0] != '/' ? 0 : 1;
    bool endsInDirectory = false;
    // "<=" lets an empty last segment through after a trailing '/', so "/a/b/" keeps its slash.
    // Example: "/a/b/../c" gives segments a and c, which become "/a/c".
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string segment = path.substr(start, end - start);
        endsInDirectory = false;
        if (segment == ".") {
            endsInDirectory = true;
        } else if (segment == "..") {
            if (!segments.empty()) {
                segments.pop_back();
            }
            endsInDirectory = true;
        } else {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    std::string result = !path.empty() && path[0] == '/' ? "/" : "";
    for (size_t i = 0; i < segments.size(); ++i) {
        result += segments[i];
        if (i + 1 < segments.size()) {
            result += "/";
        }
    }
    // A path ending in "." or ".." names a directory: "/a/b/.." gives "/a/".
    if (endsInDirectory && (result.empty() || result.back() != '/')) {
        result += "/";
    }
    return result;
}

std::string merge(const Parts& base, const std::string& path) {
    if (base.hasAuthority && base.path.empty()) {
        return "/" + path;
    }
    const size_t slash = base.path.rfind('/');
    // The base path is kept up to its last '/': base "/a/b" with "c" gives "/a/c".
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

} // namespace

std::string WebAddress::scheme(const std::string& url) {
    const size_t length = schemeLength(url);
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        // Lower case, so "HTTP:" compares equal to "http".
        text.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(url[i]))));
    }
    return text;
}

bool WebAddress::isWellFormed(const std::string& url) {
    if (url.empty()) {
        return false;
    }
    for (unsigned char c : url) {
        // Bytes above 0x7f pass, so UTF-8 text is left as it is.
        if (c <= 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

bool WebAddress::isLoadable(const std::string& url) {
    if (!isWellFormed(url)) {
        return false;
    }
    const std::string kind = scheme(url);
    if (kind != "http" && kind != "https") {
        return false;
    }
    const Parts parts = split(url);
    return parts.hasAuthority && !parts.authority.empty();
}

std::string WebAddress::resolve(const std::string& base, const std::string& written) {
    // Pages write blanks in their links; a URL carries them as "%20".
    const std::string reference = cleaned(written);
    if (!isWellFormed(reference)) {
        return std::string();
    }
    Parts ref = split(reference);
    // An absolute reference only has its dot segments removed; the base is not read.
    if (!ref.scheme.empty()) {
        ref.path = removeDotSegments(ref.path);
        return join(ref);
    }
    const Parts from = split(base);
    // The base must be absolute itself, or nothing can be resolved against it.
    if (from.scheme.empty() || !isWellFormed(base)) {
        return std::string();
    }
    Parts target;
    target.scheme = from.scheme;
    // A scheme-relative reference such as "//cdn/x" takes only the base's scheme.
    if (ref.hasAuthority) {
        target.hasAuthority = true;
        target.authority = ref.authority;
        target.path = removeDotSegments(ref.path);
        target.hasQuery = ref.hasQuery;
        target.query = ref.query;
    } else {
        // Base "about:blank" with "#top" gives "about:blank#top", and with "x" gives empty.
        if (!from.hasAuthority && !(ref.path.empty() && !ref.hasQuery)) {
            // Only a fragment can follow a base without a hierarchy ("about:blank").
            return std::string();
        }
        target.hasAuthority = from.hasAuthority;
        target.authority = from.authority;
        if (ref.path.empty()) {
            target.path = from.path;
            target.hasQuery = ref.hasQuery || from.hasQuery;
            target.query = ref.hasQuery ? ref.query : from.query;
        } else {
            target.path = removeDotSegments(ref.path[0] == '/' ? ref.path : merge(from, ref.path));
            target.hasQuery = ref.hasQuery;
            target.query = ref.query;
        }
    }
    // The fragment always comes from the reference, never from the base.
    target.hasFragment = ref.hasFragment;
    target.fragment = ref.fragment;
    return join(target);
}

std::string WebAddress::withoutFragment(const std::string& url) {
    // The first '#' starts the fragment.
    const size_t hash = url.find('#');
    return hash == std::string::npos ? url : url.substr(0, hash);
}

std::string WebAddress::cleaned(const std::string& text) {
    // Space, tab, CR, LF and form feed count as blanks at either end.
    const size_t first = text.find_first_not_of(" \t\r\n\f");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t\r\n\f");
    std::string result;
    for (size_t i = first; i <= last; ++i) {
        const char c = text[i];
        if (c == ' ') {
            result += "%20";
        } else if (c != '\t' && c != '\r' && c != '\n' && c != '\f') {
            result += c;
        }
    }
    return result;
}

} // namespace lark
