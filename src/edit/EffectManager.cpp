/*
 * Builds and repairs the effect list of one object, working directly on object_.effects. The list
 * starts with an input followed by its output and then filters, or with a control effect or a
 * filter. setEffectByDefine chooses a setter by role; setting an input on an empty list also
 * brings in its output, and a video output can bring in its input. A combination that does not fit
 * throws. When an output is replaced, the carry-over methods copy its settings to the new one if
 * outputValues_ asks for it, and getObjectType derives a number from the first effects of the
 * list.
 */
#include "edit/EffectManager.h"

#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <cwchar>

namespace Edit {

using Effect::EffectBase;
using Effect::EffectDefine;

EffectManager::EffectManager(Object& object, OutputValues outputValues)
    : object_(object), outputValues_(outputValues)
{
}

Effect::EffectService& EffectManager::registry() const
{
    return object_.effectRegistry("Edit::EffectManager::registry");
}

bool EffectManager::isCompatible(uint8_t media, uint8_t type)
{
    return Effect::matchMediaType(media, type);
}

// Compares the text of the names, not the pointers, and answers false for a null name.
// setControlEffect stores the result in the object's hasLayerRange.
bool EffectManager::isLayerRangeControl(const wchar_t* name)
{
    for (const wchar_t* known : {Effect::EffectName::GroupControl, Effect::EffectName::CameraControl,
                                  Effect::EffectName::GroupAudioControl, Effect::EffectName::TimeControl})
        if (name && std::wcscmp(name, known) == 0)
            return true;
    return false;
}

// The returned effect is the one now in place for that role. For an input or output it can be the
// instance that was there before, so a caller must not assume fresh default values.
Object::EffectPtr EffectManager::setEffectByDefine(EffectDefine& define)
{
    switch (define.getRole()) {
    case Effect::RoleInput:
        return setInputEffect(define);
    case Effect::RoleOutput:
        return setOutputEffect(define);
    case Effect::RoleFilter:
        return setFilterEffect(define);
    case Effect::RoleControl:
        return setControlEffect(define);
    default:
        throw System::Exception::message("Edit::EffectManager::setEffectByDefine", "invalid effect type.");
    }
}

// On an empty list this adds two effects, the input and its default output, but returns the input.
// On a filled list it replaces only the first entry; the output and the filters stay as they are.
Object::EffectPtr EffectManager::setInputEffect(EffectDefine& define)
{
    auto& chain = object_.effects;
    if (chain.empty()) {
        EffectDefine& output = define.getOutputEffect();
        // Check the pairing before anything is appended.
        if (!isCompatible(output.getMedia(), define.getType()))
            throw System::Exception::message("Edit::EffectManager::setOutputEffect", "different effect type.");
        chain.push_back(define.createEffect());
        // The input is already in the list when the output is added, because setOutputEffect needs
        // it at index 0. If that step throws, clearing the list puts the object back to empty.
        try {
            setOutputEffect(output);
        } catch (...) {
            chain.clear();
            throw;
        }
        return chain[0];
    }
    if (chain[0]->role != Effect::RoleInput)
        throw System::Exception::message("Edit::EffectManager::setInputEffect", "different effect type.");
    // Setting the effect that is already there keeps the instance and with it the values the user
    // has set.
    if (define.isSameEffect(*chain[0]))
        return chain[0];
    for (size_t i = 1; i < chain.size(); ++i)
        if (!isCompatible(chain[i]->media, chain[0]->type))
            throw System::Exception::message("Edit::EffectManager::setInputEffect", "different filter effect type.");
    chain[0] = define.createEffect();
    return chain[0];
}

// Leaves the output at index 1 whichever way it gets there: appended behind a lone input, inserted
// before the filters, or swapped for another output. Only the swap carries the old values over
// here.
Object::EffectPtr EffectManager::setOutputEffect(EffectDefine& define)
{
    auto& chain = object_.effects;
    if (chain.empty()) {
        // An empty list can only take a video output whose prototype names a preferred input. That
        // input is appended first, and the size check further down then adds the output behind it.
        EffectDefine* input = define.prototype ? define.prototype->getInputEffect() : nullptr;
        if (define.getMedia() != Effect::MediaVideo || !input)
            throw System::Exception::message("Edit::EffectManager::setOutputEffect", "not exist input effect.");
        // Refuse before the preferred input is appended, so a refused output
        // leaves the object empty.
        if (input->getRole() != Effect::RoleInput || !isCompatible(define.getMedia(), input->getType()))
            throw System::Exception::message("Edit::EffectManager::setOutputEffect", "different effect type.");
        chain.push_back(input->createEffect());
    }
    if (chain[0]->role != Effect::RoleInput || !isCompatible(define.getMedia(), chain[0]->type))
        throw System::Exception::message("Edit::EffectManager::setOutputEffect", "different effect type.");
    if (chain.size() == 1) {
        chain.push_back(define.createEffect());
        return chain.back();
    }
    if (chain[1]->role != Effect::RoleOutput) {
        // A chain that lost its output keeps its filters: the output goes in
        // front of them rather than in place of the first.
        chain.insert(chain.begin() + 1, define.createEffect());
        return chain[1];
    }
    if (!define.isSameEffect(*chain[1])) {
        // The copy keeps hold of the old output, since the next line overwrites its slot and its
        // values are still to be read.
        const Object::EffectPtr previous = chain[1];
        chain[1] = define.createEffect();
        carryOverOutput(previous, *chain[1]);
    }
    return chain[1];
}

// A filter is checked against the type of the first effect only and goes to the end of the list.
// On an empty list it is accepted without a check and becomes the first effect itself.
Object::EffectPtr EffectManager::setFilterEffect(EffectDefine& define)
{
    auto& chain = object_.effects;
    if (!chain.empty() && !isCompatible(define.getMedia(), chain[0]->type))
        throw System::Exception::message("Edit::EffectManager::setFilterEffect", "different effect type.");
    chain.push_back(define.createEffect());
    return chain.back();
}

// A control effect takes over the whole list, including filters behind the old one. This is
// allowed on an empty list or when the first effect is a control of the scene change type.
Object::EffectPtr EffectManager::setControlEffect(EffectDefine& define)
{
    auto& chain = object_.effects;
    if (!chain.empty()
        && (chain[0]->role != Effect::RoleControl || chain[0]->type != Effect::MediaSceneChange))
        throw System::Exception::message("Edit::EffectManager::setControlEffect", "can not change control effect.");
    // Created before the list is cleared, so an exception while creating it leaves the old effects
    // in place.
    Object::EffectPtr effect = define.createEffect();
    chain.clear();
    object_.hasLayerRange = isLayerRangeControl(effect->name);
    chain.push_back(effect);
    return effect;
}

// Filters must match both the first effect and the output that was there on entry. Without an
// output, o equals t and both tests ask the same. The first effect is exempt by identity and
// therefore survives in any case.
void EffectManager::updateOutputEffect()
{
    auto& chain = object_.effects;
    if (chain.empty())
        return;
    // Both media values are copied out before the removal, which changes the list they come from.
    const uint8_t t = chain[0]->type;
    const uint8_t o = chain.size() > 1 && chain[1]->role == Effect::RoleOutput ? chain[1]->media : t;
    const EffectBase* first = chain[0].get();
    // An output that no longer suits the input is dropped and the input's
    // own output put in its place.
    const Object::EffectPtr previous = chain.size() > 1 && chain[1]->role == Effect::RoleOutput ? chain[1] : nullptr;
    object_.removeEffectsIf([&](const Object::EffectPtr& effect) {
        return effect.get() != first
            && (!Effect::matchMediaType(t, effect->media) || !Effect::matchMediaType(o, effect->media));
    });
    if (chain[0]->role == Effect::RoleInput && (chain.size() < 2 || chain[1]->role != Effect::RoleOutput)) {
        // The old output has left the list by now, so setOutputEffect takes its append or insert
        // path, which carries no values. The carry-over is therefore done here, from the copy in
        // previous; with no previous output it does nothing.
        const Object::EffectPtr output = setOutputEffect(registry().findEffect(chain[0]->name).getOutputEffect());
        if (output != previous)
            carryOverOutput(previous, *output);
    }
}

void EffectManager::carryOverOutput(const Object::EffectPtr& previous, EffectBase& replacement) const
{
    if (outputValues_ == OutputValues::Carry && previous && previous->role == Effect::RoleOutput
        && replacement.role == Effect::RoleOutput)
        carryOverItems(*previous, replacement);
}

// Pairs items by name and lets an item keep its default unless the source has one of the same name
// and kind and both are persisted. With duplicate names in the source, the first one counts.
void EffectManager::carryOverItems(const EffectBase& from, EffectBase& to)
{
    for (Effect::EffectItem* target : to.items) {
        if (target->name.empty() || target->notPersisted)
            continue;
        const Effect::EffectItem* source = nullptr;
        for (const Effect::EffectItem* candidate : from.items)
            if (candidate->name.str() == target->name.str()) {
                source = candidate;
                break;
            }
        if (!source || source->kind != target->kind || source->notPersisted)
            continue;
        auto* number = dynamic_cast<Effect::EffectItemNumber*>(target);
        const auto* sourceNumber = dynamic_cast<const Effect::EffectItemNumber*>(source);
        if (number && sourceNumber) {
            // A source number without values or without a movement has nothing usable to hand
            // over.
            if (sourceNumber->values.empty() || !sourceNumber->movement)
                continue;
            number->movement = sourceNumber->movement;
            number->flags = sourceNumber->flags;
            number->params = sourceNumber->params;
            number->curve = sourceNumber->curve;
            // Sized to the source's point count first so that each index exists before it is
            // written: with three points, the list becomes three defaults and then indexes 0, 1
            // and 2 are set.
            number->values.assign(sourceNumber->values.size(), number->defaultValue);
            for (size_t i = 0; i < sourceNumber->values.size(); ++i)
                number->setValueAt(sourceNumber->getPointValue(static_cast<int32_t>(i)), static_cast<int32_t>(i));
        } else if (!number && !sourceNumber) {
            try {
                // Items that are not numbers travel as text, which works without knowing their
                // class.
                target->fromString(source->toString());
            } catch (const std::exception& e) {
                // The item keeps its default; the others still carry.
                System::Log::warn("Edit::EffectManager::carryOverItems", "item [%s] of [%s] not carried: %s",
                                  target->name.utf8().c_str(), System::toUtf8(to.name ? to.name : L"").c_str(),
                                  e.what());
                continue;
            }
        } else {
            continue;
        }
        // Reached only after the value was carried; an item skipped above keeps its own hidden
        // flag as well.
        target->hidden = source->hidden;
    }
}

// Video, audio and other media give 1, 2, 3 for an input, 4, 5, 6 for the filter object and 7, 8,
// 9 for a plain filter. An input followed by an audio output gives 2, whatever the input's own
// media. An empty list throws.
int EffectManager::getObjectType() const
{
    const auto& chain = object_.effects;
    if (chain.empty())
        throw System::Exception::message("Edit::EffectManager::getObjectType", "not exist effect.");
    const EffectBase& first = *chain[0];
    // The filter object goes by its name whatever its role (it is a control
    // effect), by the media of the filter after it.
    if ((first.role == Effect::RoleFilter || first.role == Effect::RoleControl) && first.name &&
        std::wcscmp(first.name, Effect::EffectName::FilterObject) == 0) {
        // With nothing behind the filter object, its own media decides.
        const uint8_t media = chain.size() > 1 ? chain[1]->media : first.media;
        return media == Effect::MediaVideo ? 4 : media == Effect::MediaAudio ? 5 : 6;
    }
    switch (first.role) {
    case Effect::RoleInput: {
        // An input always carries its output; without one, its own media.
        const uint8_t media = chain.size() > 1 ? chain[1]->media : first.media;
        return media == Effect::MediaVideo ? 1 : media == Effect::MediaAudio ? 2 : 3;
    }
    case Effect::RoleFilter:
        return first.media == Effect::MediaVideo ? 7 : first.media == Effect::MediaAudio ? 8 : 9;
    case Effect::RoleControl:
        // Any other control effect shares 9 with a filter that is neither video nor audio.
        return 9;
    default:
        throw System::Exception::message("Edit::EffectManager::getObjectType", "illegal top effect.");
    }
}

} // namespace Edit
