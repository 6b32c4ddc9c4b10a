#pragma once

#include "menu/MenuDefineBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Effect {

// A named time-control curve ("*.params" preset) as a menu entry of the
// "Params" section: the values a number item's curve takes when the user
// picks it.
class MovementParamsDefine : public Menu::MenuDefineBase {
public:
    MovementParamsDefine(const std::wstring& key, std::vector<double> values, int32_t order);

    std::wstring getName() const override { return key; }

    // Writes a preset file of one entry "params" holding the values (the
    // path may begin with a path variable); throws when it cannot.
    static void saveMovementParamsFile(const std::wstring& path, const std::vector<double>& values);
    // A value as the files hold it: "%f" without trailing fraction zeros
    // and a then-trailing point.
    static std::string formatValue(double value);

    const std::wstring key;
    const std::vector<double> values;
};

} // namespace Effect
