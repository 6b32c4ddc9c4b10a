/*
 * Turns font files into families of fonts that can be searched by name or by weight, stretch and
 * style. Each file face is opened briefly to fill a FontRecord, the records are grouped by family
 * name and sorted, and the resulting FontFamily objects go into a collection. From there a caller
 * finds a family, asks it for the nearest Font and gets a usable face from that Font, which is
 * opened through the shared FaceLibrary only at that point. The two factory functions differ in
 * where the file list comes from: fontconfig's preference order or the caller's paths. Both keep
 * that order, so it decides the order of the families.
 */
#include "platform/text/FontCollection.h"

#include "platform/text/FaceData.h"
#include "platform/text/FontFace.h"
#include "platform/text/WindowsLanguages.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <map>
#include <set>

namespace Platform::Text {
namespace {

enum NameId : FT_UShort { Family = 1, Subfamily = 2, TypographicFamily = 16, TypographicSubfamily = 17, WwsFamily = 21 };

// Each surrogate pair is joined into one wchar_t, so wchar_t must be 32 bits wide. For example
// D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is
// kept as it stands, and an odd last byte is dropped.
std::wstring decodeUtf16BigEndian(const FT_Byte* bytes, FT_UInt length)
{
    std::wstring text;
    for (FT_UInt i = 0; i + 1 < length; i += 2) {
        uint32_t unit = (static_cast<uint32_t>(bytes[i]) << 8) | bytes[i + 1];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < length) {
            uint32_t low = (static_cast<uint32_t>(bytes[i + 2]) << 8) | bytes[i + 3];
            if (low >= 0xDC00 && low <= 0xDFFF) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                // Skips the low surrogate just consumed; the loop's own step then moves past the
                // high one.
                i += 2;
            }
        }
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

// Going through unsigned char keeps bytes from 0x80 up from turning negative where char is signed:
// 0xE9 becomes U+00E9. A null pointer gives an empty string.
std::wstring fromLatin1(const char* text)
{
    std::wstring result;
    for (; text != nullptr && *text != '\0'; ++text)
        result.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*text)));
    return result;
}

// Works one character at a time under the C locale in force. Family grouping and name lookup both
// use it, so their ideas of equal names agree.
std::wstring lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// Names of the Windows platform by id, each per locale.
std::map<FT_UShort, LocalizedStrings> readNames(FT_Face face)
{
    std::map<FT_UShort, LocalizedStrings> names;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        // The bytes are decoded as big-endian UTF-16 below, which holds for names of this platform
        // but not for those of others.
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.platform_id != TT_PLATFORM_MICROSOFT)
            continue;
        if (name.encoding_id != TT_MS_ID_UNICODE_CS && name.encoding_id != TT_MS_ID_UCS_4
            && name.encoding_id != TT_MS_ID_SYMBOL_CS)
            continue;
        if (name.name_id != Family && name.name_id != Subfamily && name.name_id != TypographicFamily
            && name.name_id != TypographicSubfamily && name.name_id != WwsFamily)
            continue;
        const std::wstring locale = localeFromWindowsLanguage(name.language_id);
        // The name bytes belong to the face and have no terminator, so they are copied out by
        // length here and the result outlives the face.
        const std::wstring text = decodeUtf16BigEndian(name.string, name.string_len);
        if (!locale.empty() && !text.empty())
            names[name.name_id].add(locale, text);
    }
    return names;
}

// Per locale, the first of the listed name ids that has a name there.
LocalizedStrings preferredNames(std::map<FT_UShort, LocalizedStrings>& names, std::initializer_list<FT_UShort> ids)
{
    LocalizedStrings result;
    for (FT_UShort id : ids) {
        // Indexing adds an empty entry for an id the font lacks, which is why the map is not
        // const; such an entry contributes nothing.
        const LocalizedStrings& strings = names[id];
        for (size_t i = 0; i < strings.count(); ++i)
            result.add(strings.localeName(i), strings.string(i));
    }
    return result;
}

