#pragma once

// JPEG files written byte by byte for the decoder's limits: a grey image of one
// flat colour (every coefficient zero), baseline or progressive with a scan
// script of our choosing. The entropy-coded data is the shortest there is: one
// bit per block for the DC coefficients, and end-of-band runs for the rest.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lark::test {

class GeneratedJpeg {
public:
    struct Scan {
        int ss, se, ah, al; // spectral band and successive approximation
    };

    /// A baseline file: one scan of all 64 coefficients.
    static std::vector<unsigned char> baseline(int width, int height) {
        GeneratedJpeg out;
        out.header(0xC0, width, height);
        out.table(0x00, {0x00}); // DC: category 0 only, code "0"
        out.table(0x10, {0x00}); // AC: end of block only, code "0"
        out.sos({0, 63, 0, 0});
        const int64_t blocks = blocksOf(width, height);
        for (int64_t i = 0; i < blocks; ++i) {
            out.bits(0, 2);
        }
        out.flush();
        out.marker(0xD9);
        return out._bytes;
    }

    /// A progressive file: the DC scan, then the AC scans of `script` in order.
    static std::vector<unsigned char> progressive(int width, int height, const std::vector<Scan>& script) {
        GeneratedJpeg out;
        out.header(0xC2, width, height);
        out.table(0x00, {0x00});
        // AC: the end-of-band runs EOB0 to EOB14, four-bit codes 0 to 14.
        std::vector<unsigned char> runs;
        for (int r = 0; r <= 14; ++r) {
            runs.push_back(static_cast<unsigned char>(r << 4));
        }
        out.table(0x10, runs, 4);
        const int64_t blocks = blocksOf(width, height);
        out.sos({0, 0, 0, 0});
        for (int64_t i = 0; i < blocks; ++i) {
            out.bits(0, 1);
        }
        out.flush();
        for (const Scan& scan : script) {
            out.sos(scan);
            for (int64_t left = blocks; left > 0;) {
                const int64_t run = left < 32767 ? left : 32767;
                int r = 0;
                while ((int64_t(2) << r) <= run) {
                    ++r;
                }
                out.bits(uint32_t(r), 4);
                out.bits(uint32_t(run - (int64_t(1) << r)), r);
                left -= run;
            }
            out.flush();
        }
        out.marker(0xD9);
        return out._bytes;
    }

    /// A script of `count` AC scans that refines every coefficient to full precision,
    /// spending as many scans (at most 14) as it can on the lowest coefficients.
    static std::vector<Scan> completeScript(int count) {
        std::vector<int> levels(64, 1);
        for (int spare = count - 63, k = 1; spare > 0 && k < 64; ++k) {
            const int extra = spare < 13 ? spare : 13;
            levels[k] += extra;
            spare -= extra;
        }
        std::vector<Scan> script;
        for (int k = 1; k < 64; ++k) {
            const int top = levels[k] - 1;
            script.push_back({k, k, 0, top});
            for (int al = top - 1; al >= 0; --al) {
                script.push_back({k, k, al + 1, al});
            }
        }
        return script;
    }

    static int64_t blocksOf(int width, int height) { return int64_t((width + 7) / 8) * ((height + 7) / 8); }

private:
    void marker(unsigned char code) {
        _bytes.push_back(0xFF);
        _bytes.push_back(code);
    }
    void segment(unsigned char code, const std::vector<unsigned char>& body) {
        marker(code);
        _bytes.push_back(static_cast<unsigned char>((body.size() + 2) >> 8));
        _bytes.push_back(static_cast<unsigned char>((body.size() + 2) & 0xFF));
        _bytes.insert(_bytes.end(), body.begin(), body.end());
    }
    void header(unsigned char frame, int width, int height) {
        marker(0xD8);
        std::vector<unsigned char> quant(65, 1);
        quant[0] = 0;
        segment(0xDB, quant);
        segment(frame,
                {8, static_cast<unsigned char>(height >> 8), static_cast<unsigned char>(height),
                 static_cast<unsigned char>(width >> 8), static_cast<unsigned char>(width), 1, 1, 0x11, 0});
    }
    // A Huffman table whose symbols all have codes of `length` bits.
    void table(unsigned char classAndId, const std::vector<unsigned char>& symbols, int length = 1) {
        std::vector<unsigned char> body(17, 0);
        body[0] = classAndId;
        body[size_t(length)] = static_cast<unsigned char>(symbols.size());
        body.insert(body.end(), symbols.begin(), symbols.end());
        segment(0xC4, body);
    }
    void sos(const Scan& scan) {
        segment(0xDA, {1, 1, 0x00, static_cast<unsigned char>(scan.ss), static_cast<unsigned char>(scan.se),
                       static_cast<unsigned char>((scan.ah << 4) | scan.al)});
    }
    void bits(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            _byte = static_cast<unsigned char>((_byte << 1) | ((value >> i) & 1));
            if (++_filled == 8) {
                put();
            }
        }
    }
    // Pads the last byte with ones.
    void flush() {
        while (_filled != 0) {
            bits(1, 1);
        }
    }
    void put() {
        _bytes.push_back(_byte);
        if (_byte == 0xFF) {
            _bytes.push_back(0x00);
        }
        _byte = 0;
        _filled = 0;
    }

    std::vector<unsigned char> _bytes;
    unsigned char _byte = 0;
    int _filled = 0;
};

} // namespace lark::test
