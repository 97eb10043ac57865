#include "core/Base64.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace lark {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The digit of a byte, or -1 for a byte outside the alphabet.
int digitOf(unsigned char c) {
    static const struct Table {
        signed char digits[256];
        Table() {
            for (auto& d : digits) {
                d = -1;
            }
            for (int i = 0; i < 64; ++i) {
                digits[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
            }
        }
    } table;
    return table.digits[c];
}

// Writes the bytes of a last group that holds `pending` digits; false for a
// lone digit, which cannot make a byte.
bool finishGroup(uint32_t bits, int pending, unsigned char* out, size_t& written) {
    switch (pending) {
    case 1:
        fputs("base64Decode: encoding incomplete: at least 2 bits missing", stderr);
        fflush(stderr);
        return false;
    case 2:
        out[written++] = static_cast<unsigned char>(bits >> 10);
        return true;
    case 3:
        out[written++] = static_cast<unsigned char>(bits >> 16);
        out[written++] = static_cast<unsigned char>(bits >> 8);
        return true;
    default:
        return true;
    }
}

// Decodes into `out`, which has room for every byte the input can give. The
// padding may be left out; the first "=" ends the data, and a digit after it
// is refused, as is a lone digit in the last group.
bool decode(const unsigned char* in, unsigned int inLength, unsigned char* out, size_t* outLength) {
    uint32_t bits = 0;
    int pending = 0;
    size_t written = 0;
    unsigned int i = 0;
    for (; i < inLength && in[i] != '='; ++i) {
        int digit = digitOf(in[i]);
        if (digit < 0) {
            continue;
        }
        bits += static_cast<uint32_t>(digit);
        if (++pending == 4) {
            out[written++] = static_cast<unsigned char>(bits >> 16);
            out[written++] = static_cast<unsigned char>(bits >> 8);
            out[written++] = static_cast<unsigned char>(bits);
            bits = 0;
            pending = 0;
        } else {
            bits <<= 6;
        }
    }
    if (!finishGroup(bits, pending, out, written)) {
        return false;
    }
    for (; i < inLength; ++i) {
        if (digitOf(in[i]) >= 0) {
            fputs("base64Decode: data after the padding", stderr);
            fflush(stderr);
            return false;
        }
    }
    *outLength = written;
    return true;
}

} // namespace

int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out) {
    // Three bytes for every four digits, and one to spare; counted in whole
    // numbers so that no length can round the room below what is written.
    if (out == nullptr) {
        return 0;
    }
    size_t capacity = static_cast<size_t>(inLength) * 3 / 4 + 1;
    *out = static_cast<unsigned char*>(malloc(capacity));
    if (!*out) {
        return 0;
    }
    size_t written = 0;
    if ((in == nullptr && inLength > 0) || !decode(in, inLength, *out, &written)) {
        fputs("Base64Utils: error decoding", stdout);
        fflush(stdout);
        free(*out);
        *out = nullptr;
        return 0;
    }
    return static_cast<int>(written);
}

} // namespace lark
