// TGA, the format tried when nothing else recognised the data.
#include "core/Log.h"
#include "rendering/Image.h"
#include "rendering/TgaImage.h"

namespace lark {

// Turns a failed decode's status into a log reason. Otherwise it picks the render format from the
// TGA type and depth, and the image takes the decoded pixels and their size.
bool Image::decodeTGA(const unsigned char* bytes, int64_t length) {
    std::unique_ptr<TgaImage> tga = tgaDecode(bytes, length);
    if (!tga || tga->status != TgaImage::OK) {
        // A null result is logged with the UNREADABLE status.
        const int status = tga ? tga->status : int(TgaImage::UNREADABLE);
        const char* why = "is no image this engine reads";
        switch (status) {
        case TgaImage::DATA_TOO_SHORT:
            why = "is too short for the size its TGA header declares";
            break;
        case TgaImage::UNSUPPORTED_DEPTH:
            why = "is a TGA of a depth this engine does not read";
            break;
        case TgaImage::COLOUR_MAPPED:
            why = "is a colour-mapped TGA, which this engine does not read";
            break;
        case TgaImage::UNSUPPORTED_TYPE:
            // tga is non-null here, since a null result always carries the UNREADABLE status. Type
            // 9 gets the colour-mapped reason; other types keep the general one.
            if (tga->type == 9) {
                why = "is a colour-mapped TGA, which this engine does not read";
            }
            break;
        default:
            break;
        }
        log("lark::Image: the data %s (as TGA: status %d)", why, status);
        return false;
    }
    PixelFormat format = PixelFormat::UNSET;
    // Types 2 and 10 accept 32, 24 or 16 bits per pixel and type 3 only 8. Every other combination
    // is refused.
    if (tga->type == 2 || tga->type == 10) {
        if (tga->pixelDepth == 32) {
            format = PixelFormat::RGBA8888;
        } else if (tga->pixelDepth == 24) {
            format = PixelFormat::RGB888;
        } else if (tga->pixelDepth == 16) {
            format = PixelFormat::RGBA5551;
        }
    } else if (tga->type == 3 && tga->pixelDepth == 8) {
        format = PixelFormat::L8;
    }
    if (format == PixelFormat::UNSET) {
        log("lark::Image: TGA of type %d with %d bits per pixel is not supported", tga->type,
            tga->pixelDepth);
        return false;
    }
    _width = tga->width;
    _height = tga->height;
    // For example, 64 x 32 pixels at 24 bits gives 6144 bytes.
    _dataLength = int64_t(_width) * _height * tga->pixelDepth / 8;
    _data = tga->takePixels();
    _renderFormat = format;
    _fileType = FileType::TGA;
    _premultipliedAlpha = false;
    return true;
}

} // namespace lark
