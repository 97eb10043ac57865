#include "scene/BMFontConfiguration.h"

#include "core/AutoreleasePool.h"
#include "core/PoolManager.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lark::BMFontConfiguration;
using lark::BMFontDef;
using lark::test::CorpusFile;
using lark::test::loggedBy;

// BMFont descriptors written from the format's published description, in the
// text form and the binary one (tests/data/corpus/bmfont).
const std::vector<CorpusFile>& corpus() {
    static const std::vector<CorpusFile> files = lark::test::corpusFiles("bmfont");
    return files;
}

bool isBinary(const CorpusFile& file) {
    return file.bytes.compare(0, 3, "BMF") == 0;
}

// What a descriptor holds once the records that end at or before `length` are read.
struct Reading {
    int height = 0;
    std::vector<int> padding{0, 0, 0, 0};
    std::string atlas;
    std::vector<BMFontDef> characters;
    std::map<uint32_t, int> kernings; // by the pair's key
};

std::vector<size_t> recordEnds(const CorpusFile& file) {
    std::vector<size_t> ends;
    for (const std::string& line : file.lines) {
        if (line.compare(0, 5, "ends ") == 0) {
            std::istringstream in(line.substr(5));
            size_t end = 0;
            while (in >> end) {
                ends.push_back(end);
            }
        }
    }
    return ends;
}

Reading expectedUpTo(const CorpusFile& file, size_t length) {
    Reading reading;
    for (const std::string& line : file.lines) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            continue;
        }
        const size_t second = line.find('\t', tab + 1);
        const std::string kind = line.substr(0, tab);
        if (std::strtoull(line.c_str() + tab + 1, nullptr, 10) > length) {
            continue;
        }
        const std::string value = line.substr(second + 1);
        std::istringstream in(value);
        if (kind == "height") {
            in >> reading.height;
        } else if (kind == "padding") {
            in >> reading.padding[0] >> reading.padding[1] >> reading.padding[2] >> reading.padding[3];
        } else if (kind == "atlas") {
            const size_t slash = file.path.rfind('/');
            reading.atlas = file.path.substr(0, slash + 1) + value;
        } else if (kind == "char") {
            BMFontDef def;
            float x, y, w, h;
            in >> def.charID >> x >> y >> w >> h >> def.xOffset >> def.yOffset >> def.xAdvance;
            def.rect = lark::Rect(x, y, w, h);
            auto same = std::find_if(reading.characters.begin(), reading.characters.end(),
                                     [&](const BMFontDef& d) { return d.charID == def.charID; });
            if (same != reading.characters.end()) {
                *same = def;
            } else {
                reading.characters.push_back(def);
            }
        } else if (kind == "kerning") {
            uint32_t first = 0, secondCode = 0;
            int amount = 0;
            in >> first >> secondCode >> amount;
            reading.kernings[BMFontConfiguration::kerningKey(first, secondCode)] = amount;
        }
    }
    return reading;
}

std::string describe(const BMFontDef& d) {
    std::ostringstream out;
    out << d.charID << " " << d.rect.origin.x << " " << d.rect.origin.y << " " << d.rect.size.width << " "
        << d.rect.size.height << " " << d.xOffset << " " << d.yOffset << " " << d.xAdvance;
    return out.str();
}

// The differences between a configuration and what it should hold; empty when none.
std::string differences(const BMFontConfiguration& config, const Reading& expected) {
    std::ostringstream out;
    if (config.getCommonHeight() != expected.height) {
        out << " height " << config.getCommonHeight() << " for " << expected.height << ";";
    }
    const lark::BMFontPadding& p = config.getPadding();
    if (std::vector<int>{p.top, p.right, p.bottom, p.left} != expected.padding) {
        out << " another padding;";
    }
    if (config.getAtlasName() != expected.atlas) {
        out << " picture \"" << config.getAtlasName() << "\" for \"" << expected.atlas << "\";";
    }
    const std::vector<BMFontDef>& got = config.getCharacters();
    if (got.size() != expected.characters.size()) {
        out << " " << got.size() << " characters for " << expected.characters.size() << ";";
    }
    for (size_t i = 0; i < std::min(got.size(), expected.characters.size()); ++i) {
        if (describe(got[i]) != describe(expected.characters[i])) {
            out << " character " << describe(got[i]) << " for " << describe(expected.characters[i]) << ";";
        }
    }
    if (config.getKerningCount() != expected.kernings.size()) {
        out << " " << config.getKerningCount() << " kerning pairs for " << expected.kernings.size() << ";";
    }
    for (const auto& pair : expected.kernings) {
        const int amount = config.getKerningAmount(pair.first >> 16, pair.first & 0xFFFF);
        if (amount != pair.second) {
            out << " pair " << std::hex << pair.first << std::dec << " kerned " << amount << " for "
                << pair.second << ";";
        }
    }
    return out.str();
}

