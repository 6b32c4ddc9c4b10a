#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "media/Color.h"
#include "system/NameHash.h"
#include "effect/PaletteDefine.h"
#include "effect/PresetColorDefine.h"

namespace Media {
class TextDraw;
}

namespace Effect {

// The colour palettes of the "%Default%" folder and the preset colours
// their named entries make. Part of the effect registry; palettes are
// changed on the user-interface thread only, while the text drawing of the
// render threads looks preset colours up by name.
class PaletteManager {
public:
    struct SortedPalette {
        std::wstring name;
        std::wstring label;
        std::shared_ptr<Palette> palette;
    };
    using ColorLookup = std::function<bool(const std::wstring& name, Media::ColorRGBA& color)>;

    PaletteManager();
    ~PaletteManager();
    PaletteManager(const PaletteManager&) = delete;
    PaletteManager& operator=(const PaletteManager&) = delete;

    // Reads every palette file again; without any, makes and writes the
    // palette "default" of the default colours.
    void reloadPalette();
    void registerPalette(const std::wstring& path);
    // Rebuilds the preset colours from the palettes' named entries; the
    // first palette to name a colour wins.
    void reloadPresetColor();

    std::vector<SortedPalette> getSortedPaletteList() const;
    std::vector<std::wstring> getPaletteNameList() const;
    // The distinct non-empty labels of the palettes, in menu order.
    std::vector<std::wstring> getPaletteLabelList() const;
    std::vector<PresetColorDefine*> getSortedPresetColorList() const;
    std::vector<std::wstring> getPresetColorLabelList() const;
    std::shared_ptr<Palette> findPalette(const std::wstring& key) const;

    // Names entry `index` of the palette (taking the name from whichever
    // entry had it), or removes its name; writes what changed and rebuilds
    // the preset colours.
    void savePalette(const std::shared_ptr<Palette>& palette, int index, const std::optional<std::wstring>& name);
    // Writes the palette's file; false after an error box.
    bool writePalette(const Palette& palette);
    // Moves the old key's file to the new key's, then reloads.
    void renamePalette(const std::wstring& oldKey, const std::wstring& newKey);

    // The colour of a preset colour name; safe from any thread.
    bool findPresetColor(const std::wstring& name, Media::ColorRGBA& color) const;
    // A lookup for the text drawing's colour tags that asks the running
    // registry's palettes.
    static ColorLookup makeColorLookup();
    // Points a text drawing's preset-colour hook at the palettes.
    static void attachTo(Media::TextDraw& text);

    // The palette file of a key.
    static std::wstring makePalettePath(const std::wstring& key);

private:
    void refreshWindows();

    std::unordered_map<std::wstring, std::shared_ptr<Palette>, System::NameHash> palettes;
    // The palettes in registration order: the order the preset colours are
    // collected in.
    std::vector<std::shared_ptr<Palette>> paletteOrder;
    std::unordered_map<std::wstring, std::unique_ptr<PresetColorDefine>, System::NameHash> presetColors;
    int32_t presetColorCounter = 0;
    mutable std::shared_mutex presetColorLock;
};

} // namespace Effect
