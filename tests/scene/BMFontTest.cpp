/*
 * Checks that BMFont descriptors, in text and binary form, become configurations and font atlases
 * with the expected letters, padding, page picture and kerning, and that malformed ones are
 * refused. The helpers build binary descriptors byte by byte. The fixture writes descriptors into
 * a temporary folder beside a copy of the fixture picture, so the picture path resolves there.
 * TearDown purges the configuration cache, so each test loads its descriptors anew.
 */
#include "scene/BMFontConfiguration.h"

#include "core/AutoreleasePool.h"
#include "core/PoolManager.h"
#include "rendering/Texture2D.h"
#include "scene/FontAtlas.h"
#include "scene/FontFNT.h"
#include "scene/FontFixtures.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using lark::BMFontConfiguration;
using lark::FontAtlas;
using lark::FontFNT;
using lark::FontLetterDefinition;
using lark::test::fontFixture;
using lark::test::readFile;
using lark::test::TempFolder;

// The unique_ptr deleter calls release() instead of delete, so the pointer gives up its reference
// to the atlas and does not destroy it directly.
struct AtlasRelease {
    void operator()(FontAtlas* atlas) const { atlas->release(); }
};
using AtlasPtr = std::unique_ptr<FontAtlas, AtlasRelease>;

// Little-endian pieces of binary descriptors.
std::string le32(uint32_t v) {
    // The lowest byte comes first: le32(0x10042) gives the bytes 42 00 01 00.
    return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string le16(uint16_t v) {
    return std::string{char(v), char(v >> 8)};
}
// A block is one type byte, then the content size as four little-endian bytes, then the content:
// block(2, le16(17)) is 02 02 00 00 00 11 00.
std::string block(int type, const std::string& content) {
    return std::string(1, char(type)) + le32(uint32_t(content.size())) + content;
}
// Each record is 20 bytes: id (4), then x, y, width, height, xoffset 1, yoffset 2 and xadvance
// width+1 (2 each), then the page byte and a channel byte of 0x0f.
std::string charRecord(uint32_t id, int x, int y, int w, int h, int page = 0) {
    return le32(id) + le16(uint16_t(x)) + le16(uint16_t(y)) + le16(uint16_t(w)) + le16(uint16_t(h)) +
           le16(1) + le16(2) + le16(uint16_t(w + 1)) + std::string(1, char(page)) + std::string(1, '\x0f');
}
// Each record is 10 bytes: two 32-bit codes and a 16-bit amount, where a negative amount is stored
// in two's complement.
std::string kerningRecord(uint32_t first, uint32_t second, int16_t amount) {
    return le32(first) + le32(second) + le16(uint16_t(amount));
}

class BMFontTest : public lark::test::FontFixture {
protected:
    // The cache is purged before the base teardown, so a configuration cached under a temporary
    // path cannot reach a later test.
    void TearDown() override {
        FontFNT::purgeConfigurationCache();
        FontFixture::TearDown();
    }

    // Page file names resolve against this path's folder, which is how "first.png" becomes
    // "/fonts/first.png" in the tests below.
    static BMFontConfiguration* parse(const std::string& bytes, const std::string& file = "/fonts/test.fnt") {
        return BMFontConfiguration::createWithData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                   bytes.size(), file);
    }

    // A descriptor in a fresh folder beside a copy of the fixture picture.
    std::string writeFont(const std::string& name, const std::string& bytes) {
        // The picture is copied on every call, so each descriptor written here finds
        // "dejavu-24.png" next to it.
        _folder.write("dejavu-24.png", readFile(fontFixture("dejavu-24.png")));
        _folder.write(name, bytes);
        return _folder / name;
    }

    static AtlasPtr atlasOf(const std::string& file, const lark::Vec2& offset = lark::Vec2::ZERO) {
        FontFNT* font = FontFNT::create(file, offset);
        // When FontFNT::create fails, the result is an empty AtlasPtr, so a test can check the
        // atlas as a boolean.
        return AtlasPtr(font ? font->createFontAtlas() : nullptr);
    }

    TempFolder _folder;
};

