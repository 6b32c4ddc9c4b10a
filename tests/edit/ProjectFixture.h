#pragma once

// A running edit service with a registry of real effects that carry every
// common item kind, and helpers to build, save and compare projects. Shared
// by the file, command and undo tests.
#include "edit/EditCommand.h"
#include "edit/EditService.h"
#include "edit/Group.h"
#include "edit/UpdateSection.h"
#include "ProjectEffects.h"
#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemData.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"
#include "effect/EffectService.h"
#include "support/TempDir.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ProjectTest {

// Sections and keys of an ini text, without their order (the order of
// sections and keys is not part of the format).
using IniModel = std::map<std::string, std::map<std::string, std::string>>;

inline IniModel parseIni(const std::string& text)
{
    System::IniFile file;
    file.loadMemory(text);
    IniModel model;
    for (const auto& [name, keys] : file.sections())
        for (const auto& [key, value] : keys)
            model[name][key] = value.text;
    return model;
}

struct ProjectFixture : testing::Test {
    Registry registry;
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    Edit::EditService& service = *Edit::EditService::instance();
    Undo::UndoService& undo = *Undo::UndoService::instance();
    ::Test::TempDir dir;

    Edit::Scene& scene() { return *service.currentScene(); }
    Edit::EditCommand command() { return Edit::EditCommand(service); }

    std::wstring path(const std::string& name) const { return System::fromUtf8((dir / name).string()); }

    // An object with the effect on a layer of the current scene.
    Edit::ObjectPtr addObject(int layer, int start, int end, const wchar_t* effect = richInput)
    {
        Edit::UpdateSection edit(&service);
        edit.updateLayer = true;
        return edit.scene->createObjectWithEffect(effect, layer, start, end);
    }

    void select(std::initializer_list<Edit::ObjectPtr> objects)
    {
        service.clearSelectObject(false);
        for (const Edit::ObjectPtr& object : objects)
            service.addSelectObject(object, false);
    }

    void selectFrames(int start, int end)
    {
        scene().frameSelectionStart = start;
        scene().frameSelectionEnd = end;
    }

    // The project as the text of its file.
    std::string saveText(const std::string& name = "state.plp2")
    {
        service.project.saveProjectFile(path(name));
        return ::Test::readFile(dir / name);
    }

    // Frames of the objects on a layer of the current scene, in slot order.
    std::vector<std::pair<int, int>> framesOn(int layer)
    {
        std::vector<std::pair<int, int>> frames;
        for (const Edit::ObjectPtr& object : scene().getLayer(layer).objects)
            frames.emplace_back(object->start, object->end);
        return frames;
    }
};

} // namespace ProjectTest
