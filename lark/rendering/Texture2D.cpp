/*
 * Creates and updates GL 2D textures from raw pixels, images (with or without mipmaps) and
 * rendered text. It keeps a process-wide content generation that is bumped on every upload,
 * sub-image update and filter change, so readers of getContentGeneration can tell that texture
 * contents moved. initWithPixelData, initFromImage and initWithText all build MipmapLevel entries
 * and go through uploadMipmaps. uploadMipmaps checks the sizes, replaces any earlier GL name, sets
 * filtering and clamp wrapping, and records the dimensions. The texture's default program is
 * looked up lazily by getProgram, and text textures also record the rectangle of their non-zero
 * pixels.
 */
#include "rendering/Texture2D.h"

#include "core/Configuration.h"
#include "core/Director.h"
#include "core/Log.h"
#include "core/StringUtils.h"
#include "core/Truncate.h"
#include "platform/Device.h"
#include "platform/TextStyle.h"
#include "rendering/GLProgram.h"
#include "rendering/GLProgramCache.h"
#include "rendering/GLStateCache.h"
#include "rendering/Image.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lark {

namespace {

// AUTOMATIC makes initFromImage keep the image's render format and initWithText keep RGBA8888.
Texture2D::PixelFormat g_defaultPixelFormat = Texture2D::PixelFormat::AUTOMATIC;

/// Errors left by earlier GL calls would otherwise be taken for the upload's
/// own. Bounded, in case a lost context keeps reporting.
void drainGLErrors() {
    // The body is empty: the condition itself pops one error per turn, at most 64 in all.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

/// The largest of 8, 4, 2, 1 that divides the row length in bytes.
GLint unpackAlignmentFor(int64_t bytesPerRow) {
    // Example: a 12-byte row gives 4, and a 9-byte row gives 1.
    if (bytesPerRow % 8 == 0) {
        return 8;
    }
    if (bytesPerRow % 4 == 0) {
        return 4;
    }
    if (bytesPerRow % 2 == 0) {
        return 2;
    }
    return 1;
}

/// The smallest rectangle outside which every 32-bit pixel is zero; zero
/// size when all are.
Rect inkBounds(const unsigned char* pixels, int width, int height) {
    // Pixels are read as 4 bytes each; the caller checks that the buffer holds width × height × 4
    // bytes.
    const size_t rowBytes = size_t(width) * 4;
    // A row is clear when its first byte is 0 and every byte equals the next.
    const auto rowIsClear = [&](int y) {
        const unsigned char* row = pixels + size_t(y) * rowBytes;
        return row[0] == 0 && std::memcmp(row, row + 1, rowBytes - 1) == 0;
    };
    const auto pixelIsClear = [&](int x, int y) {
        uint32_t pixel;
        std::memcpy(&pixel, pixels + size_t(y) * rowBytes + size_t(x) * 4, 4);
        return pixel == 0;
    };
    int top = 0;
    while (top < height && rowIsClear(top)) {
        ++top;
    }
    if (top == height) {
        return Rect();
    }
    // This loop needs no lower bound, because the row at top is known to hold ink.
    int bottom = height;
    while (rowIsClear(bottom - 1)) {
        --bottom;
    }
    // Each row only needs looking at up to the edges found so far.
    int left = width;
    int right = 0;
    for (int y = top; y < bottom; ++y) {
        int x = 0;
        while (x < left && pixelIsClear(x, y)) {
            ++x;
        }
        left = std::min(left, x);
        x = width;
        while (x > right && pixelIsClear(x - 1, y)) {
            --x;
        }
        right = std::max(right, x);
    }
    // Example: a 10 × 4 image with ink only at (3,1) and (6,2) gives top 1, bottom 3, left 3,
    // right 7, so the result is Rect(3, 1, 4, 2).
    return Rect(float(left), float(top), float(right - left), float(bottom - top));
}

bool anyCompressedFamilySupported() {
    const Configuration* conf = Configuration::getInstance();
    return conf->supportsPVRTC() || conf->supportsETC1() || conf->supportsS3TC() || conf->supportsATITC();
}

} // namespace

Texture2D::Texture2D() = default;

Texture2D::~Texture2D() {
    // Releases the retained program before the GL name goes.
    setProgram(nullptr);
    if (_name != 0) {
        GLStateCache::deleteTexture(_name);
    }
}

std::string Texture2D::description() const {
    return formatString("<Texture2D | Name = %u | Dimensions = %ld x %ld | Coordinates = (%.2f, %.2f)>",
                        _name, static_cast<long>(_pixelWidth), static_cast<long>(_pixelHeight), _maxS, _maxT);
}

namespace {
// Main thread only, like every texture operation.
uint64_t g_contentGeneration = 0;
} // namespace

uint64_t Texture2D::getContentGeneration() {
    return g_contentGeneration;
}

void Texture2D::markContentChanged() {
    ++g_contentGeneration;
}

void Texture2D::setDefaultPixelFormat(PixelFormat format) {
    g_defaultPixelFormat = format;
}

Texture2D::PixelFormat Texture2D::getDefaultPixelFormat() {
    return g_defaultPixelFormat;
}

const Texture2D::FormatDescriptorTable& Texture2D::getFormatDescriptors() {
    return pixelFormatDescriptors();
}

int Texture2D::getBitsPerPixel() const {
    const FormatDescriptor* descriptor = findPixelFormatDescriptor(_pixelFormat);
    return descriptor ? descriptor->bitsPerPixel : 0;
}

Size Texture2D::getContentSize() const {
    // _contentSize is kept in pixels; for example, 200 pixels at a scale factor of 2 gives 100.
    return _contentSize / Director::getInstance()->getContentScaleFactor();
}

void Texture2D::setProgram(GLProgram* program) {
    // Retaining before releasing keeps a program alive when it is set again on the same texture.
    safeRetain(program);
    safeRelease(_program);
    _program = program;
    _defaultProgramPending = false;
}

GLProgram* Texture2D::getProgram() const {
    // The lookup happens once: if the cache is absent or returns null, _program stays null and the
    // lookup is not retried.
    if (_defaultProgramPending) {
        _defaultProgramPending = false;
        GLProgramCache* programs = GLProgramCache::getInstance();
        _program = programs ? programs->getProgram(GLProgramCache::SHADER_NAME_POSITION_TEXTURE) : nullptr;
        safeRetain(_program);
    }
    return _program;
}

bool Texture2D::uploadMipmaps(const MipmapLevel* levels, int count, PixelFormat format, int width,
                              int height) {
    const FormatDescriptor* descriptor = findPixelFormatDescriptor(format);
    // Bad arguments are rejected before any GL state is touched.
    if (!levels || count < 1 || !descriptor || width < 0 || height < 0) {
        return false;
    }
    // For compressed formats only the support of any compressed family is checked, and the level
    // lengths go unchecked.
    if (descriptor->compressed && !anyCompressedFamilySupported()) {
        return false;
    }
    if (!descriptor->compressed) {
        // GL reads w × h pixels of every level: a shorter buffer would be overrun.
        int64_t w = width, h = height;
        for (int i = 0; i < count; ++i) {
            // Example: a 16 × 8 RGBA8888 upload needs 512 bytes at level 0 and 128 at level 1, and
            // each side halves down to a minimum of 1. A level with null data is not checked.
            const int64_t needed = w * h * descriptor->bitsPerPixel / 8;
            if (levels[i].data && (levels[i].length < 0 || levels[i].length < needed)) {
                log("Texture2D: level %d holds %d bytes, %lld needed", i, levels[i].length,
                    static_cast<long long>(needed));
                return false;
            }
            w = std::max<int64_t>(w >> 1, 1);
            h = std::max<int64_t>(h >> 1, 1);
        }
    }

    drainGLErrors();
    GLint alignment = 1;
    // Mipmapped and compressed uploads use an alignment of 1, and only a single uncompressed level
    // gets the alignment derived from its row length.
    if (count == 1 && !descriptor->compressed) {
        alignment = unpackAlignmentFor(int64_t(width) * descriptor->bitsPerPixel / 8);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    if (_name != 0) {
        GLStateCache::deleteTexture(_name);
        _name = 0;
    }
    // Each upload gets a fresh name, so an earlier texture's levels never mix with the new ones.
    glGenTextures(1, &_name);
    GLStateCache::bindTexture2D(_name);
    // The generation is bumped before the upload, so a failed upload still counts as a change.
    markContentChanged();

    GLint minFilter;
    if (count == 1) {
        minFilter = _linearFiltering ? GL_LINEAR : GL_NEAREST;
    } else {
        // With mipmaps, minification picks the nearest level.
        minFilter = _linearFiltering ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, _linearFiltering ? GL_LINEAR : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    int w = width;
    int h = height;
    for (int i = 0; i < count; ++i) {
        if (descriptor->compressed) {
            glCompressedTexImage2D(GL_TEXTURE_2D, i, descriptor->internalFormat, w, h, 0, levels[i].length,
                                   levels[i].data);
        } else {
            glTexImage2D(GL_TEXTURE_2D, i, static_cast<GLint>(descriptor->internalFormat), w, h, 0,
                         descriptor->format, descriptor->type, levels[i].data);
        }
        // The upload returns at the first level GL rejects, and the fields below are then not
        // updated.
        const GLenum error = glGetError();
        if (error != GL_NO_ERROR) {
            log("Texture2D: GL error 0x%04X uploading level %d (%d x %d)", error, i, w, h);
            return false;
        }
        w = std::max(w >> 1, 1);
        h = std::max(h >> 1, 1);
    }

    // The content size is recorded in pixels, and the ink rectangle is reset to the whole texture.
    _contentSize = Size(static_cast<float>(width), static_cast<float>(height));
    _inkRect = Rect(Vec2::ZERO, _contentSize);
    _pixelWidth = width;
    _pixelHeight = height;
    _pixelFormat = format;
    _maxS = 1.0f;
    _maxT = 1.0f;
    _hasPremultipliedAlpha = false;
    _hasMipmaps = count > 1;
    // Most textures are drawn by their nodes' programs: the texture's own is
    // fetched only when someone asks for it.
    setProgram(nullptr);
    _defaultProgramPending = true;
    return true;
}

bool Texture2D::initWithPixelData(const void* data, int64_t length, PixelFormat format, int width, int height,
                                  const Size& /*contentSize*/) {
    // A MipmapLevel holds a 32-bit length, so longer buffers are refused.
    if (length > INT32_MAX) {
        return false;
    }
    MipmapLevel level;
    level.data = static_cast<unsigned char*>(const_cast<void*>(data));
    level.length = static_cast<int32_t>(length);
    return uploadMipmaps(&level, 1, format, width, height);
}

bool Texture2D::initFromImage(Image* image) {
    return initFromImage(image, g_defaultPixelFormat);
}

// The requested format applies only to single-level uncompressed images; mipmapped and compressed
// ones keep the image's own format.
bool Texture2D::initFromImage(Image* image, PixelFormat format) {
    if (!image) {
        return false;
    }
    const int maxSize = Configuration::getInstance()->getMaxTextureSize();
    if (image->getWidth() > maxSize || image->getHeight() > maxSize) {
        log("Texture2D: image of %d x %d is larger than the largest texture (%d)", image->getWidth(),
            image->getHeight(), maxSize);
        return false;
    }
    const PixelFormat imageFormat = image->getRenderFormat();
    if (format == PixelFormat::AUTOMATIC || format == PixelFormat::UNSET) {
        format = imageFormat;
    }

    if (image->getNumberOfMipmaps() > 1) {
        return uploadMipmaps(image->getMipmaps(), image->getNumberOfMipmaps(), imageFormat, image->getWidth(),
                             image->getHeight());
    }
    if (image->getDataLength() > INT32_MAX) {
        return false;
    }
    if (image->isCompressed()) {
        MipmapLevel level;
        level.data = image->getData();
        level.length = static_cast<int32_t>(image->getDataLength());
        return uploadMipmaps(&level, 1, imageFormat, image->getWidth(), image->getHeight());
    }

    unsigned char* pixels = nullptr;
    int64_t length = 0;
    // convertToFormat returns the format it produced, and may hand back the image's own buffer,
    // which is then not freed.
    const PixelFormat uploadFormat =
        convertToFormat(image->getData(), image->getDataLength(), imageFormat, format, &pixels, &length);
    MipmapLevel level;
    level.data = pixels;
    level.length = static_cast<int32_t>(length);
    const bool uploaded = uploadMipmaps(&level, 1, uploadFormat, image->getWidth(), image->getHeight());
    if (pixels != image->getData()) {
        std::free(pixels);
    }
    // This is set after the upload because uploadMipmaps resets it to false.
    _hasPremultipliedAlpha = image->hasPremultipliedAlpha();
    return uploaded;
}

bool Texture2D::updateSubImage(const void* data, int x, int y, int width, int height) {
    if (_name == 0) {
        return false;
    }
    const FormatDescriptor* descriptor = findPixelFormatDescriptor(_pixelFormat);
    if (!descriptor || descriptor->compressed) {
        return false;
    }
    drainGLErrors();
    // The alignment follows the width of the updated rectangle, not of the texture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignmentFor(int64_t(width) * descriptor->bitsPerPixel / 8));
    GLStateCache::bindTexture2D(_name);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, descriptor->format, descriptor->type, data);
    markContentChanged();
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log("Texture2D: GL error 0x%04X updating %d x %d at (%d, %d)", error, width, height, x, y);
        return false;
    }
    // New pixels may be anywhere now.
    _inkRect = Rect(Vec2::ZERO, _contentSize);
    return true;
}

// Both filters are applied to the bound texture, and the generation is bumped because sampling
// changes the picture.
void Texture2D::applyFilters(bool linear) {
    if (_name == 0) {
        return;
    }
    GLStateCache::bindTexture2D(_name);
    GLint minFilter;
    if (_hasMipmaps) {
        minFilter = linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else {
        minFilter = linear ? GL_LINEAR : GL_NEAREST;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    markContentChanged();
}

void Texture2D::setNearestFiltering() {
    // An unchanged setting returns early, so no GL call is made and the generation does not move.
    if (!_linearFiltering) {
        return;
    }
    _linearFiltering = false;
    applyFilters(false);
}

void Texture2D::setLinearFiltering() {
    if (_linearFiltering) {
        return;
    }
    _linearFiltering = true;
    applyFilters(true);
}

bool Texture2D::initWithText(const char* text, const TextStyle& style) {
    if (!text || !*text) {
        return false;
    }

    uint8_t vertical;
    // The alignment byte carries the vertical code in its high nibble and the horizontal code in
    // its low one; for example, CENTER with LEFT gives 0x31. An unknown vertical alignment fails,
    // while any horizontal alignment other than LEFT or CENTER gives 0x2.
    switch (style.vAlignment) {
    case TextVAlignment::TOP:
        vertical = 0x1;
        break;
    case TextVAlignment::CENTER:
        vertical = 0x3;
        break;
    case TextVAlignment::BOTTOM:
        vertical = 0x2;
        break;
    default:
        return false;
    }
    uint8_t horizontal;
    switch (style.hAlignment) {
    case TextHAlignment::LEFT:
        horizontal = 0x1;
        break;
    case TextHAlignment::CENTER:
        horizontal = 0x3;
        break;
    default:
        horizontal = 0x2;
        break;
    }
    const uint8_t alignment = static_cast<uint8_t>(vertical << 4 | horizontal);

    // Sizes are scaled so the bitmap comes out in pixels; the font size is truncated to an
    // integer, and the shadow is turned off.
    const float scale = Director::getInstance()->getContentScaleFactor();
    TextStyle scaled = style;
    scaled.fontSize = truncateToInt(style.fontSize * scale);
    scaled.dimensions = Size(style.dimensions.width * scale, style.dimensions.height * scale);
    scaled.stroke.size = style.stroke.size * scale;
    scaled.shadow.enabled = false;

    int width = 0;
    int height = 0;
    bool premultiplied = false;
    Data bitmap = Device::renderTextToBitmap(text, scaled, alignment, width, height, premultiplied);
    if (bitmap.isEmpty()) {
        return false;
    }

    unsigned char* pixels = bitmap.getBytes();
    int64_t length = bitmap.getSize();
    PixelFormat format = PixelFormat::RGBA8888;
    // The bitmap is converted only when the default format is set to something other than
    // AUTOMATIC or RGBA8888.
    if (g_defaultPixelFormat != PixelFormat::AUTOMATIC && g_defaultPixelFormat != PixelFormat::RGBA8888) {
        format = convertToFormat(bitmap.getBytes(), bitmap.getSize(), PixelFormat::RGBA8888,
                                 g_defaultPixelFormat, &pixels, &length);
    }
    const bool uploaded = initWithPixelData(pixels, length, format, width, height, Size());
    if (pixels != bitmap.getBytes()) {
        std::free(pixels);
    }
    // Ink bounds are taken from the unconverted RGBA bitmap, and only when it holds the width ×
    // height × 4 bytes that inkBounds reads.
    if (uploaded && bitmap.getSize() >= int64_t(width) * height * 4) {
        _inkRect = inkBounds(bitmap.getBytes(), width, height);
    }
    // This is set after the upload because uploadMipmaps resets it to false.
    _hasPremultipliedAlpha = premultiplied;
    return uploaded;
}

} // namespace lark