TEST_F(BMFontTest, TextAndBinaryFormsOfOneFontGiveTheSameLetters) {
    AtlasPtr text = atlasOf(fontFixture("dejavu-24.fnt"));
    AtlasPtr binary = atlasOf(fontFixture("dejavu-24-binary.fnt"));
    ASSERT_TRUE(text && binary);
    EXPECT_EQ(text->getCommonLineHeight(), 29);
    EXPECT_EQ(binary->getCommonLineHeight(), text->getCommonLineHeight());
    ASSERT_EQ(text->getLetterDefinitions().size(), 95u);
    ASSERT_EQ(binary->getLetterDefinitions().size(), 95u);
    // Every letter of the text form must exist in the binary form with equal place, size, offsets
    // and advance.
    for (const auto& entry : text->getLetterDefinitions()) {
        SCOPED_TRACE(int(entry.first));
        FontLetterDefinition other;
        ASSERT_TRUE(binary->getLetterDefinitionForChar(entry.first, other));
        const FontLetterDefinition& d = entry.second;
        EXPECT_EQ(other.U, d.U);
        EXPECT_EQ(other.V, d.V);
        EXPECT_EQ(other.width, d.width);
        EXPECT_EQ(other.height, d.height);
        EXPECT_EQ(other.offsetX, d.offsetX);
        EXPECT_EQ(other.offsetY, d.offsetY);
        EXPECT_EQ(other.xAdvance, d.xAdvance);
        EXPECT_TRUE(d.validDefinition && other.validDefinition);
        // All letters sit on page 0, so each one uses texture 0.
        EXPECT_EQ(d.textureID, 0);
    }
    // Both show the fixture's picture as page 0.
    ASSERT_NE(text->getTexture(0), nullptr);
    EXPECT_EQ(text->getTexture(0), binary->getTexture(0));
    EXPECT_EQ(text->getTexture(0)->getPixelWidth(), 256);

    // And the letters are the descriptor's own numbers.
    const std::string descriptor = readFile(fontFixture("dejavu-24.fnt"));
    // The expected numbers come straight from the descriptor text, so the atlas is checked against
    // the file and not against the parser.
    const size_t line = descriptor.find("char id=65 ");
    ASSERT_NE(line, std::string::npos);
    int x, y, w, h, xo, yo, xa;
    // sscanf returns 7 only when every field matched in exactly this order.
    ASSERT_EQ(std::sscanf(descriptor.c_str() + line,
                          "char id=65 x=%d y=%d width=%d height=%d xoffset=%d yoffset=%d xadvance=%d", &x, &y,
                          &w, &h, &xo, &yo, &xa),
              7);
    FontLetterDefinition a;
    ASSERT_TRUE(text->getLetterDefinitionForChar(u'A', a));
    EXPECT_EQ(a.U, x);
    EXPECT_EQ(a.V, y);
    EXPECT_EQ(a.width, w);
    EXPECT_EQ(a.height, h);
    EXPECT_EQ(a.offsetX, xo);
    EXPECT_EQ(a.offsetY, yo);
    EXPECT_EQ(a.xAdvance, xa);

    // Kerning of the pair at the second letter, in both forms.
    for (auto* atlas : {text.get(), binary.get()}) {
        int count = 0;
        // One kerning value is returned per letter. Index 1 belongs to "V" after "A", and that
        // pair must pull the letters closer.
        auto kernings = atlas->getFont()->getHorizontalKerningForTextUTF16(u"AVx", count);
        ASSERT_TRUE(kernings);
        ASSERT_EQ(count, 3);
        EXPECT_EQ(kernings[0], 0);
        EXPECT_LT(kernings[1], 0);
        EXPECT_EQ(kernings[2], 0);
    }
}

TEST_F(BMFontTest, TextDescriptorLines) {
    // The second kerning line uses 65601, which is 0x10041. The last char line ends without a line
    // feed.
    BMFontConfiguration* config =
        parse("info face=\"x\" size=10 padding=1,2,3,4 spacing=1,1\n"
              "common lineHeight=12 base=9 scaleW=64 scaleH=64 pages=1\n"
              "page id=0 file=\"first.png\"\n"
              "page id=1 file=\"second.png\"\n"
              "chars count=1000\n"
              "char id=65 x=1 y=2 width=3 height=4 xoffset=-1 yoffset=2 xadvance=5\n"
              "char id=66 x=5 y=2 width=3 height=4 xoffset=0 yoffset=2 xadvance=4\n"
              "kerning first=65 second=66 amount=-2\n"
              "kerning first=65 second=65601 amount=3\n"
              "char id=67 x=9 y=2 width=3 height=4 xoffset=0 yoffset=2 xadvance=4");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getCommonHeight(), 12);
    const lark::BMFontPadding& padding = config->getPadding();
    EXPECT_EQ(padding.top, 1);
    EXPECT_EQ(padding.right, 2);
    EXPECT_EQ(padding.bottom, 3);
    EXPECT_EQ(padding.left, 4);
    EXPECT_EQ(config->getAtlasName(), "/fonts/first.png") << "the picture of page 0, the one loaded";
    // "chars count" is no character.
    ASSERT_EQ(config->getCharacters().size(), 3u) << "the last line counts without a line feed";
    EXPECT_NE(config->findCharacter(67), nullptr);
    const lark::BMFontDef* a = config->findCharacter(65);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->rect.origin.x, 1);
    EXPECT_EQ(a->rect.size.height, 4);
    EXPECT_EQ(a->xOffset, -1);
    EXPECT_EQ(a->xAdvance, 5);
    // The character set is built from the char lines alone; "chars count=1000" adds nothing to it.
    EXPECT_EQ(config->getCharacterSet(), (std::set<unsigned>{65, 66, 67}));
    EXPECT_EQ(config->getKerningAmount(65, 66), -2);
    EXPECT_EQ(config->getKerningAmount(65, 0x41), 3) << "0x10041 is kept by its low 16 bits";
    EXPECT_EQ(config->getKerningAmount(66, 65), 0);

    // No line feed at all: the one line is read.
    BMFontConfiguration* single = parse("common lineHeight=12 base=9");
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->getCommonHeight(), 12);
    EXPECT_TRUE(single->getCharacterSet().empty());

    // A second line for page 0 replaces the first.
    BMFontConfiguration* twice = parse("page id=0 file=\"a.png\"\npage id=0 file=\"b.png\"\n");
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(twice->getAtlasName(), "/fonts/b.png");
}

