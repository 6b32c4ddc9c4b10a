// The time-control window's presets: applying a movement-parameter preset
// to the curve and saving the curve as a new one.
#include "component/EffectPopupMenus.h"
#include "component/EffectTimeSettingComponent.h"
#include "dialog/MessageBox.h"
#include "dialog/NameLabelDialogs.h"
#include "effect/EffectService.h"
#include "effect/MovementParamsDefine.h"
#include "effect/MovementParamsManager.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "window/Menu.h"
#include "window/ToolTips.h"
#include "window/Translation.h"


namespace Component {

namespace {

constexpr int32_t tipMilliseconds = 3000;
constexpr const wchar_t* createItemText = L"現在の設定でプリセットを作成";
constexpr const wchar_t* saveFailedText = L"プリセットの保存に失敗しました";
constexpr const wchar_t* overwriteText = L"同名のプリセットが存在しています\n上書きしますか？";

Effect::MovementParamsManager* presetManager()
{
    Effect::EffectService* registry = Effect::EffectService::getInstance();
    return registry ? &registry->movementParamsManager : nullptr;
}

} // namespace

std::wstring EffectTimeSettingComponent::presetPath(const std::wstring& name)
{
    // The name becomes the file's base name: it may not leave the folder
    // or carry a further extension the preset list would not read back.
    if (name.empty() || name == L"." || name == L"..")
        return {};
    for (wchar_t c : name)
        if (c == L'/' || c == L'\\' || c == L'\0' || c == L'\r' || c == L'\n')
            return {};
    return System::FileName::makeExpandedPath(L"%Default%") + L"/" + name + L".params";
}

void applyMovementParamsPreset(EffectTimeSettingComponent& window, const std::vector<double>& values)
{
    if (window.curve)
        window.curve->applyControlValues(values);
}

void EffectTimeSettingComponent::showPresetMenu()
{
    if (!curve->targetItem) {
        Window::ToolTips::showAtCursor(
            Window::translate(Translate::TranslateMap::Message, L"時間制御の設定対象を選択すると表示されます"),
            tipMilliseconds);
        return;
    }
    Effect::MovementParamsManager* presets = presetManager();
    Window::PopupMenu menu;
    LabelPathMap paths;
    if (presets)
        for (const Effect::MovementParamsDefine* preset : presets->getSortedList()) {
            if (preset->hide)
                continue;
            const std::vector<double> values = preset->values;
            Window::BaseMenu holder = getLabelSubMenu(preset->getLabel(), menu, paths);
            holder.insertItem(preset->getDisplayName(), [this, values] { applyMovementParamsPreset(*this, values); });
        }
    menu.insertSeparator();
    menu.insertItem(Window::translate(Translate::TranslateMap::Menu, createItemText), [this] { createPreset(); });
    menu.show();
}

bool EffectTimeSettingComponent::createPreset()
{
    constexpr const char* place = "Component::EffectTimeSettingComponent::createPreset";
    Effect::MovementParamsManager* presets = presetManager();
    if (!presets)
        return false;
    const std::vector<std::wstring> labels = presets->getLabelList();
    std::wstring name, label, path;
    for (;;) {
        // A new dialog each time, filled with what was typed so far; the
        // label may nest submenus with single backslashes.
        Dialog::InputNameLabelFolderDialog dialog(L"プリセットを作成 - 時間制御");
        if (!dialog.show(L"プリセット名", name, label, labels))
            return false;
        path = presetPath(name);
        if (path.empty()) {
            Dialog::showErrorText(Window::translate(Translate::TranslateMap::Message, saveFailedText));
            return false;
        }
        if (System::FileName::exists(path) &&
            !Dialog::showConfirm(overwriteText, false))
            continue;
        break;
    }
    try {
        Effect::MovementParamsDefine::saveMovementParamsFile(path, curve->getControlValues());
    } catch (const std::exception& e) {
        System::Log::warn(place, "%s", e.what());
        Dialog::showErrorText(Window::translate(Translate::TranslateMap::Message, saveFailedText));
    }
    presets->reloadMovementParams();
    // A file that could not be written gives no preset to label.
    if (Effect::MovementParamsDefine* made = presets->find(name))
        made->label = label;
    return true;
}

} // namespace Component
