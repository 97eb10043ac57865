#pragma once

#include <cstddef>
#include <string>

namespace lark {

/// SHA-256 digests, made by the system's OpenSSL (libcrypto, mapped by the
/// first digest or the first HTTP request, whichever comes first), for a
/// name that must tell apart whatever it names (a cache file's, from a long
/// address): unlike a fast hash, no two inputs with one digest are known,
/// and none can be made to have one.
class Sha256 {
public:
    /// The digest's size in bytes; its text has twice as many digits.
    static constexpr size_t kDigestSize = 32;

    /// The digest of the bytes as 64 lowercase hexadecimal digits; empty when
    /// libcrypto cannot be opened or makes no digest (said in a line, where
    /// it happens). Any thread.
    static std::string hexDigest(const void* bytes, size_t size);
    static std::string hexDigest(const std::string& text) { return hexDigest(text.data(), text.size()); }
};

} // namespace lark
