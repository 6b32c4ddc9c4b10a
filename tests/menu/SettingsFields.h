#pragma once

// The object settings window of the running editor: a project of one object
// opened from a file, and the rows of its items.
#include "EditorFixture.h"
#include "EditorInput.h"

#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "edit/UpdateSection.h"

#include <QCoreApplication>
#include <QMainWindow>

#include <filesystem>

namespace Test {

// The row of the item in the object settings window; null when not shown.
template <typename Row>
Row* rowOf(const Effect::EffectItem& item)
{
    for (auto& block : Component::SettingComponent::instance()->blocks)
        if (auto* found = dynamic_cast<Row*>(block->findItemControl(&item)))
            return found;
    return nullptr;
}

// The first effect of the object on layer 0 of the current scene.
template <typename Input>
Input* inputOnLayer0()
{
    const auto& objects = scene().getLayer(0).objects;
    if (objects.empty() || objects.front()->effects.empty())
        return nullptr;
    return dynamic_cast<Input*>(objects.front()->effects.front().get());
}

// A project of one object of the effect on layer 0, saved into `file` and
// opened from it, the object shown in the settings window (tall enough for
// every row).
inline void openProjectWith(const wchar_t* effect, const std::filesystem::path& file)
{
    edit().closeProject();
    {
        Edit::UpdateSection section(&edit());
        section.updateLayer = true;
        section.scene->createObjectWithEffect(effect, 0, 0, 29);
    }
    ASSERT_TRUE(edit().saveProject(file.wstring(), false));
    ASSERT_TRUE(edit().loadProject(file.wstring(), false, true, false));
    ASSERT_EQ(edit().project.path, file.wstring());
    ASSERT_TRUE(::Test::resizeMainWindow(1600, 1200));
    activateMainWindow();
    edit().setFocusObject(scene().getLayer(0).objects.front());
    QCoreApplication::processEvents();
}

// Scrolls the object settings window, as the wheel does, until the whole of
// the control shows; false when it never does.
inline bool scrollSettingsTo(const Window::WindowControl& control)
{
    Component::SettingComponent& window = *Component::SettingComponent::instance();
    const auto shown = [&] {
        return control.visibleRect.width == control.controlRect.width &&
               control.visibleRect.height == control.controlRect.height && control.visibleRect.height > 0;
    };
    constexpr int32_t step = 8;
    for (int32_t position = 0; !shown() && position <= window.contentHeight; position += step) {
        window.setScrollPosition(position);
        QCoreApplication::processEvents();
    }
    return shown();
}

} // namespace Test