// Opens the face only long enough to copy its description, and returns false if it cannot be
// opened or yields no family name. The library mutex is held just for opening and closing, so the
// caller must not hold it already: it is not recursive.
bool readRecord(FaceLibrary::Core& core, const std::string& path, int index, FontRecord& record)
{
    FT_Face face = nullptr;
    {
        std::lock_guard lock(core.mutex);
        if (FT_New_Face(core.library, path.c_str(), index, &face) != 0)
            return false;
    }
    record.path = path;
    record.index = index;
    auto names = readNames(face);
    record.familyNames = preferredNames(names, {WwsFamily, TypographicFamily, Family});
    record.win32FamilyNames = names[Family];
    record.faceNames = preferredNames(names, {TypographicSubfamily, Subfamily});
    // Fonts without usable Windows names fall back to the single name FreeType reports. It serves
    // as both typographic and legacy family, since the legacy list is one of the sources just
    // found empty.
    if (record.familyNames.empty() && face->family_name != nullptr) {
        record.familyNames.add(L"en-us", fromLatin1(face->family_name));
        record.win32FamilyNames.add(L"en-us", fromLatin1(face->family_name));
    }
    if (record.faceNames.empty() && face->style_name != nullptr)
        record.faceNames.add(L"en-us", fromLatin1(face->style_name));

    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF; the weight and style then come from
    // the style flags in the else branch.
    if (os2 != nullptr && os2->version != 0xFFFF) {
        int weight = os2->usWeightClass;
        if (weight >= 1 && weight <= 9) // an old scale of 1..9
            weight *= 100;
        // An unset weight counts as regular. So 0 gives 400, an old-scale 7 has already become
        // 700, and 1000 is cut to 999.
        record.weight = std::clamp(weight == 0 ? 400 : weight, 1, 999);
        record.stretch = std::clamp<int>(os2->usWidthClass == 0 ? 5 : os2->usWidthClass, 1, 9);
        // Bit 9 marks oblique and bit 0 italic. Oblique is tested first, so a font that sets both
        // is oblique.
        if (os2->fsSelection & (1u << 9))
            record.style = FontStyle::Oblique;
        else if (os2->fsSelection & 1u)
            record.style = FontStyle::Italic;
        // Older fonts mark slanted faces as italic and say "Oblique" in the name.
        const int english = record.faceNames.find(L"en-us");
        if (record.style == FontStyle::Italic && english >= 0
            && record.faceNames.string(static_cast<size_t>(english)).find(L"Oblique") != std::wstring::npos)
            record.style = FontStyle::Oblique;
    } else {
        record.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
        record.style = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? FontStyle::Italic : FontStyle::Normal;
    }
    // Grouping reads the first family name when there is no English one, so a record without any
    // name must not get that far.
    const bool usable = record.familyNames.count() > 0;
    std::lock_guard lock(core.mutex);
    FT_Done_Face(face);
    return usable;
}

// The English name is preferred so that faces of one family meet under one key even if their other
// translations differ. The list must not be empty.
std::wstring familyKey(const LocalizedStrings& names)
{
    const int english = names.find(L"en-us");
    return lower(names.string(english >= 0 ? static_cast<size_t>(english) : 0));
}

// Groups records into families in the order their first font comes.
std::vector<std::shared_ptr<FontFamily>> groupFamilies(const std::shared_ptr<FaceLibrary>& faces,
                                                       std::vector<FontRecord> records)
{
    // The map sorts by key, so the order of first appearance is kept separately; it is what puts
    // the system's default family at index 0.
    std::vector<std::wstring> order;
    std::map<std::wstring, std::vector<FontRecord>> grouped;
    for (FontRecord& record : records) {
        std::wstring key = familyKey(record.familyNames);
        auto [it, inserted] = grouped.try_emplace(key);
        if (inserted)
            order.push_back(key);
        // The record is moved away here, so its key has to be computed before.
        it->second.push_back(std::move(record));
    }
    std::vector<std::shared_ptr<FontFamily>> families;
    for (const std::wstring& key : order) {
        std::vector<FontRecord>& fonts = grouped[key];
        // Regular faces first: normal stretch, upright, normal weight.
        std::stable_sort(fonts.begin(), fonts.end(), [](const FontRecord& a, const FontRecord& b) {
            auto rank = [](const FontRecord& r) {
                // Compared left to right. Weights 300 and 500 are equally far from 400, so the
                // last element puts 300 first.
                return std::make_tuple(std::abs(r.stretch - 5), r.style != FontStyle::Normal, std::abs(r.weight - 400),
                                       r.weight);
            };
            return rank(a) < rank(b);
        });
        // Names are gathered after sorting, so the most regular face contributes first, and before
        // the fonts are moved into the family.
        LocalizedStrings names;
        for (const FontRecord& font : fonts) {
            for (size_t i = 0; i < font.familyNames.count(); ++i)
                names.add(font.familyNames.localeName(i), font.familyNames.string(i));
        }
        families.push_back(std::make_shared<FontFamily>(faces, std::move(names), std::move(fonts)));
    }
    return families;
}

