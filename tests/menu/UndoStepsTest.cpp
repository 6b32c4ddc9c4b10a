// Undo steps of what the user does in the running editor, one right after
// the other: every typed value (number fields, the colour row's hex field,
// the colour window), click and drag is exactly one undo step whatever
// comes next and however fast, also while a preview frame holds the project
// and the typed values still wait for it; no shortcut acts while a drag
// runs. Undoing every step gives back the project as it was, redoing them
// gives the end.
#include "DragCases.h"
#include "EditorFixture.h"
#include "EditorInput.h"
#include "RenderHold.h"
#include "SettingsFields.h"

#include "component/EffectColorSettingComponent.h"
#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "component/PreviewEditComponent.h"
#include "edit/TypedEdits.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/TextInput.h"
#include "undo/UndoService.h"
#include "window/WindowMouseService.h"

#include "support/TempDir.h"

#include <QTest>

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace ::Test;
namespace fs = std::filesystem;

// The two figures: on Layer1 and on Layer4.
constexpr std::array<int, 2> figureLayers{0, 3};
// The text whose script holds the frame, under every frame the preview shows.
constexpr int holderLayer = 1;
constexpr int holderEnd = 29;
const wchar_t* const holdingScript = L"<?debug_print(\"hold the frame\")?>";
// How far one step of a drag moves the pointer, and how many steps it has
// before the keys.
constexpr int dragStepPixels = 10;
constexpr int dragSteps = 4;
// A figure starting this late is dragged back towards the start.
constexpr int dragBackFrom = 60;

enum class Kind { TypeX, TypeY, TypeHex, TypeGreen, Click, Drag, HandleDrag, ClickDelete, Undo };

// A key pressed in the middle of a drag.
enum class DragKey { S, Delete, CtrlS, CtrlZ };

struct Step {
    Kind kind;
    // The figure (0: Layer1, 1: Layer4) the step works on.
    int figure = 0;
    // A typed value ends with Enter; without it, what comes next ends it.
    bool enter = false;
    std::vector<DragKey> keys;
};

const char* keyName(DragKey key)
{
    switch (key) {
    case DragKey::S:
        return "S";
    case DragKey::Delete:
        return "Delete";
    case DragKey::CtrlS:
        return "Ctrl+S";
    case DragKey::CtrlZ:
        return "Ctrl+Z";
    }
    return "?";
}

std::string describe(const Step& step)
{
    const std::string on = std::string(" on Layer") + std::to_string(figureLayers[size_t(step.figure)] + 1);
    const std::string enter = step.enter ? " + Enter" : "";
    switch (step.kind) {
    case Kind::TypeX:
        return "type X" + enter + on;
    case Kind::TypeY:
        return "type Y" + enter + on;
    case Kind::TypeHex:
        return "type the colour row's hex" + enter + on;
    case Kind::TypeGreen:
        return "type G in the colour window" + enter + on;
    case Kind::Click:
        return "click" + on;
    case Kind::Drag: {
        std::string text = "drag" + on;
        for (DragKey key : step.keys)
            text += std::string(" ") + keyName(key);
        return text;
    }
    case Kind::HandleDrag:
        return "drag the preview's handle of the figure" + on;
    case Kind::ClickDelete:
        return "click" + on + ", Delete";
    case Kind::Undo:
        return "Ctrl+Z";
    }
    return "?";
}

std::string describe(const std::vector<Step>& steps)
{
    std::string text;
    for (size_t i = 0; i < steps.size(); ++i)
        text += std::to_string(i + 1) + ". " + describe(steps[i]) + "\n";
    return text;
}

bool typed(Kind kind)
{
    return kind == Kind::TypeX || kind == Kind::TypeY || kind == Kind::TypeHex || kind == Kind::TypeGreen;
}

