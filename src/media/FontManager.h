#pragma once

#include "media/FontDefine.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Text {
class Font;
class WriteFactory;
}

namespace Media {

// The upright system fonts registered once at start-up under their legacy
// family names, and the lookup of a font by name, bold and italic. Filled
// on the main thread before any worker starts, then only read.
class FontManager {
public:
    FontManager() = default;
    FontManager(const FontManager&) = delete;
    FontManager& operator=(const FontManager&) = delete;

    void registerFont(const std::shared_ptr<Platform::Text::WriteFactory>& writeFactory);

    // The font of a registered name (with a matching bold or italic face when
    // asked); an unknown name gives the default family of the style
    // settings, or the system's first family when that is missing too.
    std::shared_ptr<Platform::Text::Font> getFont(const std::wstring& name, bool bold, bool italic) const;

    // Sorted by name in natural order (the font choice of effect items).
    std::vector<FontDefine*> getFontList() const;
    // Sorted by menu order (the font menu and its definition dialog).
    std::vector<FontDefine*> getFontMenuList() const;

    std::unordered_map<std::wstring, std::unique_ptr<FontDefine>> fonts;
    int32_t registrationCounter = 0;

private:
    std::shared_ptr<Platform::Text::WriteFactory> writeFactory_;
};

} // namespace Media
