#include "toolkit/XTextInputField.h"

#include "core/Director.h"
#include "core/StringUtils.h"
#include "platform/Device.h"
#include "platform/SystemFont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace {

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

XTextInputField* XTextInputField::create(const std::string& placeholder, const std::string& fontName,
                                         float fontSize) {
    return lark::makeRef<XTextInputField>([&](XTextInputField* field) {
        if (!field->initWithPlaceholder(placeholder, fontName, fontSize) || !field->init()) {
            return false;
        }
        field->setAlignment(lark::TextHAlignment::LEFT, field->getVerticalAlignment());
        return true;
    });
}

void XTextInputField::setShownWidth(float width) {
    if (width == _shownWidth) {
        return;
    }
    _shownWidth = width;
    if (!getString().empty()) {
        setString(getString());
    }
}

void XTextInputField::setString(const std::string& text) {
    lark::TextFieldTTF::setString(text);
    if (!getString().empty() && _shownWidth > 0) {
        lark::Label::setString(shownEnd(lark::Label::getString()));
    }
}

std::string XTextInputField::shownEnd(const std::string& shown) {
    // Measured as the label draws it: at the font's whole points times the
    // content scale, in pixels.
    const float scale = lark::Director::getInstance()->getContentScaleFactor();
    const int pixels = static_cast<int>(static_cast<int32_t>(getSystemFontSize()) * scale);
    const double wanted = double(_shownWidth) * scale;
    lark::SystemFont font;
    if (pixels <= 0 || !font.initWithName(getSystemFontName(), pixels)) {
        return shown;
    }
    // starts[i]: where the last i + 1 characters begin, found as needed.
    std::vector<size_t> starts;
    const auto startOfLast = [&](size_t count) {
        while (starts.size() < count) {
            size_t at = starts.empty() ? shown.size() : starts.back();
            if (at == 0) {
                return size_t(0);
            }
            do {
                --at;
            } while (at > 0 && isContinuationByte(shown[at]));
            starts.push_back(at);
        }
        return starts[count - 1];
    };
    const auto reaches = [&](size_t begin, size_t count) {
        const std::string end = shown.substr(begin);
        // Not UTF-8: shown as the label shows such a text, and said there.
        std::u16string checked;
        if (!lark::utf8ToUtf16(end, checked)) {
            return true;
        }
        _charactersMeasured += count;
        return lark::Device::measureText(end, font, 0, 0).width >= wanted;
    };
    // No more characters than pixels across: characters without width
    // (U+200B, combining marks) never reach across the area, and more of
    // them cannot each show.
    const size_t most = std::max(kFirstGuess, static_cast<size_t>(std::ceil(wanted)));
    // Ends twice as long each time until one reaches across, then the
    // shortest between the last two: the work follows the width shown, not
    // the text's length nor its characters.
    size_t narrow = 0;
    size_t count = kFirstGuess;
    for (;;) {
        const size_t begin = startOfLast(count);
        if (reaches(begin, starts.size() < count ? starts.size() : count)) {
            break;
        }
        if (begin == 0 || count == most) {
            return shown.substr(begin);
        }
        narrow = count;
        count = std::min(count * 2, most);
    }
    while (count - narrow > 1) {
        const size_t middle = narrow + (count - narrow) / 2;
        (reaches(startOfLast(middle), middle) ? count : narrow) = middle;
    }
    return shown.substr(startOfLast(count));
}
