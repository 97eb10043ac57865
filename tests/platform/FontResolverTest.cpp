/*
 * Checks FontResolver against the engine's own font configuration: the family name taken from a
 * font name, the chain of faces a family resolves to, and which characters each face in that chain
 * covers.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/FontResolver.h"

namespace lark {
namespace {

// Last path component; with no slash find_last_of gives npos, which wraps to 0 when 1 is added, so
// the whole string comes back.
std::string baseName(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Only the last component's final extension goes: a dot in a folder name plays no part, and a name
// whose only dot is its first character is kept whole.
TEST(FontResolverTest, FamilyNameIsTheFileNameWithoutExtension) {
    struct Case {
        const char* fontName;
        const char* family;
    } cases[] = {
        {"Arial", "Arial"},     {"fonts/Arial.ttf", "Arial"}, {"/abs/path/Marker Felt.ttf", "Marker Felt"},
        {"a.b/c.d.otf", "c.d"}, {".hidden", ".hidden"},       {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontResolver::familyName(c.fontName), c.family) << c.fontName;
    }
}

// The engine's fonts.conf decides the faces; nothing of the machine's own
// font configuration may change them.
TEST(FontResolverTest, NamesResolveToTheConfiguredFaces) {
    struct Case {
        const char* family;
        bool found;
        const char* firstFace;
    } cases[] = {
        {"Arial", true, "LiberationSans-Regular.ttf"},
        {"Helvetica", true, "LiberationSans-Regular.ttf"},
        {"sans-serif", true, "LiberationSans-Regular.ttf"},
        {"arial", true, "LiberationSans-Regular.ttf"},
        {"WenQuanYi Micro Hei", true, "wqy-microhei.ttc"},
        {"DejaVu Sans", true, "DejaVuSans.ttf"},
        // Unknown names get the system font, never fontconfig's nearest guess.
        {"NoSuchFontAnywhere", false, "LiberationSans-Regular.ttf"},
        {"", false, "LiberationSans-Regular.ttf"},
    };
    for (const Case& c : cases) {
        const FontResolver::Chain* chain = FontResolver::getInstance().resolve(c.family);
        ASSERT_NE(chain, nullptr) << c.family;
        EXPECT_EQ(chain->isFound(), c.found) << c.family;
        // Every chain, even for an unknown name, holds at least a second face to fall back on.
        ASSERT_GT(chain->size(), 1u) << c.family;
        EXPECT_EQ(baseName(chain->file(0).path), c.firstFace) << c.family;
    }
}

TEST(FontResolverTest, LatinFamiliesFallBackToTheChineseFaceNext) {
    for (const char* family : {"Arial", "Helvetica", "sans-serif", "NoSuchFontAnywhere"}) {
        const FontResolver::Chain* chain = FontResolver::getInstance().resolve(family);
        ASSERT_NE(chain, nullptr);
        // Noto Sans CJK SC is face 2 of its collection.
        EXPECT_EQ(baseName(chain->file(1).path), "NotoSansCJK-Regular.ttc") << family;
        EXPECT_EQ(chain->file(1).index, 2) << family;
        // Coverage is asked per position in the chain: the first face has the Latin letter but not
        // the CJK one, which the second face has.
        EXPECT_FALSE(chain->covers(0, U'全')) << family;
        EXPECT_TRUE(chain->covers(1, U'全')) << family;
        EXPECT_TRUE(chain->covers(0, U'V')) << family;
    }
}

} // namespace
} // namespace lark