// A sequence of user steps drawn from the seed.
std::vector<Step> randomSteps(unsigned seed, size_t count)
{
    std::mt19937 random(seed);
    auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    std::vector<Step> steps;
    while (steps.size() < count) {
        Step step{Kind::Undo};
        const int roll = below(100);
        if (roll < 45)
            step.kind = std::array{Kind::TypeX, Kind::TypeY, Kind::TypeHex, Kind::TypeGreen}[size_t(below(4))];
        else if (roll < 63)
            step.kind = Kind::Click;
        else if (roll < 78)
            step.kind = Kind::Drag;
        else if (roll < 88)
            step.kind = Kind::ClickDelete;
        step.figure = below(2);
        step.enter = below(2) == 0;
        if (step.kind == Kind::Drag)
            for (int k = below(3); k > 0; --k)
                step.keys.push_back(static_cast<DragKey>(below(4)));
        // Typing into the field that still has the keyboard goes on with
        // the same value: the one before ends with Enter.
        if (!steps.empty() && typed(step.kind) && steps.back().kind == step.kind)
            steps.back().enter = true;
        steps.push_back(step);
    }
    return steps;
}

// The undo history as the steps so far should have left it.
struct ExpectedHistory {
    size_t size = 0;
    size_t cursor = 0;
    void add()
    {
        size = size - cursor + 1;
        cursor = 0;
    }
    void undo()
    {
        if (cursor < size)
            ++cursor;
    }
};

// Runs the steps in the running editor, with a frame held over each run
// of steps that need no edit lock (`held`) or without.
class Runner {
public:
    Runner(const fs::path& folder, bool held) : folder_(folder), held_(held) {}

    void run(const std::vector<Step>& steps)
    {
        setUp();
        if (::testing::Test::HasFatalFailure())
            return;
        Undo::UndoService& undo = *Undo::UndoService::instance();
        ASSERT_EQ(scene().undoSteps.steps.size(), 0u);
        const std::string start = projectText(probe());
        for (const Step& step : steps) {
            SCOPED_TRACE("at: " + describe(step));
            perform(step);
            if (::testing::Test::HasFatalFailure())
                return;
        }
        letGo();
        Window::WindowMouseService::instance()->killFocus(nullptr);
        ASSERT_TRUE(controlChangesApplied());
        settlePanels();
        EXPECT_FALSE(hold_->ranOut()) << "the main thread waited for the held frame";
        EXPECT_FALSE(undo.isStepOpen()) << "an undo step stayed open";
        EXPECT_EQ(scene().undoSteps.steps.size(), expected_.size) << "not one undo step per user step";
        EXPECT_EQ(size_t(scene().undoSteps.cursor), expected_.cursor) << "the undos walked another way";
        const std::string end = projectText(probe());
        const size_t stored = scene().undoSteps.steps.size() - size_t(scene().undoSteps.cursor);
        for (size_t i = 0; i < stored; ++i)
            undo.undo();
        EXPECT_EQ(projectText(probe()), start) << "undoing every step did not give back the start";
        for (size_t i = 0; i < stored; ++i)
            undo.redo();
        EXPECT_EQ(projectText(probe()), end) << "redoing every step did not give the end";
    }

private:
    fs::path file() const { return folder_ / "steps.plp2"; }
    fs::path probe() const { return folder_ / "probe.plp2"; }

    void setUp()
    {
        openProjectWith(L"図形", file());
        {
            Edit::UpdateSection section(&edit());
            section.updateLayer = true;
            section.scene->createObjectWithEffect(L"図形", figureLayers[1], 0, 29);
            section.scene->createObjectWithEffect(L"テキスト", holderLayer, 0, holderEnd);
        }
        {
            // The text changes as a command changes it, after the object is there.
            Edit::UpdateSection section(&edit());
            section.object = scene().getLayer(holderLayer).objects.front();
            section.notifyObject = section.refreshSetting = section.refreshTextSetting = true;
            dynamic_cast<Effect::TextInput&>(*section.object->effects.front()).text.text = holdingScript;
        }
        ASSERT_TRUE(edit().saveProject(file().wstring(), false));
        for (size_t i = 0; i < figures_.size(); ++i) {
            figures_[i] = scene().getLayer(figureLayers[i]).objects.front();
            ASSERT_TRUE(figures_[i]);
        }
        scene().undoSteps.steps.clear();
        scene().undoSteps.cursor = 0;
        Undo::UndoService::instance()->setModified(false);
        settlePanels();
        ASSERT_TRUE(controlChangesApplied());
        ASSERT_TRUE(waitUntil(renderRunOut));
        expected_ = {};
        hold_.emplace();
    }

    bool present(int i) const { return figures_[size_t(i)]->layer >= 0; }

