#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "edit/DialogText.h"
#include "effect/AliasDefine.h"
#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/MovementBase.h"
#include "effect/MovementDefine.h"
#include "system/NameHash.h"
#include "effect/MovementParamsManager.h"
#include "effect/PaletteManager.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "system/TypeName.h"

namespace Effect {

// The registry of every effect, movement and alias that can be chosen by
// name: one prototype per effect, one shared instance per movement. It is
// built on the main thread at start-up; afterwards its maps are only read
// (render threads look effects up without a lock).
class EffectService {
public:
    using EffectMap = std::unordered_map<std::wstring, EffectDefine, System::NameHash>;
    using MovementMap = std::unordered_map<std::wstring, MovementDefine, System::NameHash>;
    using AliasList = std::vector<std::unique_ptr<AliasDefine>>;
    using MovementListHook = std::function<void(std::vector<MovementDefine*>& list)>;
    // Registers the built-in effects in their fixed order. The effects live
    // in a library above this one, so start-up installs it before the
    // registry is made; a registry made without it holds the movements only.
    using BuiltinRegistration = void (*)(EffectService& service);

    // The order value of the first built-in effect: the nine built-in
    // movements take 0 to 8.
    static constexpr int32_t BuiltinMovementCount = 9;

    // Registers the built-in movements and effects, then the alias files.
    EffectService();
    ~EffectService();
    EffectService(const EffectService&) = delete;
    EffectService& operator=(const EffectService&) = delete;

    // The registry of the running program, or null.
    static EffectService* getInstance();

    // Installs (or, with null, removes) the built-in registration that every
    // registry made afterwards runs right after the movements.
    static void setBuiltinRegistration(BuiltinRegistration registration);
    // The same for the filter plug-ins' effects, which follow the scripts.
    static void setFilterPluginRegistration(BuiltinRegistration registration);

    template <typename T, typename... Args>
    std::shared_ptr<T> registerMovement(Args&&... args);
    template <typename T, typename... Args>
    std::shared_ptr<T> registerEffect(Args&&... args);
    void registerAlias(const std::wstring& extension, uint8_t role);
    // Empties the alias list and lists the alias files again.
    void rebuildAliases();

    EffectDefine& findEffect(const std::wstring& name);
    EffectDefine* findEffectIf(const std::wstring& name);
    std::shared_ptr<EffectBase> createEffect(const std::wstring& name);
    EffectDefine& findGvoEffect(const std::wstring& name);
    MovementDefine& findMovement(const std::wstring& name);
    MovementDefine* findMovementIf(const std::wstring& name);

    std::vector<EffectMenuDefine*> getEffectMenuList(uint8_t code, uint8_t media, uint8_t type);
    std::vector<const std::wstring*> getEffectLabelList();
    std::vector<MovementDefine*> getSortedMovementList(const MovementListHook& hook = {});
    bool isInputFile(const std::wstring& path) const;
    const wchar_t* getInputEffectName(const std::wstring& path);
    void setAliasLabel(const std::wstring& name, const std::wstring& label);
    std::vector<std::pair<std::wstring, std::wstring>> getScriptFolderList();

    // The registered prototype of an effect class that names itself with a
    // static `Name`.
    template <typename T>
    T& getDefaultEffect();

    const EffectMap& getEffects() const { return effects; }
    const MovementMap& getMovements() const { return movements; }
    const AliasList& getAliases() const { return aliases; }
    bool isRegistrationFinished() const { return registrationFinished; }
    // The order value the next registration takes. Raising it leaves the
    // values in between unused, so that a fixed table keeps each entry's
    // value whether or not the entries before it were registered.
    int32_t getNextOrder() const { return counter; }
    void skipOrderTo(int32_t next)
    {
        if (next > counter)
            counter = next;
    }

    // The colour palettes and their preset colours.
    PaletteManager paletteManager;
    // The time-control curve presets.
    MovementParamsManager movementParamsManager;

private:
    void registerBuiltinMovements();
    // Tells the user once; `text` is a line of Edit::RegisterText.
    void reportRegisterError(const wchar_t* text, const std::wstring& name, const std::wstring& reason);

    bool registrationFinished = false;
    int32_t counter = 0;
    EffectMap effects;
    MovementMap movements;
    AliasList aliases;
};

template <typename T, typename... Args>
std::shared_ptr<T> EffectService::registerMovement(Args&&... args)
{
    try {
        auto movement = std::make_shared<T>(std::forward<Args>(args)...);
        const int32_t number = counter++;
        std::wstring name = movement->name;
        auto [position, inserted] = movements.try_emplace(name, movement, number);
        if (!inserted) {
            reportRegisterError(Edit::RegisterText::Movement, name, Edit::RegisterText::DuplicateKey);
            return {};
        }
        System::Log::info("Effect::EffectService::registerMovement", L"register movement [%ls]", name.c_str());
        return movement;
    } catch (const std::exception& e) {
        reportRegisterError(Edit::RegisterText::Movement, System::fromUtf8(System::typeName<T>()),
                            System::fromUtf8(e.what()));
        return {};
    }
}

template <typename T, typename... Args>
std::shared_ptr<T> EffectService::registerEffect(Args&&... args)
{
    // The number is used up even when the effect fails, so that the entries
    // after it keep theirs.
    const int32_t number = counter++;
    try {
        auto prototype = std::make_shared<T>(std::forward<Args>(args)...);
        std::wstring name = prototype->name;
        auto [position, inserted] = effects.try_emplace(name, *this, prototype, number);
        if (!inserted) {
            reportRegisterError(Edit::RegisterText::Effect, name, Edit::RegisterText::DuplicateKey);
            return {};
        }
        System::Log::info("Effect::EffectService::registerEffect", L"register effect [%ls]", name.c_str());
        prototype->initializeDefine(&position->second);
        return prototype;
    } catch (const std::exception& e) {
        reportRegisterError(Edit::RegisterText::Effect, System::fromUtf8(System::typeName<T>()),
                            System::fromUtf8(e.what()));
        return {};
    }
}

template <typename T>
T& EffectService::getDefaultEffect()
{
    EffectDefine* define = findEffectIf(T::Name);
    T* prototype = define ? dynamic_cast<T*>(define->prototype.get()) : nullptr;
    if (!prototype) {
        const std::string type = System::typeName<T>();
        throw System::Exception::message("Effect::EffectService::getDefaultEffect", "default effect not found",
                                         type.c_str());
    }
    return *prototype;
}

} // namespace Effect
