#pragma once

#include "scene/AtlasNode.h"
#include "scene/LabelProtocol.h"

#include <string>

namespace lark {

/// A string of single-byte characters drawn from an item grid: each
/// character picks the item of its code minus the first character's.
class LabelAtlas : public AtlasNode, public LabelProtocol {
public:
    /// Not initialised: initWithString makes it usable.
    static LabelAtlas* create();

    /// Items of itemWidth x itemHeight points, the first being startCharMap.
    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight,
                        int startCharMap);

    /// "<LabelAtlas | Tag = %d, Label = '%s'>".
    std::string description() const override;
    void updateColor() override;
    void updateAtlasValues() override;

    /// Rewrites every quad; the content size becomes length x item width by item height.
    void setString(const std::string& text) override;
    const std::string& getString() const override { return _string; }

protected:
    LabelAtlas() = default;

    std::string _string;
    int _mapStartChar = 0;
};

} // namespace lark
