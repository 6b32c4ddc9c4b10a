#pragma once

#include "platform/text/FontTypes.h"
#include "platform/text/LocalizedStrings.h"

#include <memory>
#include <string>
#include <vector>

namespace Platform::Text {

class FaceLibrary;
class FontFace;
class FontFamily;

// What the collection knows of one font file face.
struct FontRecord {
    std::string path;
    int index = 0;
    int weight = 400;  // 1..999
    int stretch = 5;   // 1 (ultra-condensed) .. 9 (ultra-expanded)
    FontStyle style = FontStyle::Normal;
    LocalizedStrings familyNames;      // the typographic family the font belongs to
    LocalizedStrings win32FamilyNames; // the legacy family of four styles
    LocalizedStrings faceNames;
};

// One font of a family, possibly with simulated bold or oblique.
class Font {
public:
    Font(std::shared_ptr<const FontFamily> family, size_t index, uint32_t simulations);

    const std::shared_ptr<const FontFamily>& fontFamily() const { return family_; }
    const FontRecord& record() const;
    int weight() const;
    int stretch() const;
    // Oblique when the style is simulated.
    FontStyle style() const;
    uint32_t simulations() const { return simulations_; }
    const LocalizedStrings& win32FamilyNames() const;
    const LocalizedStrings& faceNames() const;
    bool hasCharacter(uint32_t codePoint) const;

    // Null when the file can no longer be opened.
    std::shared_ptr<FontFace> createFontFace() const;

private:
    std::shared_ptr<const FontFamily> family_;
    size_t index_;
    uint32_t simulations_;
};

// Fonts of one typographic family, regular faces first.
class FontFamily : public std::enable_shared_from_this<FontFamily> {
public:
    FontFamily(std::shared_ptr<FaceLibrary> faces, LocalizedStrings names, std::vector<FontRecord> fonts);

    const LocalizedStrings& familyNames() const { return names_; }
    size_t fontCount() const { return fonts_.size(); }
    const FontRecord& record(size_t index) const { return fonts_[index]; }
    std::shared_ptr<Font> font(size_t index) const;

    // The font nearest the request: stretch first, then style, then weight
    // (the usual font-matching order); bold or oblique is simulated when the
    // family lacks it. Null for an empty family.
    std::shared_ptr<Font> firstMatchingFont(int weight, int stretch, FontStyle style) const;

    const std::shared_ptr<FaceLibrary>& faceLibrary() const { return faces_; }

private:
    std::shared_ptr<FaceLibrary> faces_;
    LocalizedStrings names_;
    std::vector<FontRecord> fonts_;
};

// The installed fonts grouped into families. The system collection lists
// the families in the order of the system's preference for its default font,
// so family 0 is the system's default.
class FontCollection {
public:
    FontCollection(std::vector<std::shared_ptr<FontFamily>> families) : families_(std::move(families)) {}

    static std::shared_ptr<FontCollection> createSystem(const std::shared_ptr<FaceLibrary>& faces);
    // A collection of the given font files only (every face of each file).
    static std::shared_ptr<FontCollection> createFromFiles(const std::shared_ptr<FaceLibrary>& faces,
                                                           const std::vector<std::string>& paths);

    size_t familyCount() const { return families_.size(); }
    const std::shared_ptr<FontFamily>& family(size_t index) const { return families_[index]; }
    // Looks the name up among every localized family name, ignoring case.
    bool findFamilyName(const std::wstring& name, size_t& index) const;

private:
    std::vector<std::shared_ptr<FontFamily>> families_;
};

} // namespace Platform::Text
