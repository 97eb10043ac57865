#pragma once

#include <cstdint>

namespace lark {

/// Encoded bytes in memory read front to back by the decoders' read callbacks.
/// The offset never passes the length.
struct ImageSource {
    const unsigned char* data = nullptr;
    int64_t length = 0;
    int64_t offset = 0;

    int64_t remaining() const { return length - offset; }
};

} // namespace lark
