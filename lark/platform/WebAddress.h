#pragma once

#include <string>

namespace lark {

/// The URL texts the page view works with: a scheme, and for hierarchical
/// URLs an authority, a path, a query and a fragment.
class WebAddress {
public:
    /// The scheme in lower case ("http"), or empty when the text has none
    /// (a relative reference) or is not a URL at all.
    static std::string scheme(const std::string& url);
    /// Whether the page view may fetch the URL: http or https with a host.
    static bool isLoadable(const std::string& url);
    /// Whether the text can be a URL: not empty, no blanks or control characters.
    static bool isWellFormed(const std::string& url);
    /// A reference (absolute, scheme-relative, absolute path, relative path,
    /// query or fragment) resolved against an absolute base URL; an absolute
    /// reference is returned as it is. Empty when the reference is not well
    /// formed or the base cannot serve as one. Blanks around the reference
    /// are dropped and blanks inside it become "%20".
    static std::string resolve(const std::string& base, const std::string& reference);
    /// The URL without its fragment.
    static std::string withoutFragment(const std::string& url);
    /// Blanks around the text removed; blanks inside become "%20".
    static std::string cleaned(const std::string& text);
};

} // namespace lark
