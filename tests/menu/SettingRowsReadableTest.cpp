// Every row of the object settings window, for every built-in effect, at
// the editor's default window size: the label and the value show their
// texts whole, with icons and drop-down marks beside the text, not over it.
#include "EditorFixture.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "control/ButtonControl.h"
#include "control/TextControl.h"
#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "window/Translation.h"

#include <QApplication>
#include <QMainWindow>

#include <map>

namespace {

using namespace ::Test;

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A text widget of a row: its text, the width it needs to show it whole,
// and the width it takes for the text (the button less its icon or mark).
struct ShownText {
    std::wstring text;
    int32_t needed = 0;
    int32_t width = 0;
    int32_t room = 0; // the width the text may take
};

bool readText(const Window::WindowControl& widget, ShownText& out)
{
    if (!widget.shown || widget.controlRect.width <= 0)
        return false;
    out.width = widget.controlRect.width;
    if (const auto* text = dynamic_cast<const Control::TextControl*>(&widget)) {
        out = {text->text, text->neededWidth(), out.width, out.width};
        return !text->text.empty();
    }
    if (const auto* button = dynamic_cast<const Control::TextIconButtonControl*>(&widget)) {
        out = {button->text, button->neededWidth(), out.width, button->textRoom()};
        return !button->text.empty();
    }
    if (const auto* button = dynamic_cast<const Control::TextButtonControl*>(&widget)) {
        out = {button->text, button->neededWidth(), out.width, button->textRoom()};
        return !button->text.empty();
    }
    return false;
}

// The rows of the settings window for the focus object, checked as a user
// reads them; `where` names the effect.
void expectRowsReadable(const Edit::ObjectPtr& object, std::map<std::wstring, int>& rowsSeen)
{
    for (const auto& effect : object->effects) {
        const std::wstring where = effect->name;
        for (Effect::EffectItem* item : effect->items) {
            Component::EffectItemBaseControl* row = nullptr;
            for (auto& block : Component::SettingComponent::instance()->blocks) {
                if (!row)
                    row = block->findItemControl(item);
            }
            if (!row || !row->shown || row->controlRect.width <= 0)
                continue;
            const std::wstring label = Window::translate(Translate::TranslateMap::Effect, item->name);
            bool labelShown = false;
            for (const auto& widget : row->widgets) {
                ShownText shown;
                if (!readText(*widget, shown))
                    continue;
                const std::string trace = QString::fromStdWString(where + L" / " + label + L": \"" + shown.text +
                                                                  L"\"")
                                              .toStdString();
                // A button that shares its line with others ends a long name
                // in an ellipsis; every other text shows whole.
                const bool sharedLine = row->leftFraction > 0.0f || row->rightFraction < 1.0f;
                if (!sharedLine) {
                    EXPECT_LE(shown.needed, shown.width) << trace << " is cut (" << shown.width << " px)";
                }
                EXPECT_GT(shown.room, 0) << trace;
                labelShown = labelShown || shown.text == label;
                ++rowsSeen[where];
            }
            // A row whose label is a widget of its own shows it.
            bool hasLabel = false;
            for (const auto& widget : row->widgets) {
                if (const auto* text = dynamic_cast<const Control::TextControl*>(widget.get()))
                    hasLabel = hasLabel || (text->shown && text->text == label);
                if (const auto* button = dynamic_cast<const Control::TextIconButtonControl*>(widget.get()))
                    hasLabel = hasLabel || button->text == label;
                if (const auto* button = dynamic_cast<const Control::TextButtonControl*>(widget.get()))
                    hasLabel = hasLabel || (button->shown && button->text == label);
            }
            if (hasLabel) {
                EXPECT_TRUE(labelShown) << QString::fromStdWString(where + L" / " + label).toStdString()
                                        << " has no room";
            }
        }
    }
}

} // namespace

TEST(SettingRowsReadable, EveryRowOfEveryBuiltInEffectShowsItsLabelAndValueAtTheDefaultSize)
{
    runEditor([] {
        Window::WindowService::instance()->mainFrame()->resize(1280, 720);
        settle();
        auto& effects = Effect::EffectService::getInstance()->getEffects();
        std::map<std::wstring, int> rowsSeen;
        // Every input effect on an object of its own, every filter on a
        // figure (video filters) or a sound (audio filters) of its own.
        int layer = 0;
        for (const auto& [name, define] : effects) {
            const auto& prototype = define.prototype;
            if (!prototype || (prototype->role != Effect::RoleInput && prototype->role != Effect::RoleFilter))
                continue;
            Edit::ObjectPtr object;
            try {
                Edit::UpdateSection section(&edit());
                section.updateLayer = true;
                if (prototype->role == Effect::RoleInput) {
                    object = section.scene->createObjectWithEffect(name, layer, 0, 29);
                } else {
                    const bool audio = prototype->media == Effect::MediaAudio;
                    object = section.scene->createObjectWithEffect(audio ? L"音声ファイル" : L"図形", layer, 0, 29);
                    object->addEffectFromDefine(name);
                }
            } catch (const std::exception&) {
                // An effect that cannot stand there has no rows to read.
                continue;
            }
            ++layer;
            edit().setFocusObject(object);
            Window::WindowService::instance()->updateLayout();
            settle();
            expectRowsReadable(object, rowsSeen);
        }
        // The walk reached the effects the faults were seen on.
        for (const wchar_t* name : {L"テキスト", L"図形", L"グラデーション", L"縁取り"})
            EXPECT_GT(rowsSeen[name], 0) << QString::fromWCharArray(name).toStdString();
    });
}
