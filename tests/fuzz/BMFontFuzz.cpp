// libFuzzer target: any bytes handed to BMFontConfiguration::createWithData
// either parse into a configuration whose characters have places and sizes
// of no less than zero, or fail; nothing is read or written outside the
// bytes and nothing leaks.
#include "core/AutoreleasePool.h"
#include "core/PoolManager.h"
#include "scene/BMFontConfiguration.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lark::BMFontConfiguration* configuration =
        lark::BMFontConfiguration::createWithData(data, size, "fuzz/font.fnt");
    if (configuration) {
        size_t found = 0;
        for (const lark::BMFontDef& character : configuration->getCharacters()) {
            const lark::Rect& rect = character.rect;
            if (!(rect.origin.x >= 0 && rect.origin.y >= 0 && rect.size.width >= 0 &&
                  rect.size.height >= 0)) {
                __builtin_trap();
            }
            found += configuration->getCharacterSet().count(character.charID);
            if (configuration->findCharacter(character.charID) == nullptr) {
                __builtin_trap();
            }
        }
        if (found != configuration->getCharacters().size() ||
            configuration->getCharacterSet().size() != configuration->getCharacters().size() ||
            configuration->getCommonHeight() < 0) {
            __builtin_trap();
        }
    }
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
    return 0;
}