// The rank of a font's style for a requested style (lower is better).
int styleRank(FontStyle wanted, FontStyle have)
{
    if (wanted == have)
        return 0;
    // An upright request takes oblique before italic.
    if (wanted == FontStyle::Normal)
        return have == FontStyle::Oblique ? 1 : 2;
    if (have == FontStyle::Normal)
        return 2;
    return 1; // italic for oblique, or the other way round
}

// The rank of a font's weight for a requested weight, as font matching
// searches: around 400 and 500 first the other of the pair, then lighter
// weights downwards, then heavier upwards; below 400 lighter first; above
// 500 heavier first.
int weightRank(int wanted, int have)
{
    if (have == wanted)
        return 0;
    if (wanted >= 400 && wanted <= 500) {
        if (have > wanted && have <= 500)
            return have - wanted;
        // The offsets 1000 and 2000 exceed the largest difference between two weights in 1..999,
        // so the bands never mix. For 400, a 500 font ranks 100, a 300 font 1100 and a 700 font
        // 2300.
        if (have < wanted)
            return 1000 + (wanted - have);
        return 2000 + (have - wanted);
    }
    if (wanted < 400)
        return have < wanted ? wanted - have : 1000 + (have - wanted);
    return have > wanted ? have - wanted : 1000 + (wanted - have);
}

// Requests up to normal width look at narrower fonts first, wider requests at wider ones. The
// offset 10 exceeds the largest difference of 8 within 1..9: for 5, a 4 ranks 1 and a 6 ranks 11.
int stretchRank(int wanted, int have)
{
    if (have == wanted)
        return 0;
    if (wanted <= 5)
        return have < wanted ? wanted - have : 10 + (have - wanted);
    return have > wanted ? have - wanted : 10 + (wanted - have);
}

} // namespace

Font::Font(std::shared_ptr<const FontFamily> family, size_t index, uint32_t simulations)
    : family_(std::move(family)), index_(index), simulations_(simulations)
{
}

const FontRecord& Font::record() const
{
    return family_->record(index_);
}

// The weight recorded for the file, even when bold is simulated; style(), in contrast, takes its
// simulation into account.
int Font::weight() const
{
    return record().weight;
}

int Font::stretch() const
{
    return record().stretch;
}

FontStyle Font::style() const
{
    return (simulations_ & SimulationOblique) ? FontStyle::Oblique : record().style;
}

const LocalizedStrings& Font::win32FamilyNames() const
{
    return record().win32FamilyNames;
}

const LocalizedStrings& Font::faceNames() const
{
    return record().faceNames;
}

// Glyph 0 is the missing-glyph slot, so it counts as no character. A file that cannot be opened
// also gives false.
bool Font::hasCharacter(uint32_t codePoint) const
{
    auto face = createFontFace();
    return face && face->glyphIndex(codePoint) != 0;
}

std::shared_ptr<FontFace> Font::createFontFace() const
{
    auto data = family_->faceLibrary()->face(record().path, record().index);
    if (!data)
        return nullptr;
    // The simulations travel with the FontFace and not with the opened face data, so plain and
    // simulated fonts of one file share the same data.
    return std::make_shared<FontFace>(std::move(data), simulations_);
}

FontFamily::FontFamily(std::shared_ptr<FaceLibrary> faces, LocalizedStrings names, std::vector<FontRecord> fonts)
    : faces_(std::move(faces)), names_(std::move(names)), fonts_(std::move(fonts))
{
}

std::shared_ptr<Font> FontFamily::font(size_t index) const
{
    if (index >= fonts_.size())
        return nullptr;
    // The Font keeps its family alive through shared_from_this(), so a family has to be owned by a
    // shared_ptr, as groupFamilies() arranges.
    return std::make_shared<Font>(shared_from_this(), index, SimulationNone);
}

