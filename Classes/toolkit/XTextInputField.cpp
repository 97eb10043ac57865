#include "toolkit/XTextInputField.h"

#include <new>

XTextInputField* XTextInputField::create(const std::string& placeholder, const std::string& fontName,
                                         float fontSize) {
    auto* field = new (std::nothrow) XTextInputField();
    if (!field) {
        return nullptr;
    }
    if (!field->initWithPlaceholder(placeholder, fontName, fontSize)) {
        delete field;
        return nullptr;
    }
    field->autorelease();
    field->init();
    field->setAlignment(lark::TextHAlignment::LEFT, field->getVerticalAlignment());
    return field;
}
