#include "toolkit/XTextInputField.h"

#include <new>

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
