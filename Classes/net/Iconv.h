#pragma once

#include <string>

/// The application's text conversion: interface texts pass through it (they
/// are UTF-8 already and come back unchanged), and it names the files of the
/// picture cache after their addresses.
class Iconv {
public:
    /// The longest cache file name, in bytes; a longer one becomes the
    /// address's SHA-256 digest.
    static constexpr size_t kMaxCacheNameLength = 255;

    /// Made on first use, kept for the life of the process.
    static Iconv* getInstance();

    virtual ~Iconv() = default;

    /// A copy of the text, byte for byte; null gives the empty text.
    std::string convert(const char* text) const;

    /// The cache file name of a picture address: every "/" replaced by "_",
    /// and every "_", ":", "\" and "%" written as "%5F", "%3A", "%5C" and
    /// "%25", so that different addresses never share a name
    /// ("http://h/ads/2024/01.png" is "http%3A__h_ads_2024_01.png"). A name
    /// longer than kMaxCacheNameLength becomes the SHA-256 digest of the
    /// address, in 64 lowercase hexadecimal digits, followed by the address's
    /// extension (that of its last path segment, query and fragment left
    /// out, when it is a dot and one to eight letters or digits: ".png" of
    /// ".../a.png?x=1"; else none). Such names were a
    /// 64-bit hash of 16 digits once: a picture cached under one is simply
    /// fetched again. An empty name, ".", ".." and a name holding a NUL byte
    /// are refused, and so is a long one when no digest can be made: the
    /// answer is then the empty text.
    std::string toCacheFileName(const std::string& url) const;

    /// A copy of text in which each occurrence of pattern, searched again
    /// from the start after every replacement, is replaced by "_". An empty
    /// pattern changes nothing.
    std::string replaceAll(const std::string& pattern, const std::string& text) const;

private:
    Iconv() = default;
};
