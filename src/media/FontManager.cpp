/*
 * Fills a map from name to font out of the system font collection and answers lookups by name,
 * bold and italic from it. registerFont has to run first: it also keeps the write factory that
 * getFont needs for a name not in the map. An entry holds one upright face, and bold or italic
 * faces are searched in that face's family at lookup instead of being stored. The two list methods
 * hand out raw pointers owned by the map, which are valid only while their entries stay in it.
 */
#include "media/FontManager.h"

#include "platform/text/FontCollection.h"
#include "platform/text/Locale.h"
#include "platform/text/WriteFactory.h"
#include "setting/StyleValue.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>

namespace Media {
namespace {

using Platform::Text::FontStyle;
using Platform::Text::LocalizedStrings;

// The name of the locale, else of "en-us", else the first.
const std::wstring* pickName(const LocalizedStrings& names, const std::wstring& locale, bool* inLocale = nullptr)
{
    if (names.empty())
        return nullptr;
    // An empty locale skips the search and counts as not found. inLocale is set before the "en-us"
    // fallback, so it is true only for a name in the user's own locale.
    int index = locale.empty() ? -1 : names.find(locale);
    if (inLocale != nullptr)
        *inLocale = index >= 0;
    if (index < 0)
        index = names.find(L"en-us");
    return &names.string(index >= 0 ? static_cast<size_t>(index) : 0);
}

} // namespace

void FontManager::registerFont(const std::shared_ptr<Platform::Text::WriteFactory>& writeFactory)
{
    static const char* place = "Media::FontManager::registerFont";
    writeFactory_ = writeFactory;
    const std::wstring locale = Platform::Text::userLocaleName();
    auto collection = writeFactory->systemFontCollection(false);
    if (!collection)
        throw System::Exception::hresultError("writeFactory->GetSystemFontCollection", place, -1,
                                              "no font collection");
    fonts.reserve(collection->familyCount());
    for (size_t f = 0; f < collection->familyCount(); ++f) {
        std::wstring familyName;
        // The try block encloses one family, so a family that throws loses only its remaining
        // faces: those already registered stay and the loop goes on. familyName is declared
        // outside for the log line, and is still empty if the failure came before the name was
        // read.
        try {
            const auto& family = collection->family(f);
            bool localized = false;
            const std::wstring* name = pickName(family->familyNames(), locale, &localized);
            if (name != nullptr)
                familyName = *name;
            for (size_t i = 0; i < family->fontCount(); ++i) {
                auto font = family->font(i);
                if (!font || font->style() != FontStyle::Normal) // italic and oblique faces are not offered
                    continue;
                // The win32 name becomes the map key, so faces of one family can register under
                // different names. The family name steps in for a face that has none.
                const std::wstring* win32 = pickName(font->win32FamilyNames(), locale);
                const std::wstring fontName = win32 != nullptr ? *win32 : familyName;
                // The number is taken before the duplicate check, so a skipped face uses one up.
                // If the second and third faces repeat the first one's name, the orders run 0, 3,
                // 4.
                const int32_t index = registrationCounter++;
                if (fonts.count(fontName) != 0) // the first font of a name wins
                    continue;
                fonts.emplace(fontName, std::make_unique<FontDefine>(fontName, index, localized, std::move(font)));
                System::Log::info(place, "register font [%s]%c", System::toUtf8(fontName).c_str(),
                                  localized ? '*' : ' ');
            }
        } catch (const std::exception&) {
            System::Log::warn(place, "register font failed family=%s", System::toUtf8(familyName).c_str());
        }
    }
}

std::shared_ptr<Platform::Text::Font> FontManager::getFont(const std::wstring& name, bool bold, bool italic) const
{
    static const char* place = "Media::FontManager::getFont";
    auto found = fonts.find(name);
    if (found == fonts.end()) {
        if (!writeFactory_)
            throw System::Exception::hresultError("Direct2DService::Get().writeFactory->GetSystemFontCollection",
                                                  place, -1, "fonts not registered");
        auto collection = writeFactory_->systemFontCollection(false);
        size_t index = 0;
        if (!collection->findFamilyName(Setting::Style::defaultFontFamily, index))
            index = 0;
        // Index 0 is out of range too when the collection is empty.
        if (index >= collection->familyCount())
            throw System::Exception::hresultError("collection->GetFontFamily", place, -1, "no font installed");
        auto font = collection->family(index)->firstMatchingFont(bold ? 600 : 400, 5,
                                                                 italic ? FontStyle::Italic : FontStyle::Normal);
        if (!font)
            throw System::Exception::hresultError("family->GetFirstMatchingFont", place, -1, "empty font family");
        return font;
    }
    const auto& entry = found->second->font;
    if (!bold && !italic)
        return entry;
    int weight = entry->weight();
    // Bold is relative to the registered face: 400 becomes 600, and 900 would become 1100 but is
    // held at 999.
    if (bold)
        weight = std::clamp(weight + 200, 1, 999);
    const FontStyle style = italic ? FontStyle::Italic : entry->style();
    auto font = entry->fontFamily()->firstMatchingFont(weight, entry->stretch(), style);
    if (!font)
        throw System::Exception::hresultError("family->GetFirstMatchingFont", place, -1, "empty font family");
    return font;
}

std::vector<FontDefine*> FontManager::getFontList() const
{
    std::vector<FontDefine*> list;
    list.reserve(fonts.size());
    for (const auto& [name, define] : fonts)
        list.push_back(define.get());
    // Names that tie in natural order are compared directly, so the result does not depend on the
    // unordered map's iteration order.
    std::sort(list.begin(), list.end(), [](const FontDefine* a, const FontDefine* b) {
        const int order = System::compareNaturalString(a->name, b->name);
        return order != 0 ? order < 0 : a->name < b->name;
    });
    return list;
}

std::vector<FontDefine*> FontManager::getFontMenuList() const
{
    std::vector<FontDefine*> list;
    list.reserve(fonts.size());
    for (const auto& [name, define] : fonts)
        list.push_back(define.get());
    // Entries with the same order fall back to the name, again to keep the list independent of the
    // map's iteration order.
    std::sort(list.begin(), list.end(), [](const FontDefine* a, const FontDefine* b) {
        return a->order != b->order ? a->order < b->order : a->name < b->name;
    });
    return list;
}

} // namespace Media
