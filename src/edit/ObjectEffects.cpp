// Adding a registered effect to an object with its definition's defaults.
#include "edit/EditService.h"
#include "edit/EffectManager.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/ScriptTextGate.h"

#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectService.h"
#include "system/Exception.h"

#include <algorithm>

namespace Edit {

namespace {

// The defaults come from the effect's default file, outside the project:
// its script text passes the gate, named by the file, as the effect takes
// it.
void admitDefaults(const Effect::EffectDefine& define)
{
    // The instance pointer may be null, in which case no script text is handed to the gate.
    if (EditService* edit = EditService::instance())
        ScriptTextGate::hold(*edit, {ScriptTextSource::DefaultFile, define.getDefaultFilePath()},
                             define.defaultScripts);
}

} // namespace

// EffectManager puts the effect into the chain, then its items take the definition's defaults and
// as many values as the object's sections need. Any exception on the way restores the chain and is
// thrown on to the caller.
Object::EffectPtr Object::addEffectFromDefine(const std::wstring& effectName, const EffectPtr& reference)
{
    Effect::EffectService& registry = effectRegistry("Edit::Object::addEffectFromDefine");
    Effect::EffectDefine& define = registry.findEffect(effectName);
    // Must be read before setEffectByDefine, since the chain holds at least one effect afterwards.
    const bool wasEmpty = effects.empty();
    // Work on a copy of the chain: a failure while the defaults are copied
    // leaves the object as it was.
    std::vector<EffectPtr> before = effects;
    const bool hadLayerRange = hasLayerRange;
    try {
        EffectPtr added = EffectManager(*this).setEffectByDefine(define);
        if (added->role != Effect::RoleOutput) {
            // Order matters: the definition is loaded, its scripts go to the gate, and only then
            // is the prototype copied. An exception from either earlier step reaches the catch
            // before any default has been copied.
            define.loadDefaultParameter();
            admitDefaults(define);
            added->setItemData(*define.prototype);
            // More than one effect in a chain that was empty means that an output arrived together
            // with the input, at index 1. It needs defaults too.
            if (wasEmpty && added->role == Effect::RoleInput && effects.size() > 1) {
                const EffectPtr& output = effects[1];
                // The input's own paired output wins when it is the same effect as the one in the
                // chain. Otherwise the output's own definition supplies the values, and with
                // neither the output keeps what it has.
                if (define.pairedOutput && define.pairedOutput->isSameEffect(*output)) {
                    output->setItemData(*define.pairedOutput);
                } else if (Effect::EffectDefine* outputDefine = registry.findEffectIf(output->name)) {
                    output->setItemData(*outputDefine->prototype);
                }
                // Runs after setItemData because the copied data need not match this object's
                // sections.
                setEffectSectionCount(output->items, sectionCount());
            }
        }
        setEffectSectionCount(added->items, sectionCount());
        if (reference)
            moveLastEffectAfter(added, reference);
        return added;
    } catch (...) {
        // Puts back the membership and order of the chain. The saved list holds pointers, so the
        // effects themselves were not copied.
        effects = std::move(before);
        hasLayerRange = hadLayerRange;
        throw;
    }
}

void Object::resetEffectItems(const EffectPtr& effect)
{
    if (!effect)
        return;
    Effect::EffectService& registry = effectRegistry("Edit::Object::resetEffectItems");
    const Effect::EffectBase* reference = nullptr;
    if (effect->role == Effect::RoleOutput && !effects.empty()) {
        if (Effect::EffectDefine* input = registry.findEffectIf(effects.front()->name)) {
            // Loaded before pairedOutput is looked at, the same order as in addEffectFromDefine.
            input->loadDefaultParameter();
            if (input->pairedOutput && input->pairedOutput->isSameEffect(*effect)) {
                admitDefaults(*input);
                reference = input->pairedOutput.get();
            }
        }
    }
    // Reached by effects that are not outputs, and by outputs the first effect's definition has no
    // matching pair for. An effect with an unknown name keeps its values.
    if (!reference) {
        Effect::EffectDefine* own = registry.findEffectIf(effect->name);
        if (!own)
            return;
        own->loadDefaultParameter();
        admitDefaults(*own);
        reference = own->prototype.get();
    }
    effect->setItemData(*reference);
    setEffectSectionCount(effect->items, sectionCount());
}

} // namespace Edit