TEST_F(BMFontTest, BinaryDescriptorBlocks) {
    // Two 20-byte records take 40 bytes, and the 5 trailing 'x' bytes cannot form a third, which
    // gives the 45 bytes and two characters asserted below.
    const std::string chars =
        charRecord(65, 1, 2, 3, 4) + charRecord(0x10042, 5, 2, 3, 4) + std::string(5, 'x');
    // Three 10-byte records make the 30 bytes counted below.
    const std::string pairs =
        kerningRecord(65, 66, -2) + kerningRecord(66, 65, 1) + kerningRecord(65, 0x10041, 3);
    // Bytes 7 to 10 of the info block are read as padding top, right, bottom and left; the checks
    // below look at top 1 and left 4.
    const std::string info = std::string(7, '\0') + "\x01\x02\x03\x04" + "name";
    // The "BMF" signature and version 3 come first. A common block follows whose first 16 bits
    // give line height 17, then an unknown type 9 block that is skipped. Next come two NUL-ended
    // page names, of which page 0's "pic.png" becomes the atlas, and finally the chars and kerning
    // blocks.
    BMFontConfiguration* config =
        parse(std::string("BMF\x03", 4) + block(1, info) + block(2, le16(17) + std::string(13, '\0')) +
              block(9, "skipped") + block(3, std::string("pic.png\0other.png\0", 18)) + block(4, chars) +
              block(5, pairs));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getCommonHeight(), 17);
    EXPECT_EQ(config->getPadding().top, 1);
    EXPECT_EQ(config->getPadding().left, 4);
    EXPECT_EQ(config->getAtlasName(), "/fonts/pic.png");
    EXPECT_EQ(config->getCharacters().size(), 2u) << "45 bytes hold two characters";
    EXPECT_EQ(config->getKerningCount(), 3u) << "30 bytes hold three pairs";
    // The third pair's second code 0x10041 is keyed by its low 16 bits, so it is found as the pair
    // (65, 65).
    EXPECT_EQ(config->getKerningAmount(65, 65), 3);
    // In the configuration, the character keeps its full 32-bit code 0x10042. Its offsets 1 and 2
    // and its advance 3+1 come from charRecord.
    const lark::BMFontDef* b = config->findCharacter(0x10042);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rect.origin.x, 5);
    EXPECT_EQ(b->xOffset, 1);
    EXPECT_EQ(b->yOffset, 2);
    EXPECT_EQ(b->xAdvance, 4);
}

