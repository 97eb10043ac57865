#include "share/ShareMenu.h"

#include "net/Iconv.h"
#include "share/ShareOutbox.h"

#include "core/Director.h"
#include "core/EventDispatcher.h"
#include "core/EventKeyboard.h"
#include "core/EventListenerKeyboard.h"
#include "core/Log.h"
#include "core/RefHold.h"
#include "core/Scheduler.h"
#include "core/SeenChanges.h"
#include "core/__Dictionary.h"
#include "platform/Device.h"
#include "platform/LKEAGLView.h"
#include "platform/LKOverlayView.h"
#include "platform/TextStyle.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

using lark::LKEAGLView;
using lark::LKOverlayView;

namespace {

// The system font the screens' labels use, so that Chinese names render alike.
const char* const kMenuFont = "Arial";
// Ahead of every screen's back-key listener (those follow the scene graph).
constexpr int kBackKeyPriority = -1024;
ShareMenu* shownMenu = nullptr;

struct Colour {
    uint8_t r, g, b, a;
};
const Colour kDim{0, 0, 0, 102};
const Colour kSheet{247, 247, 247, 255};
const Colour kRow{255, 255, 255, 255};
const Colour kSeparator{210, 210, 210, 255};
const Colour kInk{89, 87, 87, 255};

void fill(std::vector<uint8_t>& rgba, int width, int height, int left, int top, int right, int bottom,
          const Colour& colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width);
    bottom = std::min(bottom, height);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = colour.r;
            p[1] = colour.g;
            p[2] = colour.b;
            p[3] = colour.a;
        }
    }
}

// Draws the text centred in the rectangle (pixels), over an opaque row.
void drawText(std::vector<uint8_t>& rgba, int width, int height, const std::string& text, int fontPixels,
              int left, int top, int right, int bottom) {
    lark::TextStyle style;
    style.fontName = kMenuFont;
    style.fontSize = fontPixels;
    style.hAlignment = lark::TextHAlignment::CENTER;
    style.fillColor = lark::Color3B(kInk.r, kInk.g, kInk.b);
    int textWidth = 0;
    int textHeight = 0;
    bool premultiplied = false;
    const lark::Data bitmap =
        lark::Device::renderTextToBitmap(text.c_str(), style, 0x33, textWidth, textHeight, premultiplied);
    if (bitmap.isEmpty()) {
        return;
    }
    const int x0 = left + (right - left - textWidth) / 2;
    const int y0 = top + (bottom - top - textHeight) / 2;
    const unsigned char* bytes = bitmap.getBytes();
    for (int y = 0; y < textHeight; ++y) {
        for (int x = 0; x < textWidth; ++x) {
            const int px = x0 + x;
            const int py = y0 + y;
            if (px < left || py < top || px >= right || py >= bottom || px >= width || py >= height) {
                continue;
            }
            const unsigned char* in = bytes + (static_cast<size_t>(y) * textWidth + x) * 4;
            const float a = in[3] / 255.0f;
            if (a <= 0) {
                continue;
            }
            uint8_t* out = &rgba[(static_cast<size_t>(py) * width + px) * 4];
            for (int c = 0; c < 3; ++c) {
                const float ink = premultiplied ? in[c] / 255.0f : in[c] / 255.0f * a;
                out[c] = static_cast<uint8_t>(
                    std::lround(std::clamp(ink + out[c] / 255.0f * (1 - a), 0.0f, 1.0f) * 255));
            }
        }
    }
}

} // namespace

ShareMenu* ShareMenu::show(lark::__Dictionary* content, const std::vector<Network>& networks,
                           const lark::Vec2& anchor, int arrowDirection, const ResultCallback& callback) {
    // Held until present() has answered; handed over autoreleased only when shown.
    return lark::makeRef(new (std::nothrow) ShareMenu(), [&](ShareMenu* menu) {
        menu->_networks = networks;
        menu->_anchor = anchor;
        menu->_arrowDirection = arrowDirection;
        menu->_callback = callback;
        if (content) {
            content->retain();
            menu->_content = content;
        }
        if (shownMenu) {
            // One menu at a time: the earlier one counts as cancelled.
            shownMenu->cancel();
        }
        if (!menu->present(LKEAGLView::viewForWindowID(0))) {
            lark::log("share: no window to show the share menu in");
            // Reported as a finished menu reports, on the next main-thread pass; the
            // menu itself is deleted now, so the report holds nothing of it.
            lark::Director::getInstance()->getScheduler()->queueForMainThread([callback] {
                if (callback) {
                    callback(kFailure, 0);
                }
            });
            return false;
        }
        return true;
    });
}

