/*
 * Tests HtmlPageReader, which turns markup or plain text into a title and a flat list of heading,
 * text and link blocks. summary() flattens a page into one string, so each table case is checked
 * with a single comparison, under SCOPED_TRACE so a failure names its case. The tables cover
 * ordinary markup and entities, then hostile or unterminated markup, then the size caps
 * kMaxDocumentBytes, kMaxBlockBytes and kMaxBlocks, and finally the plain-text reader. Each case
 * also checks the page's truncated flag.
 */
#include "platform/HtmlPageReader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using lark::HtmlBlock;
using lark::HtmlPage;
using lark::HtmlPageReader;

// A page written as "title|H1:heading|T:text|L:href>text" for compact expectations.
std::string summary(const HtmlPage& page) {
    std::ostringstream out;
    // The title comes first with no prefix, so a page without one starts with "|": "<p>x</p>"
    // gives "|T:x".
    out << page.title;
    for (const HtmlBlock& block : page.blocks) {
        switch (block.kind) {
        case HtmlBlock::Kind::Heading:
            // The level is streamed as a number, so an h2 block reads "H2:...".
            out << "|H" << block.level << ":" << block.text;
            break;
        case HtmlBlock::Kind::Text:
            out << "|T:" << block.text;
            break;
        case HtmlBlock::Kind::Link:
            out << "|L:" << block.href << ">" << block.text;
            break;
        }
    }
    return out.str();
}

HtmlPage read(const std::string& html) {
    // Data and size are passed rather than a C string, so an embedded NUL reaches the reader.
    return HtmlPageReader::read(html.data(), html.size());
}

