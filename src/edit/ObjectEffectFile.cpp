// The effect sections of an object in the project, scene and alias files.
#include "edit/EffectManager.h"
#include "edit/FileSections.h"
#include "edit/Object.h"

#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectService.h"
#include "system/Exception.h"
#include "system/Strings.h"

namespace Edit {

Object::EffectPtr Object::addEffectFromSection(Effect::EffectService& registry,
                                               const System::IniFile::SectionRef& section, const char* place,
                                               OutputValues outputValues)
{
    const std::wstring effectName = section.getValue("effect.name").toString();
    Effect::EffectDefine& define = registry.findEffect(effectName);
    // A further input section replaces the object's input; the effects
    // behind it were checked against the input they were added to, so the
    // chain is fitted to the new one as every other change of the input
    // does. Otherwise a video input could keep a sound output: a chain that
    // is saved as it stands and then refused when the file is read again.
    const bool replacesInput = define.getRole() == Effect::RoleInput && !effects.empty();
    EffectPtr effect = EffectManager(*this, outputValues).setEffectByDefine(define);
    if (replacesInput)
        EffectManager(*this, outputValues).updateOutputEffect();
    effect->loadIniSectionParameter(section);
    refuseLineBreaks(*effect, section, place);
    setEffectSectionCount(effect->items, sectionCount());
    return effect;
}

void Object::saveEffectIniFile(System::IniFile::Save& writer, const std::string& objectSection) const
{
    for (size_t i = 0; i < effects.size(); ++i) {
        writer.writeSection(objectSection + "." + std::to_string(i));
        effects[i]->saveIniSectionParameter(writer);
    }
}

void Object::loadEffectIniFile(const System::IniFile& file, const System::IniFile::SectionRef& objectSection)
{
    Effect::EffectService& registry = effectRegistry("Edit::Object::loadEffectIniFile");
    int count = 0;
    for (int i = 0;; ++i) {
        const System::IniFile::SectionRef section = file.getSection(objectSection.name(), i);
        if (section.keys().empty())
            break;
        // A new object read from its sections: an output section that
        // replaces the one its input came with gives every value itself.
        addEffectFromSection(registry, section, "Edit::Object::loadEffectIniFile", OutputValues::Fresh);
        ++count;
    }
    if (count == 0) {
        const std::string note = "section=" + objectSection.name();
        throw System::Exception::message("Edit::Object::loadEffectIniFile", "no effect defined.", note.c_str());
    }
    // An output the rules added along with its input, without a section of
    // its own, still needs one value per section point.
    for (const EffectPtr& effect : effects)
        setEffectSectionCount(effect->items, sectionCount());
}

} // namespace Edit