    Edit::ObjectPtr figure(int i) const
    {
        return present(i) ? figures_[size_t(i)] : figures_[size_t(1 - i)];
    }

    Effect::BasicOutput& outputOf(const Edit::ObjectPtr& object) const
    {
        return dynamic_cast<Effect::BasicOutput&>(*object->effects.at(1));
    }

    Effect::FigureLoad& figureOf(const Edit::ObjectPtr& object) const
    {
        return dynamic_cast<Effect::FigureLoad&>(*object->effects.front());
    }

    // A point in the middle of the object's bar on the timeline (away
    // from the ends, which trim), moved along a little each time, so that
    // no two presses make a double click.
    QPoint pointOn(const Edit::ObjectPtr& object)
    {
        const int shift = (int(presses_++ % 5) - 2) * 3;
        return rowPoint(object->layer, object->start + (object->end - object->start) / 2) + QPoint(shift, 0);
    }

    // A frame runs the holding script and stays in it, with the changes
    // made so far applied.
    void engage()
    {
        if (!held_ || hold_->holding())
            return;
        hold_->arm();
        // The preview is asked for the frame directly, not through a
        // change under the edit lock: the frame the keys just before asked
        // for may already stand in the script, holding its read of the
        // project, and a write here would wait for it until the hold ran out.
        auto* preview = Component::PreviewEditComponent::instance();
        ASSERT_NE(preview, nullptr);
        preview->requestRendering(scene().cursorFrame);
        ASSERT_TRUE(waitUntil([&] { return hold_->holding(); })) << "no frame ran the script";
    }

    void letGo()
    {
        if (hold_->holding())
            hold_->release();
    }

