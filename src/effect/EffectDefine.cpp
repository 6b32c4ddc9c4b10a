/*
 * Manages one registered effect through a prototype: it creates instances, keeps the user's
 * default values in a file and runs the menu's create and add commands. The default file is read
 * lazily by loadDefaultParameter, which fills the prototype and, for inputs, a paired output
 * effect. Saving marks the file as unread so that the next load picks up the change, and resetting
 * deletes it and restores the prototype's items. getOutputEffect prefers the paired output and
 * otherwise chooses by media.
 */
#include "effect/EffectDefine.h"

#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "effect/DefineCommands.h"
#include "effect/EffectBase.h"
#include "effect/EffectConfig.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "effect/Translation.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/IniWriteObserver.h"


namespace Effect {

// The base is initialized first and reads the parameter while it still holds the effect. After the
// move the parameter is empty, hence this->prototype in the later initializer and in the body.
EffectDefine::EffectDefine(EffectService& service, std::shared_ptr<EffectBase> prototype, int32_t order)
    : EffectMenuDefine("Effect", prototype->name, order, prototype->category, true), service(service),
      prototype(std::move(prototype)),
      presetExcludeParameter(configSection, "PresetExclude", &presetExclude,
                             getDefaultPresetExclude(this->prototype->name))
{
    loadSettings();
    this->prototype->createResource();
}

EffectDefine::~EffectDefine()
{
    saveSettings();
}

std::wstring EffectDefine::getName() const
{
    return prototype->name;
}

std::wstring EffectDefine::getDisplayName() const
{
    return translateEffectName(prototype->name);
}

uint8_t EffectDefine::getRole()
{
    return prototype->role;
}

uint8_t EffectDefine::getMedia()
{
    return prototype->media;
}

uint8_t EffectDefine::getType()
{
    return prototype->type;
}

bool EffectDefine::isFilterObject()
{
    return prototype->filterObject != 0;
}

bool EffectDefine::isSameEffect(const EffectBase& effect) const
{
    return effect.name == prototype->name;
}

// createInstance gives constructor defaults. Nothing here copies the item values that
// loadDefaultParameter read into the prototype.
std::shared_ptr<EffectBase> EffectDefine::createEffect() const
{
    std::shared_ptr<EffectBase> effect = prototype->createInstance();
    effect->shareResource(*prototype);
    return effect;
}

// An effect named Blur gets "%Default%/Blur.effect", with the placeholder then expanded.
std::wstring EffectDefine::getDefaultFilePath() const
{
    return System::FileName::makeExpandedPath(L"%Default%/" + std::wstring(prototype->name) + L".effect");
}

void EffectDefine::loadDefaultParameter()
{
    if (defaultFileRead)
        return;
    // Set before the file is touched, so a missing file or a failed read is not tried again on
    // every call; saveDefaultParameter clears it.
    defaultFileRead = true;
    defaultScripts = {};
    if (prototype->role == RoleOutput)
        return;
    const std::wstring path = getDefaultFilePath();
    if (!System::FileName::isFile(path))
        return;
    System::IniFile ini;
    ini.loadFile(path);
    defaultScripts = Edit::findInlineScripts(ini);
    // Section 0 holds the effect itself. Section 1, used for inputs only, holds the output that
    // was saved with it.
    prototype->loadIniSectionParameter(ini.getSection("Effect", 0));
    if (prototype->role != RoleInput)
        return;
    pairedOutputDefine = nullptr;
    pairedOutput.reset();
    const System::IniFile::SectionRef outputSection = ini.getSection("Effect", 1);
    if (outputSection.name().empty())
        return;
    const std::wstring outputName = outputSection.getValue("effect.name").toString();
    std::shared_ptr<EffectBase> output = service.createEffect(outputName);
    // An unknown name or an effect that is no output leaves the pair empty, and getOutputEffect
    // then falls back to the choice by media.
    if (!output || output->role != RoleOutput)
        return;
    output->loadIniSectionParameter(outputSection);
    // Stored only after its values were read, so an error during that read leaves no half-filled
    // pair behind.
    pairedOutput = std::move(output);
    pairedOutputDefine = service.findEffectIf(outputName);
}

void EffectDefine::saveDefaultParameter(const EffectBase& instance, const EffectBase* paired)
{
    if (!isSameEffect(instance))
        return;
    // The prototype is not changed here; it takes the saved values when loadDefaultParameter next
    // reads the file.
    defaultFileRead = false;
    const std::wstring path = getDefaultFilePath();
    Edit::ScriptTextDigest written;
    {
        // Adds each value the observer reports to the digest. The inner block ends both observer
        // and writer before the digest is passed on.
        const System::IniWriteObserver observing(
            [&written](std::string_view section, std::string_view key, std::string_view value) {
                written.addValue(section, key, value);
            });
        System::IniFile::Save writer(path);
        writer.writeSection("Effect.0");
        instance.saveIniSectionParameter(writer);
        // Written only for an input with an output, the one combination loadDefaultParameter reads
        // back.
        if (paired && instance.role == RoleInput && paired->role == RoleOutput) {
            writer.writeSection("Effect.1");
            paired->saveIniSectionParameter(writer);
        }
        writer.close();
    }
    const Edit::EditService* edit = Edit::EditService::instance();
    if (edit && edit->commandLinks.projectScripts)
        edit->commandLinks.projectScripts->projectSaved(path, written.result());
}

void EffectDefine::resetDefaultParameter(const EffectBase& chosen)
{
    if (!isSameEffect(chosen))
        return;
    System::File::deleteFile(getDefaultFilePath());
    defaultScripts = {};
    std::shared_ptr<EffectBase> fresh = prototype->createInstance();
    // Runs before the copy, so item values that depend on this definition reach the prototype too.
    // setItemData leaves the prototype's own flags as they are.
    fresh->initializeDefine(this);
    prototype->setItemData(*fresh);
    pairedOutputDefine = nullptr;
    pairedOutput.reset();
}

EffectDefine& EffectDefine::getOutputEffect()
{
    // The pair is known only once the default file has been read, so this has to come first.
    loadDefaultParameter();
    if (pairedOutputDefine)
        return *pairedOutputDefine;
    switch (prototype->media) {
    case MediaVideoAudio:
        return service.findEffect(EffectName::MovieOutput);
    case MediaVideo: {
        // findEffectIf is used because the frame buffer effect may not be registered. The name
        // pointers then tell whether this definition is that effect, which gets the simple output
        // instead of the video output.
        const EffectDefine* frameBuffer = service.findEffectIf(EffectName::FrameBuffer);
        const bool isFrameBuffer = frameBuffer && frameBuffer->prototype->name == prototype->name;
        return service.findEffect(isFrameBuffer ? EffectName::SimpleOutput : EffectName::VideoOutput);
    }
    case MediaAudio:
        return service.findEffect(EffectName::AudioOutput);
    default:
        throw System::Exception::message("Effect::EffectService::getOutputEffect", "invalid input effect type.");
    }
}

void EffectDefine::createObject(int32_t layer, int32_t frame, bool asFilterObject)
{
    Edit::EditCommand command = makeEditCommand("Effect::EffectDefine::createObject");
    std::wstring name = prototype->name;
    // Role 3 is a filter. If any of the three conditions fails, the effect is created as an
    // ordinary object below.
    if (asFilterObject && getRole() == 3 && isFilterObject()) {
        // The filter object is created first and the callback then adds this effect to it. The
        // name is captured by value, so the callback does not depend on this definition.
        command.createObject(EffectName::FilterObject, layer, frame,
                             [name](const Edit::ObjectPtr& object, Edit::UpdateSection&) {
                                 object->addEffectFromDefine(name);
                             });
        return;
    }
    command.createObject(name, layer, frame);
}

void EffectDefine::addEffect(Edit::Object& object, const std::shared_ptr<EffectBase>& reference, bool flag)
{
    const char* place = "Effect::EffectDefine::addEffect";
    // The command needs shared ownership, so the reference is first resolved to the scene's own
    // pointer; an object that is not on its layer in the current scene makes this throw.
    makeEditCommand(place).setEffect(sharedObject(object, place), prototype->name, reference, flag);
}

} // namespace Effect
