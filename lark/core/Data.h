#pragma once

#include <cstdint>

namespace lark {

/// An owned byte buffer from malloc (null and size 0 when empty), released
/// with free. Copies duplicate the bytes; moves hand the buffer over.
class Data {
public:
    /// A static empty buffer that lives for the whole process.
    static const Data Null;

    Data() = default;
    Data(const Data& other);
    Data(Data&& other) noexcept;
    ~Data();

    Data& operator=(const Data& other);
    Data& operator=(Data&& other) noexcept;

    /// Replaces the content with a copy of `size` bytes; a size of 0 or less
    /// (or no bytes) leaves the buffer empty and allocates nothing.
    void copy(const unsigned char* bytes, int64_t size);
    /// Adopts a buffer from malloc without copying. A buffer already held is
    /// freed first (unless it is the very buffer being adopted).
    void fastSet(unsigned char* bytes, int64_t size);
    void clear();

    bool isEmpty() const { return _bytes == nullptr || _size == 0; }
    unsigned char* getBytes() const { return _bytes; }
    int64_t getSize() const { return _size; }

private:
    unsigned char* _bytes = nullptr;
    int64_t _size = 0;
};

} // namespace lark
