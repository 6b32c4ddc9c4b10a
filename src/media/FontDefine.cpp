/*
 * Hands name, order and visibility to the menu base and keeps the shared font.
 */
#include "media/FontDefine.h"

namespace Media {

FontDefine::FontDefine(const std::wstring& name, int32_t order, bool visible,
                       std::shared_ptr<Platform::Text::Font> font)
    : Menu::MenuDefineBase("Font", name, order, L"", visible), name(name), font(std::move(font))
{
}

} // namespace Media
