#include "scene/TextFieldTTF.h"

#include "core/Director.h"
#include "core/GLView.h"
#include "core/RetainGuard.h"
#include "core/ScopeExit.h"
#include "scene/TextFieldDelegate.h"

namespace lark {

namespace {

const char kBullet[] = "\xE2\x80\xA2"; // U+2022

bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

int countCharacters(const char* text, size_t length) {
    int count = 0;
    for (size_t i = 0; i < length; ++i) {
        count += !isContinuationByte(text[i]);
    }
    return count;
}

} // namespace

TextFieldTTF* TextFieldTTF::create(const std::string& placeholder, const std::string& fontName,
                                   float fontSize) {
    return makeRef<TextFieldTTF>(
        [&](TextFieldTTF* field) { return field->initWithPlaceholder(placeholder, fontName, fontSize); });
}

TextFieldTTF::TextFieldTTF() : Label(nullptr, TextHAlignment::LEFT, TextVAlignment::TOP, false, false) {}

TextFieldTTF::~TextFieldTTF() = default;

bool TextFieldTTF::initWithPlaceholder(const std::string& placeholder, const std::string& fontName,
                                       float fontSize) {
    _placeHolder = placeholder;
    setSystemFontName(fontName);
    setSystemFontSize(fontSize);
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
    return true;
}

void TextFieldTTF::showPlaceholder() {
    Label::setTextColor(_colorSpaceHolder);
    Label::setString(_placeHolder);
}

void TextFieldTTF::setString(const std::string& text) {
    std::string display;
    if (!text.empty()) {
        _inputText = text;
        if (_secureTextEntry) {
            display.reserve(_inputText.size() * 3);
            for (size_t i = 0; i < _inputText.size(); ++i) {
                display += kBullet;
            }
        } else {
            display = _inputText;
        }
    } else {
        _inputText.clear();
    }
    if (!_inputText.empty()) {
        Label::setTextColor(_colorText);
        Label::setString(display);
    } else {
        showPlaceholder();
    }
    _charCount = countCharacters(_inputText.data(), _inputText.size());
}

void TextFieldTTF::setTextColor(const Color4B& color) {
    _colorText = color;
    if (!_inputText.empty()) {
        Label::setTextColor(_colorText);
    }
}

void TextFieldTTF::setPlaceholderColor3B(const Color3B& color) {
    setPlaceholderColor(Color4B(color.r, color.g, color.b, 255));
}

void TextFieldTTF::setPlaceholderColor(const Color4B& color) {
    _colorSpaceHolder = color;
    if (_inputText.empty()) {
        Label::setTextColor(_colorSpaceHolder);
    }
}

void TextFieldTTF::setPlaceholder(const std::string& text) {
    _placeHolder = text;
    if (_inputText.empty()) {
        showPlaceholder();
    }
}

void TextFieldTTF::setSecureTextEntry(bool secure) {
    if (secure != _secureTextEntry) {
        _secureTextEntry = secure;
        setString(_inputText);
    }
}

bool TextFieldTTF::attachWithIME() {
    // The dispatcher asks the delegates, which may take the field away or let
    // go of it: the field is held, and refuses (canAttachWithIME) once it has
    // left its parent or the stage.
    RetainGuard hold(this);
    _attaching = true;
    _attachingParent = _parent;
    _attachingRunning = _running;
    bool attached = false;
    {
        const ScopeExit asked([this] { _attaching = false; });
        attached = IMEDelegate::attachWithIME();
    }
    if (!attached) {
        return false;
    }
    if (GLView* view = Director::getInstance()->getGLView()) {
        view->setIMEKeyboardState(true);
    }
    return true;
}

bool TextFieldTTF::detachWithIME() {
    RetainGuard hold(this);
    if (!IMEDelegate::detachWithIME()) {
        return false;
    }
    if (GLView* view = Director::getInstance()->getGLView()) {
        view->setIMEKeyboardState(false);
    }
    return true;
}

bool TextFieldTTF::canAttachWithIME() {
    if (_delegate && _delegate->onTextFieldAttach(this)) {
        return false;
    }
    return !_attaching || (_parent == _attachingParent && (_running || !_attachingRunning));
}

bool TextFieldTTF::canDetachWithIME() {
    return !(_delegate && _delegate->onTextFieldDetach(this));
}

void TextFieldTTF::didAttachWithIME() {
    _attachedToIME = true;
}

void TextFieldTTF::didDetachWithIME() {
    _attachedToIME = false;
}

void TextFieldTTF::onExit() {
    // A field that leaves the stage lets go of the keyboard: typing no
    // longer reaches it, nor its delegate.
    if (_attachedToIME) {
        detachWithIME();
    }
    Label::onExit();
}

bool TextFieldTTF::changedSince(Node* parent, bool attached) const {
    return _parent != parent || (attached && !_attachedToIME);
}

void TextFieldTTF::insertText(const char* text, size_t length) {
    if (!text) {
        return;
    }
    std::string inserted(text, length);
    const size_t lineFeed = inserted.find('\n');
    const bool endsInput = lineFeed != std::string::npos;
    if (endsInput) {
        inserted.resize(lineFeed);
    }
    // The delegate may take the field away, let go of it or detach it: the
    // field is held, and the typing stops when the delegate did either.
    RetainGuard hold(this);
    Node* const parent = _parent;
    const bool attached = _attachedToIME;
    if (!inserted.empty()) {
        if (_delegate && _delegate->onTextFieldInsertText(this, inserted.c_str(), inserted.size())) {
            return;
        }
        if (changedSince(parent, attached)) {
            return;
        }
        _charCount += countCharacters(inserted.data(), inserted.size());
        setString(_inputText + inserted);
    }
    if (!endsInput) {
        return;
    }
    if (_delegate && _delegate->onTextFieldInsertText(this, "\n", 1)) {
        return;
    }
    // Taken away on the line feed: the input ends all the same.
    if (attached && !_attachedToIME) {
        return;
    }
    detachWithIME();
}

void TextFieldTTF::deleteBackward() {
    const size_t length = _inputText.size();
    if (length == 0) {
        return;
    }
    // The last character: its continuation bytes (at most three) and the
    // byte before them, never further back than the start of the text.
    size_t deleted = 1;
    while (deleted < length && deleted <= 3 && isContinuationByte(_inputText[length - deleted])) {
        ++deleted;
    }
    if (_delegate) {
        // The delegate may take the field away, let go of it, detach it or
        // change its text: the field is held, and the backspace is dropped
        // when the delegate did any of them. It is handed the deleted
        // characters in the copy, which its change of the text leaves alone.
        RetainGuard hold(this);
        Node* const parent = _parent;
        const bool attached = _attachedToIME;
        const std::string before = _inputText;
        if (_delegate->onTextFieldDeleteBackward(this, before.c_str() + length - deleted, deleted) ||
            changedSince(parent, attached) || _inputText != before) {
            return;
        }
        removeLast(deleted);
        return;
    }
    removeLast(deleted);
}

void TextFieldTTF::removeLast(size_t deleted) {
    const size_t length = _inputText.size();
    if (deleted >= length) {
        _inputText.clear();
        _charCount = 0;
        showPlaceholder();
        return;
    }
    setString(_inputText.substr(0, length - deleted));
}

void TextFieldTTF::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) {
    if (_delegate) {
        // A delegate that takes the field away at its visit: it draws nothing.
        RetainGuard hold(this);
        Node* const parent = _parent;
        if (_delegate->onTextFieldVisit(this, renderer, parentTransform, parentFlags) || _parent != parent) {
            return;
        }
        Label::visit(renderer, parentTransform, parentFlags);
        return;
    }
    Label::visit(renderer, parentTransform, parentFlags);
}

} // namespace lark