    void clickAt(QPoint at)
    {
        QTest::mouseMove(mainCanvas(), at);
        QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, at);
    }

    void clickObject(const Edit::ObjectPtr& object)
    {
        engage();
        clickAt(pointOn(object));
    }

    // Clicks the control (the bar of a number, the hex field) and types
    // `text`; with a frame held, all but the last key go in before the
    // frame that then holds, and the last key (and Enter) wait for it, as
    // when the preview draws the value typed so far.
    void typeInto(const Window::WindowControl& control, Control::EditControl& editor, const std::string& text,
                  bool enter)
    {
        const QPoint centre = centreOf(control.visibleRect);
        clickAt(centre + QPoint(int(presses_++ % 5) * 2 - 4, 0));
        ASSERT_TRUE(editor.focused) << "the field did not take the keyboard";
        const size_t last = text.size() - 1;
        typeText(QString::fromStdString(text.substr(0, last)));
        engage();
        typeText(QString::fromStdString(text.substr(last)));
        if (enter)
            typeKey(Qt::Key_Return);
    }

    // The figure shown in the object settings window, clicked on the
    // timeline when another object is.
    Edit::ObjectPtr showFigure(int i)
    {
        Edit::ObjectPtr object = figure(i);
        if (scene().focusObject != object) {
            clickObject(object);
            settlePanels();
        }
        EXPECT_EQ(scene().focusObject, object) << "the click did not show the figure";
        return object;
    }

    void typeNumber(const Step& step)
    {
        const Edit::ObjectPtr object = showFigure(step.figure);
        Effect::EffectItemNumber& item = step.kind == Kind::TypeX ? outputOf(object).x : outputOf(object).y;
        auto* row = rowOf<Component::EffectItemNumberControl>(item);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(scrollSettingsTo(*row->startSlider));
        // A value no step typed before, so never the one shown.
        typeInto(row->startSlider->bar, row->startSlider->editor, std::to_string(101 + 7 * values_++), step.enter);
        expected_.add();
    }

    void typeHex(const Step& step)
    {
        const Edit::ObjectPtr object = showFigure(step.figure);
        auto* row = rowOf<Component::EffectItemColorControl>(figureOf(object).color);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(scrollSettingsTo(*row->field));
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", unsigned(16 + values_ % 200), unsigned(40 + values_ % 150),
                      unsigned(7 + values_ % 100));
        ++values_;
        typeInto(*row->field, row->field->editor, hex, step.enter);
        expected_.add();
    }

    void typeGreen(const Step& step)
    {
        const Edit::ObjectPtr object = showFigure(step.figure);
        auto& colors = *Component::EffectColorSettingComponent::instance();
        Effect::EffectItemColor* item = &figureOf(object).color;
        if (colors.target.item != item) {
            colors.setTarget(object, item, true);
            settlePanels();
        }
        Control::SliderInputControl& green = *colors.rgbInput->sliders.at(1);
        ASSERT_GT(green.bar.visibleRect.width, 0) << "the colour window is not shown";
        // A value other than the one the window shows.
        int value = 30 + int(values_++ % 200);
        if (value == int(green.getValue()))
            ++value;
        typeInto(green.bar, green.editor, std::to_string(value), step.enter);
        expected_.add();
    }

    void drag(const Step& step)
    {
        const Edit::ObjectPtr object = figure(step.figure);
        const int direction = object->start >= dragBackFrom ? -1 : 1;
        const int startBefore = object->start;
        engage();
        const QPoint at = pointOn(object);
        QTest::mouseMove(mainCanvas(), at);
        QTest::mousePress(mainCanvas(), Qt::LeftButton, {}, at);
        // The moves take the edit lock: the frame lets go of the project.
        letGo();
        QPoint now = at;
        for (int i = 0; i < dragSteps; ++i) {
            now += QPoint(direction * dragStepPixels, 0);
            QTest::mouseMove(mainCanvas(), now);
        }
        const std::string saved = readFile(file());
        for (DragKey key : step.keys) {
            switch (key) {
            case DragKey::S:
                typeKey(Qt::Key_S);
                break;
            case DragKey::Delete:
                typeKey(Qt::Key_Delete);
                break;
            case DragKey::CtrlS:
                typeKey(Qt::Key_S, Qt::ControlModifier);
                break;
            case DragKey::CtrlZ:
                typeKey(Qt::Key_Z, Qt::ControlModifier);
                break;
            }
        }
        EXPECT_EQ(readFile(file()), saved) << "a key saved the project in the middle of the drag";
        now += QPoint(direction * dragStepPixels, 0);
        QTest::mouseMove(mainCanvas(), now);
        QTest::mouseRelease(mainCanvas(), Qt::LeftButton, {}, now);
        ASSERT_NE(object->start, startBefore) << "the drag did not move the figure";
        expected_.add();
    }

    // Drags the figure's move handle on the preview down and to the right.
    // The frame shown may still place another object's handle right there,
    // and the drag then moves that one: a step all the same.
    void dragHandle(const Step& step)
    {
        engage();
        const QPoint at = pointAtPreviewHandle(figure(step.figure));
        const Anchor::AnchorItem* handle = Component::PreviewEditComponent::instance()->view->imageControl.hover.item;
        ASSERT_TRUE(handle && handle->object) << "no object's handle under the pointer";
        const Effect::BasicOutput& output = outputOf(handle->object);
        const double xBefore = output.x.getPointValue(0), yBefore = output.y.getPointValue(0);
        QTest::mousePress(mainCanvas(), Qt::LeftButton, {}, at);
        // The moves take the edit lock: the frame lets go of the project.
        letGo();
        QPoint now = at;
        for (int i = 0; i < dragSteps; ++i) {
            now += QPoint(dragStepPixels, dragStepPixels);
            QTest::mouseMove(mainCanvas(), now);
        }
        QTest::mouseRelease(mainCanvas(), Qt::LeftButton, {}, now);
        EXPECT_TRUE(output.x.getPointValue(0) != xBefore || output.y.getPointValue(0) != yBefore)
            << "the drag did not move the object";
        expected_.add();
    }

    void clickDelete(const Step& step)
    {
        const Edit::ObjectPtr object = figure(step.figure);
        const bool both = present(0) && present(1);
        clickObject(object);
        if (!both)
            return;
        letGo();
        typeKey(Qt::Key_Delete);
        EXPECT_EQ(object->layer, -1) << "Delete did not delete the clicked figure";
        expected_.add();
    }

    void undoStep()
    {
        letGo();
        // The keyboard leaves a field first, as Ctrl+Z in a field undoes
        // its own text.
        Window::WindowMouseService::instance()->killFocus(nullptr);
        typeKey(Qt::Key_Z, Qt::ControlModifier);
        expected_.undo();
    }

    void perform(const Step& step)
    {
        switch (step.kind) {
        case Kind::TypeX:
        case Kind::TypeY:
            typeNumber(step);
            break;
        case Kind::TypeHex:
            typeHex(step);
            break;
        case Kind::TypeGreen:
            typeGreen(step);
            break;
        case Kind::Click:
            clickObject(figure(step.figure));
            break;
        case Kind::Drag:
            drag(step);
            break;
        case Kind::HandleDrag:
            dragHandle(step);
            break;
        case Kind::ClickDelete:
            clickDelete(step);
            break;
        case Kind::Undo:
            undoStep();
            break;
        }
    }

    fs::path folder_;
    bool held_;
    // Made once the project is open: opening it sets the log's sink anew.
    std::optional<RenderHold> hold_;
    std::array<Edit::ObjectPtr, 2> figures_;
    ExpectedHistory expected_;
    size_t presses_ = 0;
    size_t values_ = 0;
};

