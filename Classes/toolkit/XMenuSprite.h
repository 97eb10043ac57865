#pragma once

#include "toolkit/XMenuNode.h"

#include <string>

class XDrawNode;

/// An image button: its picture is an XDrawNode of the normal image; the
/// selected and disabled images (when named) replace it while pressed or
/// disabled.
class XMenuSprite : public XMenuNode {
public:
    /// Returns the item even when its initialiser failed.
    static XMenuSprite* create(const std::string& normal, const std::string& selected,
                               const std::string& disabled, const Callback& callback);

    ~XMenuSprite() override;

    virtual bool initWithImages(const std::string& normal, const std::string& selected,
                                const std::string& disabled, const Callback& callback);

    void selected() override;
    void activate() override;
    void unselected() override;
    void pressCancelled() override;
    void setEnabled(bool enabled) override;

    XDrawNode* getPicture() const { return _picture; }

private:
    void showPressed();
    void showNormal();
    /// The enabled or the disabled look, as the item is now.
    void showEnabledLook();

    XDrawNode* _picture = nullptr; // a child
    std::string _normalImage;
    std::string _selectedImage;
    std::string _disabledImage;
};
