#pragma once

#include "rendering/RenderFixture.h"
#include "support/TempFolder.h"

#include <string>

namespace lark::test {

/// Debian's DejaVu Sans (fonts-dejavu-core): it has pair kerning.
inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
/// Its monospaced cut has no kerning at all.
inline const std::string kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

/// The fixtures of scripts/make-font-fixtures.py.
inline std::string fontFixture(const std::string& name) {
    return std::string(LARK_TEST_DATA_DIR) + "/fonts/" + name;
}

/// A GL context and a director, for fonts whose atlases make textures.
class FontFixture : public RenderFixture {};

} // namespace lark::test