ShareMenu* ShareMenu::getShownMenu() {
    return shownMenu;
}

ShareMenu::~ShareMenu() {
    if (shownMenu == this) {
        shownMenu = nullptr;
    }
    stopListeningForBackKey();
    if (_overlay) {
        if (_host) {
            _host->removeOverlay(_overlay);
        }
        _overlay->setTouchHandler(nullptr);
        _overlay->release();
    }
    if (_host) {
        _host->release();
    }
    if (_content) {
        _content->release();
    }
}

bool ShareMenu::present(LKEAGLView* host) {
    if (!host) {
        return false;
    }
    _bounds = host->getBounds();
    _overlay = LKOverlayView::create();
    _overlay->retain();
    host->retain();
    _host = host;
    if (!drawPicture()) {
        return false;
    }
    // Every touch is the menu's while it is shown; a row acts when the touch
    // that began on it ends on it.
    _overlay->setTouchHandler([this](LKOverlayView*, LKOverlayView::TouchPhase phase, const lark::Vec2& at) {
        switch (phase) {
        case LKOverlayView::TouchPhase::Began:
            _pressedRow = rowAt(at);
            _pressGiven = lark::SeenChanges::inputMark();
            break;
        case LKOverlayView::TouchPhase::Moved:
            break;
        case LKOverlayView::TouchPhase::Ended: {
            const int row = rowAt(at);
            // A row acts on a press begun on the menu the user saw: not on the
            // second click of the double click that brought the menu up.
            if (row >= 0 && row == _pressedRow && lark::SeenChanges::unchangedSince(_pressGiven)) {
                if (static_cast<size_t>(row) < _networks.size()) {
                    chooseNetwork(static_cast<size_t>(row));
                } else {
                    cancel();
                }
            }
            _pressedRow = -1;
            break;
        }
        case LKOverlayView::TouchPhase::Cancelled:
            _pressedRow = -1;
            break;
        }
        return true;
    });
    _host->addOverlay(_overlay);
    listenForBackKey();
    // Shown: the menu keeps itself until it has reported.
    retain();
    shownMenu = this;
    return true;
}

void ShareMenu::listenForBackKey() {
    lark::EventDispatcher* dispatcher = lark::Director::getInstance()->getEventDispatcher();
    if (!dispatcher) {
        return;
    }
    _backKeyListener = lark::EventListenerKeyboard::create();
    _backKeyListener->retain();
    using KeyCode = lark::EventKeyboard::KeyCode;
    // The press is kept from the screens; the release closes the menu as the
    // cancel row does (a screen acts on the release too).
    _backKeyListener->keyPressed = [this](KeyCode code, lark::Event* event) {
        if (code == KeyCode::Back) {
            event->stop();
            _backKeyDown = true;
            _backKeyGiven = lark::SeenChanges::inputMark();
        }
    };
    // A release whose press the menu did not see (the key went down before
    // the menu came) closes nothing, and neither does one pressed before
    // something else changed.
    _backKeyListener->keyReleased = [this](KeyCode code, lark::Event* event) {
        if (code == KeyCode::Back) {
            event->stop();
            const bool stands = _backKeyDown && lark::SeenChanges::unchangedSince(_backKeyGiven);
            _backKeyDown = false;
            if (stands) {
                cancel();
            }
        }
    };
    dispatcher->addListenerWithFixedPriority(_backKeyListener, kBackKeyPriority);
}

void ShareMenu::stopListeningForBackKey() {
    if (!_backKeyListener) {
        return;
    }
    if (lark::EventDispatcher* dispatcher = lark::Director::getInstance()->getEventDispatcher()) {
        dispatcher->removeEventListener(_backKeyListener);
    }
    _backKeyListener->release();
    _backKeyListener = nullptr;
}

lark::Size ShareMenu::sheetSize() const {
    return _landscape ? lark::Size(_bounds.size.height, _bounds.size.width) : _bounds.size;
}

float ShareMenu::rowHeight() const {
    const float rows = static_cast<float>(_networks.size() + 1);
    const float room = (sheetSize().height - kTopMargin - kCancelGap) / rows;
    return std::max(1.0f, std::min(kRowHeight, std::floor(room)));
}

