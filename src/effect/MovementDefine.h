/*
 * Ties a menu entry to the movement it stands for and shares its ownership, so the movement lives
 * at least as long as the entry.
 */
#pragma once

#include <memory>

#include "menu/MenuDefineBase.h"

namespace Effect {

class MovementBase;

// A movement's menu entry.
class MovementDefine : public Menu::MenuDefineBase {
public:
    MovementDefine(std::shared_ptr<MovementBase> movement, int32_t order);

    std::wstring getName() const override;
    std::wstring getDisplayName() const override;

    const std::shared_ptr<MovementBase> movement;
};

} // namespace Effect
