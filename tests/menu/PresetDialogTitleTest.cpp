// The preset dialog of the running editor, opened as a user opens it: from
// the settings window's preset button and from each effect's own. Its title
// names the effect the preset is made for, whatever the object shows.
#include "EditorFixture.h"
#include "EditorInput.h"
#include "SettingsFields.h"

#include "component/EffectSettingHeader.h"
#include "component/SettingHeader.h"
#include "edit/EditCommand.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemText.h"
#include "effect/EffectNames.h"
#include "effect/builtin/AudioFilters.h"
#include "effect/builtin/BlurFilter.h"

#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace ::Test;
namespace fs = std::filesystem;

constexpr const wchar_t* createItem = L"現在の設定でプリセットを作成";

// Gives the input what its display name is made from (a file, a text, a
// scene), so that the display name differs from the effect's name.
void giveDisplayName(Effect::EffectBase& input)
{
    for (Effect::EffectItem* item : input.items) {
        if (auto* file = dynamic_cast<Effect::EffectItemFile*>(item))
            file->path = L"/media/work/src.png";
        else if (auto* scene = dynamic_cast<Effect::EffectItemScene*>(item))
            scene->value = 1;
        else if (auto* text = dynamic_cast<Effect::EffectItemText*>(item))
            text->text = L"見出し";
    }
}

// Reads the title of the next dialog and cancels it. A message box that
// comes first (the report of a file the object could not read: the files
// named above do not exist) is closed and the wait goes on.
void readPresetDialogTitle(std::wstring& title)
{
    whenModalOpens([&title](QWidget* window) {
        auto* dialog = qobject_cast<QDialog*>(window);
        if (qobject_cast<QMessageBox*>(window)) {
            dialog->reject();
            readPresetDialogTitle(title);
            return;
        }
        title = window->windowTitle().toStdWString();
        if (dialog)
            dialog->reject();
    });
}

// Closes every message box while it lives: the objects below name files
// that do not exist, and each read of one reports it in a box whenever the
// preview draws, which the test does not wait for.
class MessageBoxCloser {
public:
    MessageBoxCloser()
    {
        constexpr int pollMilliseconds = 5;
        timer_.setInterval(pollMilliseconds);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->reject();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

// The title of the preset dialog that the button's popup opens; the dialog
// is cancelled.
std::wstring presetDialogTitle(const Window::WindowControl& button)
{
    std::wstring title;
    bool chosen = false;
    whenPopupOpens([&chosen](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        QAction* item = findItem(menu, createItem);
        if (!item) {
            ADD_FAILURE() << "no preset creation item";
            if (menu)
                menu->close();
            return;
        }
        chosen = true;
        const QPoint at = menu->actionGeometry(item).center();
        QTest::mouseMove(menu, at);
        QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    });
    readPresetDialogTitle(title);
    const Window::Rect& r = button.visibleRect;
    QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, QPoint(r.x + r.width / 2, r.y + r.height / 2));
    EXPECT_TRUE(waitUntil([&] { return !title.empty() || (!chosen && !QApplication::activePopupWidget()); }));
    cancelWindowWaits();
    return title;
}

} // namespace

// Every kind of object, through both of its preset buttons, and a filter
// through its own: "プリセットを作成 - " and the effect's name, never the
// object's display name (a figure's shape, an image's file, a text).
TEST(PresetDialogTitle, NamesTheEffectOfEveryObjectKindAndFilterFromEachButton)
{
    struct Kind {
        const wchar_t* input;
        const wchar_t* filter; // one the input's media takes
    };
    const wchar_t* const picture = Effect::BlurFilter::Name;
    const std::vector<Kind> kinds = {
        {Effect::EffectName::Figure, picture}, {Effect::EffectName::Image, picture},
        {Effect::EffectName::Movie, picture},  {Effect::EffectName::Audio, Effect::AudioFadeFilter::Name},
        {Effect::EffectName::Text, picture},   {Effect::EffectName::Scene, picture},
        {Effect::EffectName::Model, picture},  {Effect::EffectName::FrameBuffer, picture},
    };
    TempDir folder("preset-title");
    runEditor([&] {
        const MessageBoxCloser closer;
        for (const Kind& kind : kinds) {
            const wchar_t* const name = kind.input;
            const std::string trace = QString::fromStdWString(name).toStdString();
            SCOPED_TRACE(trace);
            openProjectWith(name, folder / "kind.plp2");
            // A second scene for a scene object to show; the first stays
            // the current one.
            whenModalOpens([](QWidget* dialog) {
                if (auto* ok = dialog->findChild<QPushButton*>("OK"))
                    QTest::mouseClick(ok, Qt::LeftButton);
                else
                    QTest::keyClick(dialog, Qt::Key_Escape);
            });
            ASSERT_TRUE(edit().createSceneLikeCurrent(-1));
            {
                Edit::UpdateSection section(&edit());
                section.notifyScene = true;
                section.sceneId = 0;
                edit().setCurrentScene(section, 0);
            }
            ASSERT_EQ(scene().id, 0);
            const Edit::ObjectPtr object = scene().getLayer(0).objects.front();
            Effect::EffectBase& input = *object->effects.front();
            giveDisplayName(input);
            Edit::EditCommand(edit()).setEffect(object, kind.filter, nullptr, false);
            edit().setFocusObject(object);
            QCoreApplication::processEvents();
            Window::WindowService::instance()->updateLayout();
            QCoreApplication::processEvents();
            Component::SettingComponent& settings = *Component::SettingComponent::instance();
            ASSERT_GE(settings.blocks.size(), 2u);
            const std::wstring expected = std::wstring(L"プリセットを作成 - ") + name;
            // The case shows the fault only where the two names differ.
            if (name != Effect::EffectName::FrameBuffer) {
                EXPECT_NE(input.getDisplayName(), name);
            }

            ASSERT_NE(settings.header->presetButton, nullptr);
            EXPECT_EQ(presetDialogTitle(*settings.header->presetButton), expected) << "the window's button";
            ASSERT_NE(settings.blocks[0]->header->presetButton, nullptr);
            ASSERT_TRUE(scrollSettingsTo(*settings.blocks[0]->header->presetButton));
            EXPECT_EQ(presetDialogTitle(*settings.blocks[0]->header->presetButton), expected) << "the input's button";
            ASSERT_NE(settings.blocks[1]->header->presetButton, nullptr);
            ASSERT_TRUE(scrollSettingsTo(*settings.blocks[1]->header->presetButton));
            EXPECT_EQ(presetDialogTitle(*settings.blocks[1]->header->presetButton),
                      std::wstring(L"プリセットを作成 - ") + kind.filter)
                << "the filter's button";
        }
    });
}