lark::Rect ShareMenu::sheetRowFrame(size_t row) const {
    const lark::Size sheet = sheetSize();
    const float height = rowHeight();
    const float rows = static_cast<float>(_networks.size());
    const float sheetTop = sheet.height - (rows + 1) * height - kCancelGap;
    float top = sheetTop + static_cast<float>(row) * height;
    if (row >= _networks.size()) {
        top = sheet.height - height;
    }
    return lark::Rect(0, top, sheet.width, height);
}

lark::Rect ShareMenu::rowFrame(size_t row) const {
    const lark::Rect sheet = sheetRowFrame(row);
    if (!_landscape) {
        return sheet;
    }
    // A clockwise quarter turn: the sheet's point (u, v) stands at (W - v, u).
    return lark::Rect(_bounds.size.width - sheet.origin.y - sheet.size.height, sheet.origin.x,
                      sheet.size.height, sheet.size.width);
}

int ShareMenu::rowAt(const lark::Vec2& location) const {
    const lark::Vec2 at = _landscape ? lark::Vec2(location.y, _bounds.size.width - location.x) : location;
    for (size_t row = 0; row <= _networks.size(); ++row) {
        const lark::Rect frame = sheetRowFrame(row);
        if (at.x >= frame.origin.x && at.x < frame.origin.x + frame.size.width && at.y >= frame.origin.y &&
            at.y < frame.origin.y + frame.size.height) {
            return static_cast<int>(row);
        }
    }
    return -1;
}

void ShareMenu::setLandscape(bool landscape) {
    if (landscape == _landscape || _finished) {
        return;
    }
    _landscape = landscape;
    _pressedRow = -1;
    drawPicture();
}

bool ShareMenu::drawPicture() {
    const float scale = _host ? _host->getContentScaleFactor() : 1.0f;
    const lark::Size sheet = sheetSize();
    const int width = static_cast<int>(std::ceil(sheet.width * scale));
    const int height = static_cast<int>(std::ceil(sheet.height * scale));
    if (width <= 0 || height <= 0) {
        return false;
    }
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    auto px = [scale](float points) { return static_cast<int>(std::lround(points * scale)); };
    fill(rgba, width, height, 0, 0, width, height, kDim);
    const lark::Rect first = sheetRowFrame(0);
    fill(rgba, width, height, 0, px(first.origin.y), width, height, kSheet);
    const int fontPixels = std::max(1, px(std::min(kFontSize, rowHeight() * 0.5f)));
    for (size_t row = 0; row <= _networks.size(); ++row) {
        const lark::Rect frame = sheetRowFrame(row);
        const int top = px(frame.origin.y);
        const int bottom = px(frame.origin.y + frame.size.height);
        fill(rgba, width, height, 0, top, width, bottom, kRow);
        if (row > 0 && row < _networks.size()) {
            fill(rgba, width, height, 0, top, width, top + std::max(1, px(0.5f)), kSeparator);
        }
        const std::string text =
            row < _networks.size() ? _networks[row].name : Iconv::getInstance()->convert(kCancelText);
        drawText(rgba, width, height, text, fontPixels, 0, top, width, bottom);
    }
    if (!_overlay->setPixels(rgba.data(), rgba.size(), width, height)) {
        return false;
    }
    // The picture runs along the screen's height when turned; the frame is the screen.
    _overlay->setQuarterTurns(_landscape ? 1 : 0);
    _overlay->setFrame(_bounds);
    return true;
}

void ShareMenu::chooseNetwork(size_t row) {
    if (row >= _networks.size()) {
        return;
    }
    finish(kSuccess, _networks[row].platform, true);
}

void ShareMenu::cancel() {
    finish(kCancelled, 0, false);
}

void ShareMenu::finish(int state, int platform, bool deliver) {
    if (_finished) {
        return;
    }
    _finished = true;
    if (shownMenu == this) {
        shownMenu = nullptr;
    }
    if (_host && _overlay) {
        _host->removeOverlay(_overlay);
    }
    stopListeningForBackKey();
    // The share goes to the outbox now: the program may end before the next
    // pass of the main thread, and a share chosen must not be lost with it.
    const int result = deliver && !ShareOutbox::deliver(_content, platform) ? kFailure : state;
    // The reference taken when the menu was shown goes with the report: let
    // go of when the report is over, also when its callback throws.
    lark::Director::getInstance()->getScheduler()->queueForMainThread(
        [shown = lark::RefHold<ShareMenu>::adopt(this), result, platform] {
            ShareMenu* const menu = shown.get();
            // The callback goes with the report: whatever it holds is let go.
            const ResultCallback callback = std::move(menu->_callback);
            menu->_callback = nullptr;
            if (callback) {
                callback(result, platform);
            }
        });
}
