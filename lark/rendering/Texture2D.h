#pragma once

#include "core/Rect.h"
#include "core/Ref.h"
#include "core/Size.h"
#include "rendering/MipmapLevel.h"
#include "rendering/PixelFormat.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <map>
#include <string>

namespace lark {

class GLProgram;
class Image;
struct TextStyle;

/// One GL 2D texture and what drawing code needs to know about it: pixel
/// format, size in pixels and points, filtering, and whether its colours are
/// premultiplied by alpha. Main thread only: every operation may touch GL.
class Texture2D : public Ref {
public:
    using PixelFormat = lark::PixelFormat;
    using FormatDescriptor = PixelFormatDescriptor;
    using FormatDescriptorTable = std::map<PixelFormat, FormatDescriptor>;

    Texture2D();
    ~Texture2D() override;

    /// "<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>".
    virtual std::string description() const;

    /// The format image and text textures are converted to (AUTOMATIC at
    /// start: keep the source's own format).
    static void setDefaultPixelFormat(PixelFormat format);
    static PixelFormat getDefaultPixelFormat();

    /// The uploadable formats and how GL takes them.
    static const FormatDescriptorTable& getFormatDescriptors();

    /// A count that grows with every change of any texture's pixels or
    /// sampling (an upload, a sub-image update, a filter change): a frame
    /// whose commands are unchanged still looks different when it grew.
    static uint64_t getContentGeneration();
    /// Counts a change made to a GL texture outside this class.
    static void markContentChanged();

    /// Converts pixels of one of the plain formats (L8, LA88, RGB888,
    /// RGBA8888) to another format. Returns the format of *outData. When the
    /// target equals the source, is AUTOMATIC, or is not one the source's
    /// converter handles, *outData is `data` itself and the source format is
    /// returned. Otherwise *outData is a new buffer from malloc, to be freed by
    /// the caller, holding every complete source pixel converted; 16-bit
    /// outputs are native-order words.
    static PixelFormat convertToFormat(const unsigned char* data, int64_t length, PixelFormat source,
                                       PixelFormat target, unsigned char** outData, int64_t* outLength);

    /// Replaces the texture's GL texture with `count` levels of pixel data in
    /// `format`, the first of width × height pixels, each next level half the
    /// size (at least 1). False for no levels, a format outside the table,
    /// compressed data the GPU cannot take, a level shorter than its pixels,
    /// or a GL error while uploading.
    bool uploadMipmaps(const MipmapLevel* levels, int count, PixelFormat format, int width, int height);

    /// One level of pixels; `contentSize` is not used (the content size
    /// becomes width × height). Null data leaves the texture's pixels undefined.
    bool initWithPixelData(const void* data, int64_t length, PixelFormat format, int width, int height,
                           const Size& contentSize);

    /// Replaces a rectangle of level 0 with pixels already in the texture's
    /// format, rows tightly packed. False without a GL texture or on a GL error.
    bool updateSubImage(const void* data, int x, int y, int width, int height);

    /// A texture of the image, converted to the default pixel format.
    bool initFromImage(Image* image);
    /// A texture of the image, converted to `format` (AUTOMATIC or UNSET keep
    /// the image's own format). Images with mipmap levels or compressed data
    /// are uploaded as they are.
    bool initFromImage(Image* image, PixelFormat format);

    /// A texture of a UTF-8 text rendered by the device in a system font.
    /// Also notes the text's inked rectangle (see getInkRectInPixels).
    bool initWithText(const char* text, const TextStyle& style);

    /// The smallest rectangle of pixels (origin at the top-left pixel, y
    /// downwards) outside which every pixel of level 0 is all zero: the
    /// text's ink for a text texture (zero size when nothing is inked), the
    /// whole texture for every other and after any updateSubImage.
    const Rect& getInkRectInPixels() const { return _inkRect; }

    void setNearestFiltering();
    void setLinearFiltering();

    void setProgram(GLProgram* program);
    /// The program that draws the texture: after an upload the built-in
    /// "ShaderPositionTexture", fetched from the program cache (and so
    /// compiled) when first asked for, unless another one was set since.
    GLProgram* getProgram() const;

    PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getPixelWidth() const { return _pixelWidth; }
    int getPixelHeight() const { return _pixelHeight; }
    GLuint getName() const { return _name; }
    float getMaxS() const { return _maxS; }
    float getMaxT() const { return _maxT; }
    const Size& getContentSizeInPixels() const { return _contentSize; }
    /// The content size in points: pixels divided by the director's content scale factor.
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    bool hasMipmaps() const { return _hasMipmaps; }
    bool isLinearFiltering() const { return _linearFiltering; }
    /// The table's bits per pixel of the texture's format; 0 for AUTOMATIC and UNSET.
    int getBitsPerPixel() const;

private:
    void applyFilters(bool linear);

    PixelFormat _pixelFormat = PixelFormat::AUTOMATIC;
    int _pixelWidth = 0;
    int _pixelHeight = 0;
    GLuint _name = 0;
    float _maxS = 0.0f;
    float _maxT = 0.0f;
    Size _contentSize;
    Rect _inkRect;
    bool _hasPremultipliedAlpha = false;
    bool _hasMipmaps = false;
    mutable GLProgram* _program = nullptr;
    mutable bool _defaultProgramPending = false; ///< the upload's program is still to be fetched
    bool _linearFiltering = true;
};

} // namespace lark