TEST(HtmlPageReaderTest, KeepsTitleHeadingsTextAndLinks) {
    struct Case {
        const char* name;
        std::string html;
        std::string expected;
    };
    // Expected strings follow summary(): for example "&nbsp;" becomes the UTF-8 bytes C2 A0, while
    // "&bogus;" and a lone "&" pass through unchanged.
    const Case cases[] = {
        {"a page of the demo city",
         "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>清河春季车展</title></head>\n<body>\n"
         "<h1>清河春季车展</h1>\n<p>四月十日至十二日。</p>\n<p><a href=\"/ad/1/more.html\">了解更多</a></p>\n"
         "</body></html>\n",
         "清河春季车展|H1:清河春季车展|T:四月十日至十二日。|L:/ad/1/more.html>了解更多"},
        {"blanks collapse, blocks split, inline tags do not",
         "<p>  one\n  <b>two</b>\tthree </p><div>four<br>five</div>", "|T:one two three|T:four|T:five"},
        {"a link inside text splits it", "<p>Go <a href='x.html'>here</a> now</p>",
         "|T:Go|L:x.html>here|T:now"},
        {"attributes unquoted, upper case, before href",
         "<A class=big HREF=/next?a=1&amp;b=2 target=_blank>Next</A>", "|L:/next?a=1&b=2>Next"},
        {"an anchor without href is text", "<a name=top>Top</a>", "|T:Top"},
        {"entities", "<p>&lt;a&gt; &amp; &quot;q&quot; &#20013;&#x6587; &nbsp;&bogus; & done</p>",
         "|T:<a> & \"q\" 中文 \xC2\xA0&bogus; & done"},
        {"bad numeric entities become the replacement character", "<p>&#0;&#xD800;&#99999999999;</p>",
         "|T:\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"scripts, styles and comments are dropped",
         "<script>document.write('<p>no</p>')</script><style>p{}</style><!-- <p>no</p> --><p>yes</p>",
         "|T:yes"},
        {"a stray '<' is text", "<p>1 < 2 and a <3</p>", "|T:1 < 2 and a <3"},
        {"heading levels", "<h2>Two</h2><h6>Six</h6><p>body</p>", "|H2:Two|H6:Six|T:body"},
        {"only the first title counts", "<title> First  one </title><title>Second</title>",
         "First one|T:Second"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HtmlPage page = read(c.html);
        EXPECT_EQ(summary(page), c.expected);
        // A well-formed page within every cap must never come back marked truncated.
        EXPECT_FALSE(page.truncated);
    }
}

TEST(HtmlPageReaderTest, HostileMarkupShowsWhatItCanAndNeverHangs) {
    struct Case {
        const char* name;
        std::string html;
        std::string expected;
        bool truncated;
    };
    // 100000 "<div><span>" pairs, none closed, make 1100000 bytes before the text.
    std::string deep;
    for (int i = 0; i < 100000; ++i) {
        deep += "<div><span>";
    }
    deep += "deep";
    // An unclosed tag or quote marks the page truncated, but an unclosed comment, script or title
    // drops the rest without it. For invalid UTF-8, each of FF, C0 and AF gives one replacement
    // character, and the cut-off E4 B8 gives two.
    const Case cases[] = {
        {"a tag that never closes", "<p>before</p><a href=\"x.html", "|T:before", true},
        {"a quote that never closes", "<p>before</p><p class='x>after</p>", "|T:before", true},
        {"a comment that never closes", "<p>before</p><!-- <p>hidden</p>", "|T:before", false},
        {"a script that never closes", "<p>before</p><script>while(1){}", "|T:before", false},
        {"a title that never closes", "<title>Only a title", "Only a title", false},
        {"deep nesting", deep, "|T:deep", false},
        {"invalid UTF-8", std::string("<p>ok\xFF\xC0\xAFok \xE4\xB8</p>"),
         "|T:ok\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDok \xEF\xBF\xBD\xEF\xBF\xBD", false},
        {"a NUL inside text", std::string("<p>a\0b</p>", 10), std::string("|T:a\0b", 6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns at all: nothing in the page is run or waited for (a reader that ran the
        // script or looked for an end that never comes would not return).
        const HtmlPage page = read(c.html);
        EXPECT_EQ(summary(page), c.expected);
        EXPECT_EQ(page.truncated, c.truncated);
    }
}

TEST(HtmlPageReaderTest, LargeDocumentsAreCutToWhatTheReaderKeeps) {
    // More than the reader takes: the tail never shows.
    std::string huge = "<p>first</p>";
    // kMaxDocumentBytes bytes of filler alone fill the cap, so the closing paragraph always lies
    // past it.
    huge.append(HtmlPageReader::kMaxDocumentBytes, 'x');
    huge += "<p>tail</p>";
    HtmlPage page = read(huge);
    EXPECT_TRUE(page.truncated);
    ASSERT_FALSE(page.blocks.empty());
    EXPECT_EQ(page.blocks.front().text, "first");
    // The last block kept is the filler run, cut short, and it must not reach the tail paragraph.
    EXPECT_EQ(page.blocks.back().text.find("tail"), std::string::npos);
    for (const HtmlBlock& block : page.blocks) {
        // Even the one unbroken run of filler is held to the per-block cap.
        EXPECT_LE(block.text.size(), HtmlPageReader::kMaxBlockBytes);
    }

    // A long block is cut at a character boundary.
    std::string chinese = "<p>";
    // Each "中" is three UTF-8 bytes, so the block holds three times kMaxBlockBytes and has to be
    // cut.
    for (size_t i = 0; i < HtmlPageReader::kMaxBlockBytes; ++i) {
        chinese += "中";
    }
    page = read(chinese + "</p>");
    ASSERT_EQ(page.blocks.size(), 1u);
    EXPECT_TRUE(page.truncated);
    // A length that divides by 3 shows the cut fell between characters.
    EXPECT_EQ(page.blocks[0].text.size() % 3, 0u);
    // validUtf8 returning the text unchanged shows no partial sequence was left at the end.
    EXPECT_EQ(HtmlPageReader::validUtf8(page.blocks[0].text.data(), page.blocks[0].text.size()),
              page.blocks[0].text);

    // Too many blocks.
    std::string many;
    // Ten paragraphs past the cap; exactly kMaxBlocks of them should survive.
    for (size_t i = 0; i < HtmlPageReader::kMaxBlocks + 10; ++i) {
        many += "<p>b</p>";
    }
    page = read(many);
    EXPECT_EQ(page.blocks.size(), HtmlPageReader::kMaxBlocks);
    EXPECT_TRUE(page.truncated);
}

TEST(HtmlPageReaderTest, PlainTextIsParagraphsOfValidText) {
    // A single newline joins lines with a space, blank lines end a paragraph, surrounding spaces
    // are trimmed, and FF becomes the replacement character.
    const std::string text = "First line\nsame paragraph\n\n\n  Second\xFF  \n\n";
    const HtmlPage page = HtmlPageReader::readPlainText(text.data(), text.size());
    EXPECT_EQ(summary(page), "|T:First line same paragraph|T:Second\xEF\xBF\xBD");
    // A null pointer with a nonzero length gives an empty page rather than reading from it.
    EXPECT_EQ(summary(HtmlPageReader::read(nullptr, 10)), "");
}

} // namespace
