#include "effect/Translation.h"

namespace Effect {

// The translation service is not part of the build yet; until it is, every
// text shows in the program's own language.
std::wstring translateEffectName(const std::wstring& text)
{
    return text;
}

std::wstring translateItemName(const std::wstring& text)
{
    return text;
}

std::wstring translateOptionLabel(const std::wstring& text)
{
    return text;
}

} // namespace Effect