// The windows the steps opened go again, so that the next editor started
// on this data folder has the room this one had.
void closeColourWindow()
{
    auto* colors = Component::EffectColorSettingComponent::instance();
    if (colors && !colors->isHidden())
        colors->toggleVisible();
}

struct Case {
    const char* name;
    std::vector<Step> steps;
};

} // namespace

// The ways a typed value lost its step to what came right after it, each
// with a frame held as the keys go in: a value typed and then a press on
// another object, the same with Enter, the colour row's hex field, the
// colour window's G, a press followed by Delete, a drag right after
// typing with S and Ctrl+S pressed during it, and a drag of the figure's
// handle on the preview right after typing.
TEST(UndoSteps, TypedValueKeepsItsStepWhenAPressComesRightAfter)
{
    const Case cases[] = {
        {"Y with Enter, X, press on Layer4",
         {{Kind::TypeY, 0, true}, {Kind::TypeX, 0, false}, {Kind::Click, 1}, {Kind::Click, 0}}},
        {"X with Enter, press on Layer4", {{Kind::TypeX, 0, true}, {Kind::Click, 1}}},
        {"hex field, press on Layer4", {{Kind::TypeHex, 0, false}, {Kind::Click, 1}}},
        {"colour window G, press on Layer4", {{Kind::TypeY, 0, true}, {Kind::TypeGreen, 0, false}, {Kind::Click, 1}}},
        {"X, press on Layer4 and Delete", {{Kind::TypeX, 0, false}, {Kind::ClickDelete, 1}}},
        {"Y, drag Layer4 with S and Ctrl+S",
         {{Kind::TypeY, 0, false}, {Kind::Drag, 1, false, {DragKey::S, DragKey::CtrlS}}}},
        {"Y, drag Layer1's handle on the preview", {{Kind::TypeY, 0, false}, {Kind::HandleDrag, 0}}},
    };
    TempDir folder("undo-steps-cases");
    runEditor([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + "\n" + describe(c.steps));
            Runner(folder.path(), true).run(c.steps);
            if (::testing::Test::HasFatalFailure())
                break;
        }
        closeColourWindow();
    });
}

// Seeded random sequences of typed values (with and without Enter, number
// fields, the hex field, the colour window), clicks and drags on the
// timeline with keys pressed during them, deletes and undos, with no pause
// between them, with frames held and without: the history holds one step
// per user step, undoing them all gives back the project as it began, byte
// for byte, and redoing them all gives the end.
void runSequences(bool held)
{
    constexpr unsigned seeds[] = {11, 23, 37, 41, 59};
    constexpr size_t stepsPerSequence = 10;
    TempDir folder("undo-steps-random");
    runEditor([&] {
        for (unsigned seed : seeds) {
            const std::vector<Step> steps = randomSteps(seed, stepsPerSequence);
            SCOPED_TRACE("seed " + std::to_string(seed) + (held ? ", frames held" : ", no frame held") + "\n" +
                         describe(steps));
            Runner(folder.path(), held).run(steps);
            if (::testing::Test::HasFatalFailure())
                break;
        }
        closeColourWindow();
    });
}

TEST(UndoSteps, EveryUserStepIsOneUndoStepInAnySequence)
{
    runSequences(false);
}

// The same sequences with a frame held over each run of steps that need no
// edit lock.
TEST(UndoSteps, EveryUserStepIsOneUndoStepInAnySequenceWithFramesHeld)
{
    runSequences(true);
}
