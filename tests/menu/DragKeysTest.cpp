// Keys pressed in the middle of a drag in the running editor, whatever had
// the keyboard just before: every shortcut that makes an undo step ends the
// drag as one closed step and is refused, and so is every key after it
// while the button stays down.
#include "DragCases.h"
#include "EditorFixture.h"
#include "EditorInput.h"
#include "SettingsFields.h"

#include "component/EffectItemControls.h"
#include "component/SettingComponent.h"
#include "edit/EditCommand.h"
#include "edit/TypedEdits.h"
#include "effect/builtin/TextInput.h"
#include "window/WindowMouseService.h"

#include "support/TempDir.h"

#include <QTest>

#include <filesystem>
#include <string>

namespace {

using namespace ::Test;
namespace fs = std::filesystem;

// A shortcut with an undo step, as the user presses it.
struct KeyPress {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

const KeyPress undoKeys[] = {
    {"Ctrl+Z (undo)", Qt::Key_Z, Qt::ControlModifier},
    {"Ctrl+Shift+Z (redo)", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
    {"S (split)", Qt::Key_S, {}},
    {"Delete (delete)", Qt::Key_Delete, {}},
    {"Ctrl+X (cut)", Qt::Key_X, Qt::ControlModifier},
    {"Ctrl+V (paste)", Qt::Key_V, Qt::ControlModifier},
    {"Ctrl+D (duplicate)", Qt::Key_D, Qt::ControlModifier},
    {"P (add a section point)", Qt::Key_P, {}},
    {"Ctrl+G (group)", Qt::Key_G, Qt::ControlModifier},
};
constexpr size_t undoKeyCount = std::size(undoKeys);

// The text object on layer 2 shown in the object settings window, with
// `typed` typed into its text field, which keeps the keyboard.
void typeIntoTextField(const QString& typed)
{
    const Edit::ObjectPtr text = scene().getLayer(2).objects.front();
    edit().setFocusObject(text);
    settlePanels();
    auto& input = dynamic_cast<Effect::TextInput&>(*text->effects.front());
    auto* field = rowOf<Component::EffectItemTextControl>(input.text);
    ASSERT_NE(field, nullptr);
    // The text row is far down the text object's rows: scrolled up to
    // the top of the window, as the user does to reach it.
    auto* panel = Component::SettingComponent::instance();
    panel->setScrollPosition(panel->scrollPosition + field->editor->controlRect.y -
                             (panel->clientRect.y + panel->headerHeight));
    settlePanels();
    field = rowOf<Component::EffectItemTextControl>(input.text);
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, centreOf(field->editor->visibleRect));
    ASSERT_TRUE(field->editor->focused);
    typeText(typed);
    ASSERT_EQ(field->editor->text, typed.toStdWString());
    // Back to the top, where the cases find the rows they press.
    panel->setScrollPosition(0);
    settlePanels();
    ASSERT_TRUE(field->editor->focused) << "scrolling took the keyboard from the field";
}

} // namespace

// Every drag kind, plain and right after typing into a text field of the
// object settings, with every shortcut that makes an undo step: the first
// key ends the drag there as one closed step and is refused, each key after
// it while the button stays down is refused too; nothing else changes, the
// typed text stays, and undo gives back the state before the drag. Each
// case starts with another of the keys, so that each ends a drag.
TEST(DragKeys, EveryShortcutDuringADragIsRefusedWhateverHadTheKeyboard)
{
    TempDir folder("drag-keys");
    runEditor([&] {
        const std::vector<DragCase> cases = dragCases();
        size_t first = 0;
        for (const bool typed : {false, true}) {
            for (const DragCase& c : cases) {
                const KeyPress& opening = undoKeys[first++ % undoKeyCount];
                SCOPED_TRACE(std::string(c.name) + (typed ? ", after typing in a field" : "") + ", first key " +
                             opening.name);
                const fs::path file = folder / "drag.plp2";
                const fs::path probe = folder / "probe.plp2";
                openDragProject(file, L"テキスト");
                // Something on the object clipboard for the paste key.
                Edit::EditCommand(edit()).copyObject();
                if (typed)
                    typeIntoTextField("ab");
                if (HasFatalFailure())
                    return;
                // The typed text goes into the project before the case
                // shows what it presses: the preview drawn for it then
                // holds the handles where they stay.
                Edit::TypedEdits::settleCurrent();
                const QPoint at = c.pressAt();
                Undo::UndoService& undo = *Undo::UndoService::instance();
                const std::string before = projectText(probe);
                const size_t steps = scene().undoSteps.steps.size();
                pressAndDrag(c, at);
                ASSERT_TRUE(controlChangesApplied());
                ASSERT_NE(projectText(probe), before) << "the press changed nothing";
                ASSERT_TRUE(undo.isStepOpen());
                auto* mouse = Window::WindowMouseService::instance();
                std::string ended;
                for (size_t k = 0; k < undoKeyCount; ++k) {
                    const KeyPress& key = undoKeys[(first - 1 + k) % undoKeyCount];
                    SCOPED_TRACE(key.name);
                    typeKey(key.key, key.modifiers);
                    EXPECT_TRUE(controlChangesApplied());
                    EXPECT_FALSE(undo.isStepOpen()) << "the drag's step stayed open";
                    EXPECT_FALSE(mouse->dragMode) << "the drag went on";
                    if (k == 0)
                        ended = projectText(probe);
                    EXPECT_EQ(projectText(probe), ended) << "the key ran";
                    EXPECT_EQ(scene().undoSteps.steps.size(), steps + 1) << "the drag is not one undo step";
                    EXPECT_EQ(scene().undoSteps.cursor, 0) << "the key walked the history";
                }
                expectTheDragEndedThere(c, at, probe, ended, before, steps);
                if (typed) {
                    const auto& input =
                        dynamic_cast<Effect::TextInput&>(*scene().getLayer(2).objects.front()->effects.front());
                    EXPECT_EQ(input.text.text, L"ab") << "a key took back what was typed";
                }
            }
        }
    });
}
