// Persistence of an effect as an ini section.
#include "effect/EffectBase.h"

#include "system/Log.h"
#include "system/Strings.h"

#include <array>
#include <cstdint>

namespace Effect {

namespace {

// The key of an item's hidden flag is the item's key with this suffix.
constexpr std::string_view hiddenSuffix = ".hide";

// The UTF-8 form of a registered effect name. Effects of one kind share
// their name pointer and a save writes the name of every effect, a few kinds
// in turn: the forms last made are kept per thread, by pointer, and reused
// while the pointer still holds the same text.
const std::string& utf8EffectName(const wchar_t* name)
{
    struct Converted {
        const wchar_t* pointer = nullptr;
        std::wstring text;
        std::string utf8;
    };
    constexpr size_t slotCount = 64;
    thread_local std::array<Converted, slotCount> converted;
    static const std::string none;
    if (!name)
        return none;
    Converted& slot = converted[(reinterpret_cast<uintptr_t>(name) / alignof(wchar_t)) % slotCount];
    if (slot.pointer != name || slot.text != name) {
        slot.pointer = name;
        slot.text = name;
        System::toUtf8(name, slot.utf8);
    }
    return slot.utf8;
}

// The keys every saved effect begins with: its registry name and the flags
// that are set.
void writeHeader(System::IniFile::Save& writer, const EffectBase& effect)
{
    writer.writeText("effect.name", utf8EffectName(effect.name));
    if (effect.disabled)
        writer.writeText("effect.disable", "1");
    if (effect.hidden)
        writer.writeText("display.hide", "1");
    if (effect.locked)
        writer.writeText("display.lock", "1");
}

} // namespace

void EffectBase::loadIniSectionParameter(const System::IniFile::SectionRef& section)
{
    disabled = section.findValue("effect.disable").toInt(0) != 0;
    hidden = section.findValue("display.hide").toInt(0) != 0;
    locked = section.findValue("display.lock").toInt(0) != 0;
    // Hidden items are rare: without a ".hide" key in the section no item
    // needs to look for its own.
    bool anyHidden = false;
    for (const auto& [key, value] : section.keys())
        anyHidden = anyHidden || key.ends_with(hiddenSuffix);
    std::string hiddenKey;
    for (size_t i = 0; i < items.size(); ++i) {
        EffectItem* item = items[i];
        const std::string& key = item->name.utf8();
        if (key.empty())
            continue;
        if (!item->notPersisted) {
            if (const System::IniFile::VALUE* value = section.keys().find(key)) {
                try {
                    item->fromString(value->text);
                } catch (const std::exception& e) {
                    System::Log::warn("Effect::EffectBase::loadIniSectionParameter",
                                      "ini file effect parameter invalid. (%d)", static_cast<int>(i));
                }
            }
        }
        if (!anyHidden) {
            item->hidden = 0;
            continue;
        }
        hiddenKey.assign(key).append(hiddenSuffix);
        item->hidden = section.findValue(hiddenKey).toInt(0) != 0;
    }
}

void EffectBase::saveIniSectionParameter(System::IniFile::Save& writer) const
{
    std::string buffer;
    writeHeader(writer, *this);
    for (const EffectItem* item : items) {
        const std::string& key = item->name.utf8();
        if (key.empty())
            continue;
        if (!item->notPersisted)
            writer.writeText(key, item->toString());
        if (item->hidden) {
            buffer.assign(key).append(hiddenSuffix);
            writer.writeText(buffer, "1");
        }
    }
}

void EffectBase::saveIniSectionParameter(System::IniFile::Save& writer, const PresetItemSelection& selection) const
{
    writeHeader(writer, *this);
    for (const EffectItem* item : items) {
        const std::string& key = item->name.utf8();
        if (key.empty())
            continue;
        for (const auto& [itemName, included] : selection) {
            if (itemName != item->name)
                continue;
            if (included)
                writer.writeText(key, item->toString());
            break;
        }
    }
}

void EffectBase::loadGvoSectionParameter(const System::IniFile::SectionRef& section)
{
    disabled = section.findValue("_disable").toInt(0) != 0;
    for (const auto& [key, value] : section.keys()) {
        if (key == "_name")
            continue;
        try {
            const std::wstring wideKey = System::fromUtf8(key);
            EffectItem* target = findItem(wideKey);
            if (!target)
                target = findOldScriptItem(wideKey);
            if (target)
                target->fromLegacyString(value.text, wideKey, name, false);
        } catch (const std::exception&) {
            const std::wstring wideKey = System::fromUtf8(key);
            System::Log::warn("Effect::EffectBase::loadGvoSectionParameter",
                              L"ini file effect parameter invalid. [%ls](%ls)", name, wideKey.c_str());
        }
    }
}

} // namespace Effect
