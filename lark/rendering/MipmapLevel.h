#pragma once

#include <cstdint>

namespace lark {

/// One level of pixel data handed to a texture upload. The bytes are not owned.
struct MipmapLevel {
    unsigned char* data = nullptr;
    int32_t length = 0;
};

} // namespace lark
