/*
 * Offers a saved alias file as a menu entry. Its name, role and path come from what the
 * constructor was given; media, type and the filter flag come from the effect the file names,
 * looked up in the effect service on demand. readKind fills those three together, and a zero media
 * marks them as not read yet. Creating an object or adding an effect passes the file's path to an
 * edit command and uses none of the three.
 */
#include "effect/AliasDefine.h"

#include "edit/EditCommand.h"
#include "effect/DefineCommands.h"
#include "effect/EffectService.h"
#include "system/FileName.h"
#include "system/IniFile.h"

namespace Effect {

AliasDefine::AliasDefine(EffectService& service, std::wstring aliasName, std::wstring extension, uint8_t role,
                         int32_t order)
    : EffectMenuDefine("Effect", extension + L"." + aliasName, order, L"", true), service(service),
      aliasName(std::move(aliasName)), extension(std::move(extension)), role(role)
{
}

std::wstring AliasDefine::getName() const
{
    return aliasName;
}

std::wstring AliasDefine::getDisplayName() const
{
    return aliasName;
}

uint8_t AliasDefine::getRole()
{
    return role;
}

// Zero media counts as unread, and the questions for type and filter flag test the same field, so
// callers may ask the three in any order.
uint8_t AliasDefine::getMedia()
{
    if (media == 0)
        readKind();
    return media;
}

uint8_t AliasDefine::getType()
{
    if (media == 0)
        readKind();
    return type;
}

bool AliasDefine::isFilterObject()
{
    if (media == 0)
        readKind();
    return filterObject != 0;
}

std::wstring AliasDefine::getFilePath() const
{
    return System::FileName::makeExpandedPath(L"%Alias%/" + aliasName + L"." + extension);
}

void AliasDefine::readKind()
{
    // An unreadable file or an unknown effect leaves the kind unset, so that
    // the next question reads the file again.
    try {
        System::IniFile ini;
        ini.loadFile(getFilePath());
        // An absent section shows as an empty name. The first one present decides; with none
        // present the kind stays unset.
        for (const char* prefix : {"Effect", "Object", "0"}) {
            const System::IniFile::SectionRef section = ini.getSection(prefix, 0);
            if (section.name().empty())
                continue;
            EffectDefine& define = service.findEffect(section.getValue("effect.name").toString());
            const uint8_t foundMedia = define.getMedia();
            type = define.getType();
            filterObject = define.isFilterObject() ? 1 : 0;
            media = foundMedia;
            return;
        }
    } catch (const std::exception&) {
        media = type = filterObject = 0;
    }
}

void AliasDefine::createObject(int32_t layer, int32_t frame, bool)
{
    makeEditCommand("Effect::AliasDefine::createObject").loadObjectAlias(getFilePath(), layer, frame);
}

void AliasDefine::addEffect(Edit::Object& object, const std::shared_ptr<EffectBase>& reference, bool flag)
{
    const char* place = "Effect::AliasDefine::addEffect";
    makeEditCommand(place).loadEffectAlias(sharedObject(object, place), getFilePath(), reference, flag);
}

} // namespace Effect
