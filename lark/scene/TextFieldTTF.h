#pragma once

#include "scene/IMEDelegate.h"
#include "scene/Label.h"

#include <string>

namespace lark {

class TextFieldDelegate;

/// An editable one-line system-font label that takes keyboard input while it
/// is attached to the text-input dispatcher. With no text it shows its
/// placeholder in the placeholder colour; otherwise the text in the text
/// colour, or, in secure mode, one bullet per byte of the text.
class TextFieldTTF : public Label, public IMEDelegate {
public:
    /// A field made with initWithPlaceholder; null when that fails.
    static TextFieldTTF* create(const std::string& placeholder, const std::string& fontName, float fontSize);

    TextFieldTTF();
    ~TextFieldTTF() override;

    /// Shows the placeholder in the given system font; the text stays empty.
    bool initWithPlaceholder(const std::string& placeholder, const std::string& fontName, float fontSize);

    /// Not retained: the delegate outlives the field or is cleared first.
    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }
    TextFieldDelegate* getDelegate() const { return _delegate; }

    /// Characters of the text (UTF-8 lead bytes).
    int getCharCount() const { return _charCount; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Label::visit;
    /// The text typed or set, never the placeholder or the bullets.
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _inputText; }
    /// Shown only while there is text.
    void setTextColor(const Color4B& color) override;

    /// Attaches to the dispatcher and, when that succeeds, shows the keyboard.
    bool attachWithIME() override;
    /// Detaches from the dispatcher and, when that succeeds, hides the keyboard.
    bool detachWithIME() override;
    virtual const Color4B& getPlaceholderColor() const { return _colorSpaceHolder; }
    virtual void setPlaceholderColor3B(const Color3B& color);
    virtual void setPlaceholderColor(const Color4B& color);
    virtual void setPlaceholder(const std::string& text);
    virtual const std::string& getPlaceholder() const { return _placeHolder; }
    virtual void setSecureTextEntry(bool secure);
    virtual bool isSecureTextEntry() const { return _secureTextEntry; }
    bool canAttachWithIME() override;
    bool canDetachWithIME() override;
    /// Typed text: what precedes a line feed is inserted, and a line feed
    /// ends the input (the field detaches) unless the delegate takes it.
    void insertText(const char* text, size_t length) override;
    /// Removes the last whole UTF-8 character.
    void deleteBackward() override;
    void didAttachWithIME() override;
    void didDetachWithIME() override;
    /// Leaving the stage detaches the field from the keyboard.
    void onExit() override;
    const std::string& getContentText() override { return _inputText; }

private:
    void showPlaceholder();
    /// Takes the last `deleted` bytes off the text.
    void removeLast(size_t deleted);
    /// Whether a delegate's answer took the field from `parent`, or detached
    /// it when it was `attached`.
    bool changedSince(Node* parent, bool attached) const;

    TextFieldDelegate* _delegate = nullptr;
    int _charCount = 0;
    std::string _inputText;
    std::string _placeHolder;
    Color4B _colorSpaceHolder = Color4B(127, 127, 127, 255);
    Color4B _colorText = Color4B::WHITE;
    bool _secureTextEntry = false;
    bool _attachedToIME = false;
    // Where the field stood when attachWithIME began.
    bool _attaching = false;
    Node* _attachingParent = nullptr;
    bool _attachingRunning = false;
};

} // namespace lark