BMFontConfiguration* parse(const CorpusFile& file, const std::string& bytes) {
    return BMFontConfiguration::createWithData(reinterpret_cast<const unsigned char*>(bytes.data()),
                                               bytes.size(), file.path);
}

// Lets go of the configurations made so far (they are autoreleased).
void letGo() {
    lark::PoolManager::getInstance()->getCurrentPool()->clear();
}

bool oneRefusalLine(const std::string& logged) {
    return logged.compare(0, 21, "BMFontConfiguration: ") == 0 && logged.find('\n') == logged.size() - 1;
}

// Each file, read from its path, holds what the format's description says;
// a character on a page other than 0 refuses the font with a line.
TEST(BMFontCorpus, EveryDescriptorReadsAsTheFormatDescribesIt) {
    ASSERT_GE(corpus().size(), 10u);
    for (const CorpusFile& file : corpus()) {
        SCOPED_TRACE(file.name);
        BMFontConfiguration* config = nullptr;
        const std::string logged = loggedBy([&] { config = BMFontConfiguration::create(file.path); });
        if (file.refused) {
            EXPECT_EQ(config, nullptr);
            EXPECT_TRUE(oneRefusalLine(logged)) << logged;
            EXPECT_NE(logged.find("page"), std::string::npos) << logged;
            continue;
        }
        ASSERT_NE(config, nullptr) << logged;
        EXPECT_EQ(logged, "");
        EXPECT_EQ(differences(*config, expectedUpTo(file, file.bytes.size())), "");
        letGo();
    }
}

// Cut at the end of a line or block, a descriptor reads as the records it
// still holds: the format cannot tell. Cut inside a block, it is refused with
// a line; cut inside a line, it is refused with a line or read with the cut
// line as it stands (a number cut short is another number).
TEST(BMFontCorpus, TruncationsReadTheirWholeRecordsOrAreRefusedWithALine) {
    for (const CorpusFile& file : corpus()) {
        if (file.refused) {
            continue;
        }
        SCOPED_TRACE(file.name);
        const std::vector<size_t> ends = recordEnds(file);
        ASSERT_FALSE(ends.empty());
        int faults = 0;
        for (size_t length = 0; length < file.bytes.size() && faults < 5; ++length) {
            const std::string cut = file.bytes.substr(0, length);
            BMFontConfiguration* config = nullptr;
            const std::string logged = loggedBy([&] { config = parse(file, cut); });
            const bool atRecordEnd = std::count(ends.begin(), ends.end(), length) > 0;
            std::string fault;
            if (isBinary(file) && length > 0 && length < 3) {
                // Short of its signature, "B" or "BM" is a text descriptor without a known line.
                fault =
                    !config ? "refused with \"" + logged + "\"" : differences(*config, Reading()) + logged;
            } else if (length == 0 || (isBinary(file) && !atRecordEnd)) {
                if (config || !oneRefusalLine(logged)) {
                    fault = config ? "taken" : "refused with \"" + logged + "\"";
                }
            } else if (atRecordEnd) {
                fault = !config ? "refused with \"" + logged + "\""
                                : differences(*config, expectedUpTo(file, length)) + logged;
            } else if (config) {
                // Every record before the cut line is there; the cut line may add one.
                size_t lastEnd = 0;
                for (size_t end : ends) {
                    lastEnd = end < length ? std::max(lastEnd, end) : lastEnd;
                }
                const Reading whole = expectedUpTo(file, lastEnd);
                for (const BMFontDef& def : whole.characters) {
                    if (!config->findCharacter(def.charID)) {
                        fault += " character " + std::to_string(def.charID) + " is missing;";
                    }
                }
                if (config->getCharacters().size() > whole.characters.size() + 1 ||
                    config->getKerningCount() > whole.kernings.size() + 1 ||
                    config->getKerningCount() < whole.kernings.size()) {
                    fault += " more than the cut line was read;";
                }
                fault += logged;
            } else if (!oneRefusalLine(logged)) {
                fault = "refused with \"" + logged + "\"";
            }
            letGo();
            if (!fault.empty()) {
                ++faults;
                ADD_FAILURE() << "cut to " << length << " bytes of " << file.bytes.size() << ":" << fault;
            }
        }
    }
}

// Flipped bits give a descriptor that is read, or refused with one line;
// never a sanitizer's report.
TEST(BMFontCorpus, FlippedBitsAreReadOrRefusedWithALine) {
    lark::test::playFlippedBits(corpus(), 48, [](const CorpusFile& file, const std::string& flipped) {
        BMFontConfiguration* config = nullptr;
        const std::string logged = loggedBy([&] { config = parse(file, flipped); });
        const bool sound = config ? logged.empty() : oneRefusalLine(logged);
        const std::string fault =
            sound ? std::string() : std::string(config ? "taken" : "refused") + ", logged \"" + logged + "\"";
        letGo();
        return fault;
    });
}

} // namespace