std::shared_ptr<Font> FontFamily::firstMatchingFont(int weight, int stretch, FontStyle style) const
{
    if (fonts_.empty())
        return nullptr;
    weight = std::clamp(weight, 1, 999);
    size_t best = 0;
    auto rank = [&](const FontRecord& r) {
        // Stretch outweighs style and style outweighs weight: an upright 700 request at normal
        // width prefers a regular font of that width to a condensed bold one.
        return std::make_tuple(stretchRank(stretch, r.stretch), styleRank(style, r.style), weightRank(weight, r.weight));
    };
    for (size_t i = 1; i < fonts_.size(); ++i) {
        // The strict comparison keeps the earlier font on a tie, so the family's regular-first
        // order decides.
        if (rank(fonts_[i]) < rank(fonts_[best]))
            best = i;
    }
    const FontRecord& chosen = fonts_[best];
    uint32_t simulations = SimulationNone;
    // Bold is simulated only across a clear gap: 700 wanted with 500 found qualifies, 600 with 500
    // does not.
    if (weight >= 600 && chosen.weight < 600 && weight - chosen.weight >= 200)
        simulations |= SimulationBold;
    // An italic font found for an oblique request, or the reverse, is already slanted and gets no
    // further slant.
    if (style != FontStyle::Normal && chosen.style == FontStyle::Normal)
        simulations |= SimulationOblique;
    return std::make_shared<Font>(shared_from_this(), best, simulations);
}

// The first family in collection order wins. `index` is written only on success.
bool FontCollection::findFamilyName(const std::wstring& name, size_t& index) const
{
    const std::wstring wanted = lower(name);
    for (size_t i = 0; i < families_.size(); ++i) {
        const LocalizedStrings& names = families_[i]->familyNames();
        for (size_t n = 0; n < names.count(); ++n) {
            if (lower(names.string(n)) == wanted) {
                index = i;
                return true;
            }
        }
    }
    return false;
}

std::shared_ptr<FontCollection> FontCollection::createSystem(const std::shared_ptr<FaceLibrary>& faces)
{
    std::vector<std::pair<std::string, int>> files;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (config != nullptr) {
        // The default pattern sorted by preference: the first family is the
        // system's default font for the user's language.
        FcPattern* pattern = FcPatternCreate();
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        // Both substitutions must precede the sort, as they fill in the pattern it ranks by.
        // Passing FcFalse keeps fonts that add no new characters, which trimming would drop.
        FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
        std::set<std::pair<std::string, int>> seen;
        for (int i = 0; sorted != nullptr && i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcChar8* file = nullptr;
            // These initial values stand when the pattern lacks the property.
            int index = 0;
            FcBool outline = FcFalse;
            FcBool color = FcFalse;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
                continue;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
            FcPatternGetBool(font, FC_COLOR, 0, &color);
            // Only scalable faces, and only the default instance of variable fonts.
            if ((!outline && !color) || (index >> 16) != 0)
                continue;
            // The file name belongs to the font set, so it is copied before the set is destroyed
            // below.
            auto key = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
            // A face listed again is ignored, which leaves it at its best-ranked position.
            if (seen.insert(key).second)
                files.push_back(std::move(key));
        }
        if (sorted != nullptr)
            FcFontSetDestroy(sorted);
        FcPatternDestroy(pattern);
        FcConfigDestroy(config);
    }
    // Only the copied list is needed from here on; without a fontconfig configuration it is empty,
    // and so is the collection.
    std::vector<FontRecord> records;
    for (const auto& [path, index] : files) {
        FontRecord record;
        if (readRecord(*faces->core(), path, index, record))
            records.push_back(std::move(record));
    }
    return std::make_shared<FontCollection>(groupFamilies(faces, std::move(records)));
}

std::shared_ptr<FontCollection> FontCollection::createFromFiles(const std::shared_ptr<FaceLibrary>& faces,
                                                                const std::vector<std::string>& paths)
{
    std::vector<FontRecord> records;
    for (const std::string& path : paths) {
        FT_Long count = 1;
        {
            // The lock must end with this block, because readRecord() takes the same mutex and
            // would otherwise deadlock.
            std::lock_guard lock(faces->core()->mutex);
            FT_Face probe = nullptr;
            // A negative index asks FreeType only to check the file and report how many faces it
            // holds. Files it rejects are skipped without failing the whole collection.
            if (FT_New_Face(faces->core()->library, path.c_str(), -1, &probe) != 0)
                continue;
            count = probe->num_faces;
            FT_Done_Face(probe);
        }
        for (FT_Long index = 0; index < count; ++index) {
            FontRecord record;
            if (readRecord(*faces->core(), path, static_cast<int>(index), record))
                records.push_back(std::move(record));
        }
    }
    return std::make_shared<FontCollection>(groupFamilies(faces, std::move(records)));
}

} // namespace Platform::Text