// Descriptors that lie about their data load nothing.
TEST_F(BMFontTest, HostileDescriptorsAreRefused) {
    const std::string header("BMF\x03", 4);
    const std::string good = block(2, le16(17)) + block(3, std::string("p.png\0", 6));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a zero first byte", std::string("\0common lineHeight=1\n", 21)},
        {"a block past the end", header + good + block(4, charRecord(65, 0, 0, 1, 1)).substr(0, 20)},
        {"a block size near 4 GiB", header + good + "\x04\xff\xff\xff\xff" + charRecord(65, 0, 0, 1, 1)},
        {"a cut block header", header + good + "\x04\x14"},
        {"only the signature", "BMF"},
        {"a character on page 1", header + good + block(4, charRecord(65, 0, 0, 1, 1, 1))},
        {"a short info block", header + block(1, "abc") + good},
        {"a short common block", header + block(2, "a") + good},
        {"a page name without its end", header + block(2, le16(17)) + block(3, "p.png")},
        {"a page name too long", header + block(3, std::string(300, 'a') + '\0')},
        {"a negative width", "char id=65 x=0 y=0 width=-3 height=4 xoffset=0 yoffset=0 xadvance=4\n"},
        {"a negative place", "char id=65 x=-1 y=0 width=3 height=4 xoffset=0 yoffset=0 xadvance=4\n"},
        {"a character without its advance", "char id=65 x=0 y=0 width=3 height=4 xoffset=0 yoffset=0\n"},
        {"an offset beyond 16 bits",
         "char id=65 x=0 y=0 width=3 height=4 xoffset=40000 yoffset=0 xadvance=4\n"},
        {"a negative character code",
         "char id=-65 x=0 y=0 width=3 height=4 xoffset=0 yoffset=0 xadvance=4\n"},
        {"a size that is not a number",
         "char id=65 x=0 y=0 width=nan height=4 xoffset=0 yoffset=0 xadvance=4\n"},
        {"a text character on page 2",
         "char id=65 x=0 y=0 width=3 height=4 xoffset=0 yoffset=0 xadvance=4 page=2 chnl=15\n"},
        {"a negative line height", "common lineHeight=-5 base=9\n"},
        {"a page without a name", "page id=0 file=\n"},
        {"a kerning without its amount", "kerning first=65 second=66\n"},
    };
    // Each case must give a null configuration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse(c.bytes), nullptr);
    }
}

TEST_F(BMFontTest, CharactersOutsideThePictureAreRefused) {
    const std::string head = "common lineHeight=29 base=23\npage id=0 file=\"dejavu-24.png\"\n";
    // x 250 plus width 6 ends at 256, the picture's pixel width checked in the first test; width 7
    // in the next case passes that edge by one pixel.
    EXPECT_NE(
        FontFNT::create(writeFont(
            "inside.fnt", head + "char id=65 x=250 y=250 width=6 height=6 xoffset=0 yoffset=0 xadvance=4\n")),
        nullptr);
    EXPECT_EQ(
        FontFNT::create(writeFont(
            "wide.fnt", head + "char id=65 x=250 y=0 width=7 height=6 xoffset=0 yoffset=0 xadvance=4\n")),
        nullptr);
    EXPECT_EQ(
        FontFNT::create(writeFont(
            "low.fnt", head + "char id=65 x=0 y=300 width=1 height=1 xoffset=0 yoffset=0 xadvance=4\n")),
        nullptr);
    // No "none.png" is written, so the page picture cannot be loaded.
    EXPECT_EQ(
        FontFNT::create(writeFont("nopicture.fnt", "common lineHeight=29\npage id=0 file=\"none.png\"\n")),
        nullptr);
    // This file is never written to the folder.
    EXPECT_EQ(FontFNT::create(_folder / "missing.fnt"), nullptr);
}

TEST_F(BMFontTest, AtlasesOfBitmapFonts) {
    const std::string head = "common lineHeight=29 base=23\npage id=0 file=\"dejavu-24.png\"\n";
    // Codes above 0xFFFF become the letter of their low 16 bits; a later
    // definition of the same letter replaces the earlier one.
    AtlasPtr atlas =
        atlasOf(writeFont("codes.fnt",
                          head + "char id=66 x=1 y=1 width=2 height=2 xoffset=0 yoffset=0 xadvance=4\n"
                                 "char id=65602 x=9 y=9 width=2 height=2 xoffset=0 yoffset=0 xadvance=6\n"
                                 "char id=67 x=4 y=8 width=2 height=2 xoffset=0 yoffset=0 xadvance=5\n"),
                lark::Vec2(4, 2));
    ASSERT_TRUE(atlas);
    FontLetterDefinition b;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(u'B', b));
    EXPECT_EQ(b.U, 9 + 4) << "moved by the image offset";
    EXPECT_EQ(b.V, 9 + 2);
    EXPECT_EQ(b.xAdvance, 6);

    // The same descriptor comes once from the cache.
    const std::string file = _folder / "codes.fnt";
    // A second load of the same path returns the same cached configuration pointer.
    EXPECT_EQ(BMFontConfiguration::loadConfiguration(file), BMFontConfiguration::loadConfiguration(file));

    // Without characters, or without a line height, there is no atlas.
    EXPECT_FALSE(atlasOf(writeFont("nochars.fnt", head)));
    EXPECT_FALSE(atlasOf(writeFont("noheight.fnt", "page id=0 file=\"dejavu-24.png\"\n"
                                                   "char id=66 x=1 y=1 width=2 height=2 xoffset=0 yoffset=0 "
                                                   "xadvance=4\n")));
}

} // namespace
