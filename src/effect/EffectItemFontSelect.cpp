#include "effect/EffectItemSelect.h"

#include <memory>

#include "media/Direct2DService.h"
#include "setting/StyleValue.h"
#include "system/Singleton.h"

namespace Effect {

namespace {

struct FontList {
    EffectItemSelect::SharedList list;
    int32_t defaultValue = 0;
};

std::unique_ptr<FontList> buildFontList()
{
    const auto* service = System::Singleton<Media::Direct2DService>::instance();
    if (!service)
        return nullptr;
    auto fonts = std::make_unique<FontList>();
    int32_t position = 0;
    for (const Media::FontDefine* font : service->fontManager.getFontList()) {
        // The list keeps its own labels: it outlives the font service.
        fonts->list.addText(position, font->name);
        if (font->name == Setting::Style::defaultFontFamily && fonts->defaultValue == 0)
            fonts->defaultValue = position;
        ++position;
    }
    return fonts;
}

} // namespace

const EffectItemSelect::SharedList& EffectItemFontSelect::getFontList(int32_t* defaultValue)
{
    // Made on the main thread with the first font item; until the fonts are
    // registered the list is empty and is built again on the next call.
    static std::unique_ptr<FontList> fonts;
    static const FontList empty;
    if (!fonts)
        fonts = buildFontList();
    const FontList& current = fonts ? *fonts : empty;
    if (defaultValue)
        *defaultValue = current.defaultValue;
    return current.list;
}

EffectItemFontSelect::EffectItemFontSelect(EffectItemList& owner, ItemName name, const wchar_t* defaultFont)
    : EffectItemSelect(owner, std::move(name), 0, &getFontList(), KindFont)
{
    if (defaultFont)
        value = list->findValue(defaultFont);
    else
        getFontList(&value);
}

} // namespace Effect
