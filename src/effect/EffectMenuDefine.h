#pragma once

#include <cstdint>
#include <memory>

#include "menu/MenuDefineBase.h"

namespace Edit {
class Object;
}

namespace Effect {

class EffectBase;

// Role codes of alias entries, after the effects' 1 to 4.
enum : uint8_t {
    RoleObjectAlias = 100,
    RoleEffectAlias = 101,
};

// What the effect menus list: a registered effect or an alias file. A
// chosen entry makes an object or adds itself to one.
class EffectMenuDefine : public Menu::MenuDefineBase {
public:
    using Menu::MenuDefineBase::MenuDefineBase;

    virtual uint8_t getRole() = 0;
    virtual uint8_t getMedia() = 0;
    virtual uint8_t getType() = 0;
    virtual bool isFilterObject() { return false; }
    virtual bool isMenuExcluded() const { return false; }
    virtual void createObject(int32_t layer, int32_t frame, bool asFilterObject) = 0;
    virtual void addEffect(Edit::Object& object, const std::shared_ptr<EffectBase>& reference, bool flag) = 0;
    virtual bool isSameEffect(const EffectBase&) const { return false; }
};

} // namespace Effect
