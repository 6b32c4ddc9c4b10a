#pragma once

// The path of titles a user follows to an effect in an object-creation
// sub-menu of the timeline: the sub-menu, the groups the effect's label
// names (pieces between backslashes, empty ones included), the effect.
#include "effect/EffectDefine.h"
#include "effect/EffectService.h"

#include <string>
#include <vector>

namespace Test {

inline std::vector<std::wstring> effectMenuPath(const std::wstring& submenu, const std::wstring& name)
{
    std::vector<std::wstring> path{submenu};
    const std::wstring label = Effect::EffectService::getInstance()->findEffect(name).label;
    for (size_t begin = 0; !label.empty();) {
        const size_t end = label.find(L'\\', begin);
        path.push_back(label.substr(begin, end == std::wstring::npos ? std::wstring::npos : end - begin));
        if (end == std::wstring::npos)
            break;
        begin = end + 1;
    }
    path.push_back(name);
    return path;
}

} // namespace Test
