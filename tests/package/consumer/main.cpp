// Uses the engine through its one public include: writes a picture as PNG,
// reads it back and checks the pixels, and asks the platform layer whether
// an address may be opened. The director is referenced so that the frame
// loop, the renderer and the platform's view link as well.
#include "lark.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PNG-PATH\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const unsigned char pixels[2 * 1 * 4] = {255, 0, 0, 255, 0, 0, 255, 255};

    lark::Image* written = new lark::Image();
    const bool saved =
        written->initFromRawRGBA(pixels, sizeof pixels, 2, 1, 8, false) && written->writeToFile(path, false);
    written->release();

    lark::Image* read = new lark::Image();
    const bool loaded = read->initFromFullPath(path) && read->getWidth() == 2 && read->getHeight() == 1 &&
                        read->getDataLength() == 8;
    bool same = loaded;
    for (int i = 0; same && i < 8; ++i) {
        same = read->getData()[i] == pixels[i];
    }
    read->release();

    const bool urls = lark::LKPlatformApplication::isOpenableURL("https://example.org/") &&
                      !lark::LKPlatformApplication::isOpenableURL("file:///etc/passwd");
    lark::Director* (*director)() = &lark::Director::getInstance;

    std::printf("lark consumer: saved %d, read back %d, urls %d\n", saved, same, urls);
    return saved && same && urls && director ? 0 : 1;
}
