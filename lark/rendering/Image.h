#pragma once

#include "core/Ref.h"
#include "rendering/MipmapLevel.h"
#include "rendering/PixelFormat.h"

#include <cstdint>
#include <functional>
#include <string>

namespace lark {

/// Encoded image bytes turned into pixels in memory, and pixels written out as
/// a PNG or JPEG file. The kind of data is recognised by its content, after
/// unwrapping gzip or LKZ. Rows are stored top first, but for a TGA's, which
/// come bottom first whatever the file's origin.
///
/// A failed initialiser leaves the image empty: no data, size 0 x 0, render
/// format UNSET, file type UNKNOWN.
class Image : public Ref {
public:
    /// What the content was recognised as.
    enum class FileType : int {
        JPEG = 0,
        PNG = 1,
        TIFF = 2,
        WEBP = 3,
        PVR = 4,
        ETC = 5,
        S3TC = 6,
        ATITC = 7,
        TGA = 8,
        UNKNOWN = 10,
    };

    static constexpr int MAX_MIPMAPS = 16;

    Image();
    ~Image() override;

    /// Reads the whole file and decodes it. False when the file yields no bytes.
    bool initFromFile(const std::string& path);
    /// The same with the path taken verbatim.
    bool initFromFullPath(const std::string& fullPath);
    /// Decodes encoded bytes, possibly wrapped in gzip or LKZ.
    bool initFromEncodedData(const unsigned char* bytes, int64_t length);
    /// Copies width x height RGBA8888 pixels (top row first). False for an
    /// empty or oversized image, or when length is below width x height x 4.
    /// bitsPerComponent is not consulted.
    bool initFromRawRGBA(const unsigned char* bytes, int64_t length, int width, int height,
                         int bitsPerComponent, bool premultiplied);

    /// Writes a PNG when the lower-cased path contains ".png", else a JPEG of
    /// the highest quality. 24 bits per pixel for a JPEG or when toRGB is set;
    /// a PNG of an image with alpha keeps it (stored straight, un-premultiplied
    /// when the image is premultiplied). Only RGBA8888 and RGB888 images are
    /// written. The file appears whole at the path. False when nothing was written.
    bool writeToFile(const std::string& path, bool toRGB);

    /// Shrinks the pixels to at most maxWidth x maxHeight, each side on its
    /// own (a side already within its bound is kept); every new pixel is the
    /// average of the source pixels it covers. Only single-level images with
    /// 8 bits per channel (RGBA8888, BGRA8888, RGB888, LA88, L8, A8) can be
    /// shrunk. False, the image unchanged, for other formats or bounds below 1.
    bool scaleDown(int maxWidth, int maxHeight);

    /// The kind of encoded data, by content alone (no unwrapping).
    static FileType detectFileType(const unsigned char* bytes, int64_t length);

    /// The format a GPU-compressed format is kept in on this GPU: ETC becomes
    /// RGB888 (ETC1 data is always decoded), PVRTC becomes RGBA8888 unless the
    /// configuration reports PVRTC support; other formats stay.
    static PixelFormat devicePixelFormat(PixelFormat format);
    /// Whether PVR version 2 files carry premultiplied alpha (false until set).
    static void setPVRv2AlphaPremultiplied(bool premultiplied);

    /// The alpha and compressed flags of the render format in the pixel-format
    /// table; false for formats outside it.
    bool hasAlpha() const;
    bool isCompressed() const;

    unsigned char* getData() const { return _data; }
    int64_t getDataLength() const { return _dataLength; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    FileType getFileType() const { return _fileType; }
    PixelFormat getRenderFormat() const { return _renderFormat; }
    const MipmapLevel* getMipmaps() const { return _mipmaps; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    bool hasPremultipliedAlpha() const { return _premultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }

private:
    bool decodePNG(const unsigned char* bytes, int64_t length);
    bool decodeJPEG(const unsigned char* bytes, int64_t length);
    bool decodeTIFF(const unsigned char* bytes, int64_t length);
    bool decodeWebP(const unsigned char* bytes, int64_t length);
    bool decodePVR(const unsigned char* bytes, int64_t length);
    bool decodePVRv2(const unsigned char* bytes, int64_t length);
    bool decodePVRv3(const unsigned char* bytes, int64_t length);
    bool decodePKM(const unsigned char* bytes, int64_t length);
    bool decodeDDS(const unsigned char* bytes, int64_t length);
    bool decodeKTX(const unsigned char* bytes, int64_t length);
    bool decodeTGA(const unsigned char* bytes, int64_t length);
    /// Takes `available` bytes of a PVR file's pixel data in `format` (after
    /// checking the format and the size) and reads its levels.
    bool readPVRPixels(PixelFormat format, uint32_t width, uint32_t height, const unsigned char* pixels,
                       int64_t available, int levelCount, int64_t levelDataLength);
    /// Fills the levels of a PVR file from `_data` (the bytes after its
    /// header), decoding PVRTC and ETC1 levels in software where the GPU
    /// cannot take them. `levelCount` 0 means: as many as the data holds.
    bool readPVRLevels(PixelFormat format, int bitsPerPixel, int levelCount, int64_t dataLength);
    /// Where one level of a DDS or KTX file lies in the file.
    struct BlockLevel {
        int64_t offset;
        int64_t length;
        int width;
        int height;
    };
    /// Turns one level's bytes into width x height RGBA8888 pixels, every one written.
    using LevelDecoder = std::function<void(const uint8_t* data, uint8_t* output, int width, int height)>;
    /// Keeps the levels' blocks (a copy from the first level to the end of
    /// the file) in `compressedFormat`, or decodes every level with `decode`
    /// into one RGBA8888 buffer. At least one level.
    bool storeBlockLevels(const unsigned char* bytes, int64_t length, const BlockLevel* levels, int count,
                          bool keepCompressed, PixelFormat compressedFormat, const LevelDecoder& decode);
    bool decodeByType(const unsigned char* bytes, int64_t length);

    /// Each colour byte c of RGBA8888 data becomes c * (a + 1) >> 8.
    void premultiplyAlpha();

    /// Releases the pixels and levels and returns every field but the file
    /// path to its value after construction.
    void clear();

    unsigned char* _data = nullptr;
    int64_t _dataLength = 0;
    int _width = 0;
    int _height = 0;
    bool _unpacked = false;
    FileType _fileType = FileType::UNKNOWN;
    PixelFormat _renderFormat = PixelFormat::UNSET;
    MipmapLevel _mipmaps[MAX_MIPMAPS];
    int _numberOfMipmaps = 0;
    bool _premultipliedAlpha = true;
    std::string _filePath;
};

} // namespace lark
