// libFuzzer target: any bytes handed to the page reader give a page of valid
// UTF-8 within the reader's limits; the address helpers take whatever a page
// links to; nothing is read or written outside its buffer and nothing leaks.
#include "platform/HtmlPageReader.h"
#include "platform/WebAddress.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool isValidUtf8(const std::string& text) {
    return lark::HtmlPageReader::validUtf8(text.data(), text.size()) == text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (const lark::HtmlPage& page :
         {lark::HtmlPageReader::read(text, size), lark::HtmlPageReader::readPlainText(text, size)}) {
        check(isValidUtf8(page.title));
        check(page.title.size() <= lark::HtmlPageReader::kMaxTitleBytes);
        check(page.blocks.size() <= lark::HtmlPageReader::kMaxBlocks);
        for (const lark::HtmlBlock& block : page.blocks) {
            check(!block.text.empty());
            check(block.text.size() <= lark::HtmlPageReader::kMaxBlockBytes);
            check(isValidUtf8(block.text));
            check(block.kind != lark::HtmlBlock::Kind::Heading || (block.level >= 1 && block.level <= 6));
            if (block.kind == lark::HtmlBlock::Kind::Link) {
                const std::string target =
                    lark::WebAddress::resolve("http://city.test/ad/1.html", block.href);
                lark::WebAddress::isLoadable(target);
            }
        }
    }
    const std::string reference(text, size);
    lark::WebAddress::resolve("https://city.test/a/b/c.html?q=1", reference);
    lark::WebAddress::isLoadable(reference);
    return 0;
}
