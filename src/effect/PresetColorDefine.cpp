/*
 * Hands the name to the menu base and keeps a separate copy for getName.
 */
#include "effect/PresetColorDefine.h"

#include "media/Color.h"

namespace Effect {

PresetColorDefine::PresetColorDefine(const std::wstring& name, const Media::ColorRGBA& color, int32_t order)
    : MenuDefineBase("Color", name, order, L"", true), color(color), colorName(name)
{
}

} // namespace Effect
