/*
 * Implements the ownership rules of Data. Copy construction and copy assignment go through copy,
 * which fills a new malloc buffer before it frees the old one. Moves take the pointer over and
 * leave the source null with size 0.
 */
#include "core/Data.h"

#include <cstdlib>
#include <cstring>

namespace lark {

const Data Data::Null;

Data::Data(const Data& other) {
    copy(other._bytes, other._size);
}

Data::Data(Data&& other) noexcept : _bytes(other._bytes), _size(other._size) {
    other._bytes = nullptr;
    other._size = 0;
}

Data::~Data() {
    clear();
}

Data& Data::operator=(const Data& other) {
    if (this != &other) {
        copy(other._bytes, other._size);
    }
    return *this;
}

Data& Data::operator=(Data&& other) noexcept {
    if (this != &other) {
        clear();
        _bytes = other._bytes;
        _size = other._size;
        other._bytes = nullptr;
        other._size = 0;
    }
    return *this;
}

void Data::copy(const unsigned char* bytes, int64_t size) {
    // The new buffer is filled before the old one is freed, so copying a part
    // of this object's own bytes is safe.
    unsigned char* buffer = nullptr;
    if (size > 0 && bytes != nullptr) {
        buffer = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
        // If malloc fails, buffer stays null and the object ends up empty; it does not keep its
        // old bytes.
        if (buffer) {
            memcpy(buffer, bytes, static_cast<size_t>(size));
        }
    }
    clear();
    if (buffer) {
        _bytes = buffer;
        _size = size;
    }
}

void Data::fastSet(unsigned char* bytes, int64_t size) {
    // Freeing the buffer being adopted would leave _bytes dangling.
    if (_bytes != bytes) {
        free(_bytes);
    }
    _bytes = bytes;
    _size = size;
}

void Data::clear() {
    // free(nullptr) does nothing, so clearing an empty Data is harmless.
    free(_bytes);
    _bytes = nullptr;
    _size = 0;
}

} // namespace lark
