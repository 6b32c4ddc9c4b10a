// Typing into a field, clicking, choosing and dragging the controls of the
// running editor while the preview's render frame holds the project: the
// control shows each change at once, the project takes the changes once the
// frame lets go (each key, click or gesture its own undo step), and a
// shortcut right after the keys acts on them.
#include "DragCases.h"
#include "EditorFixture.h"
#include "EditorInput.h"
#include "RenderHold.h"
#include "SettingsFields.h"

#include "component/EffectColorPaletteControl.h"
#include "component/EffectColorSettingComponent.h"
#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectTextSettingComponent.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/LayerSettingComponent.h"
#include "edit/TypedEdits.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/TextInput.h"
#include "effect/PaletteDefine.h"
#include "system/Log.h"
#include "undo/UndoService.h"
#include "window/ListBox.h"
#include "window/WindowService.h"

#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <QListWidget>

#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

using namespace ::Test;
namespace fs = std::filesystem;

// The text of the object on layer 0 becomes `value`, as a command sets it.
void setText(Effect::TextInput& input, const std::wstring& value)
{
    Edit::UpdateSection section(&edit());
    section.object = scene().getLayer(0).objects.front();
    section.notifyObject = section.refreshSetting = section.refreshTextSetting = true;
    input.text.text = value;
}

// A field that sends what is typed into it to the text item.
struct Field {
    const char* name;
    // Shows the field and gives its editor.
    std::function<Control::EditControl*(Effect::TextInput&)> show;
};

size_t undoSteps()
{
    return scene().undoSteps.steps.size();
}

} // namespace

// A render frame that runs a slow script holds the project: keys typed
// meanwhile show in the field at once and go into the project as soon as the
// frame lets go, one undo step per key; Ctrl+S right after keys that still
// wait saves them. Every field that sends typed text to the project.
TEST(TypingDuringRender, KeysShowAtOnceAndReachTheProjectWhenTheFrameLetsGo)
{
    const Field fields[] = {
        {"text row of the object settings",
         [](Effect::TextInput& input) -> Control::EditControl* {
             auto* row = rowOf<Component::EffectItemTextControl>(input.text);
             if (!row || !scrollSettingsTo(*row->editor))
                 return static_cast<Control::EditControl*>(nullptr);
             return row->editor;
         }},
        {"text window",
         [](Effect::TextInput&) -> Control::EditControl* {
             auto* window = Component::EffectTextSettingComponent::instance();
             if (!window)
                 return nullptr;
             Window::WindowService::instance()->showClient(window);
             Window::WindowService::instance()->updateLayout();
             QCoreApplication::processEvents();
             return window->editor.get();
         }},
    };
    TempDir folder("typing-render");
    runEditor([&] {
        for (const Field& field : fields) {
            SCOPED_TRACE(field.name);
            const fs::path file = folder / "text.plp2";
            openProjectWith(L"テキスト", file);
            auto* input = inputOnLayer0<Effect::TextInput>();
            ASSERT_NE(input, nullptr);
            Control::EditControl* editor = field.show(*input);
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(editor->visibleRect.width > 0 && editor->visibleRect.height > 0);

            // The text's script keeps the next frame in the render.
            RenderHold hold;
            const std::wstring script = L"<?debug_print(\"hold the frame\")?>";
            hold.arm();
            setText(*input, script);
            ASSERT_TRUE(waitUntil([&] { return hold.holding(); })) << "no frame ran the script";

            QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, centreOf(editor->visibleRect));
            ASSERT_TRUE(editor->focused);
            typeKey(Qt::Key_End, Qt::ControlModifier);
            const size_t stepsBefore = undoSteps();
            typeText("typed");
            EXPECT_TRUE(hold.holding()) << "a key waited for the frame";
            EXPECT_EQ(editor->text, script + L"typed");
            EXPECT_EQ(input->text.text, script) << "the project changed while the frame read it";
            // Repainting the field keeps the keys.
            QCoreApplication::processEvents();
            EXPECT_EQ(editor->text, script + L"typed");

            hold.release();
            ASSERT_TRUE(waitUntil([&] { return input->text.text == script + L"typed"; }))
                << "the keys did not reach the project after the frame";
            EXPECT_FALSE(hold.ranOut());
            EXPECT_EQ(undoSteps(), stepsBefore + 5) << "one undo step per key";
            // The field's undo takes back the last key only.
            typeKey(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(input->text.text, script + L"type");
            EXPECT_EQ(editor->text, script + L"type");

            // Keys that still wait when Ctrl+S is pressed are saved.
            hold.arm();
            typeText("X");
            ASSERT_TRUE(waitUntil([&] { return hold.holding(); }));
            typeText("YZ");
            EXPECT_EQ(editor->text, script + L"typeXYZ");
            EXPECT_NE(input->text.text, script + L"typeXYZ");
            hold.release();
            typeKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(input->text.text, script + L"typeXYZ");
            EXPECT_FALSE(Undo::UndoService::instance()->isModified()) << "Ctrl+S did not save the keys";
            EXPECT_FALSE(hold.ranOut());

            ASSERT_TRUE(edit().loadProject(file.wstring(), false, true, false));
            input = inputOnLayer0<Effect::TextInput>();
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->text.text, script + L"typeXYZ");
        }
    });
}

namespace {

// One kind of change a control makes to the project, on the real widgets:
// `show` puts the control on the screen (it may prepare the project, before
// the case counts), `act` makes the change with mouse and keys, `shown` is
// what the control shows and `model` the same of what the project holds.
struct ControlCase {
    const char* name;
    std::function<void(Effect::TextInput&)> show;
    std::function<void(Effect::TextInput&)> act;
    std::function<std::wstring(Effect::TextInput&)> shown;
    std::function<std::wstring(Effect::TextInput&)> model;
};

Effect::BasicOutput& outputOf(Effect::TextInput&)
{
    return dynamic_cast<Effect::BasicOutput&>(*scene().getLayer(0).objects.front()->effects.at(1));
}

// The row of an item, scrolled into the object settings window.
template <typename Row>
Row* shownRow(const Effect::EffectItem& item, const std::function<const Window::WindowControl&(Row&)>& part)
{
    Row* row = rowOf<Row>(item);
    EXPECT_NE(row, nullptr);
    if (!row)
        return nullptr;
    EXPECT_TRUE(scrollSettingsTo(part(*row)));
    return rowOf<Row>(item);
}

Component::EffectItemNumberControl* zRow(Effect::TextInput& input)
{
    return rowOf<Component::EffectItemNumberControl>(outputOf(input).z);
}

void showZ(Effect::TextInput& input)
{
    shownRow<Component::EffectItemNumberControl>(
        outputOf(input).z, [](Component::EffectItemNumberControl& row) -> const Window::WindowControl& {
            return *row.startSlider;
        });
}

std::wstring zShown(Effect::TextInput& input)
{
    return Component::formatDecimal(zRow(input)->startSlider->getValue());
}

std::wstring zModel(Effect::TextInput& input)
{
    const Effect::EffectItemNumber& z = outputOf(input).z;
    return Component::formatDecimal(static_cast<double>(z.values.front()) / z.scale);
}

QPoint zBar(Effect::TextInput& input)
{
    return centreOf(zRow(input)->startSlider->bar.visibleRect);
}

// A press at `at`, moves of `step` each, and the release where it ended.
void dragFrom(QPoint at, QPoint step, int moves = 4)
{
    QTest::mouseMove(mainCanvas(), at);
    QTest::mousePress(mainCanvas(), Qt::LeftButton, {}, at);
    for (int i = 1; i <= moves; ++i)
        QTest::mouseMove(mainCanvas(), at + i * step);
    QTest::mouseRelease(mainCanvas(), Qt::LeftButton, {}, at + moves * step);
}

void click(QPoint at)
{
    QTest::mouseMove(mainCanvas(), at);
    QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, at);
}

std::wstring bytesText(int r, int g, int b)
{
    return std::to_wstring(r) + L"," + std::to_wstring(g) + L"," + std::to_wstring(b);
}

Component::EffectColorSettingComponent& colorWindow(Effect::TextInput& input)
{
    auto& colors = *Component::EffectColorSettingComponent::instance();
    if (colors.target.item != &input.textColor) {
        colors.setTarget(scene().getLayer(0).objects.front(), &input.textColor, true);
        settlePanels();
    }
    return colors;
}

std::wstring colorWindowShown(Effect::TextInput& input)
{
    const Media::RGB8 bytes = Component::toRGB8(colorWindow(input).current);
    return bytesText(bytes.r, bytes.g, bytes.b);
}

std::wstring textColorModel(Effect::TextInput& input)
{
    return bytesText(input.textColor.red, input.textColor.green, input.textColor.blue);
}

Control::SliderInputControl& layerSlider()
{
    return Component::LayerSettingComponent::instance()->slider(Component::LayerSettingComponent::RowX);
}

Component::EffectTimeSettingControl& curveWindow()
{
    return *Component::EffectTimeSettingComponent::instance()->curve;
}

std::wstring curveText(const std::vector<double>& values)
{
    std::wstring text;
    for (double v : values)
        text += Component::formatDecimal(v) + L";";
    return text;
}

std::vector<ControlCase> controlCases()
{
    using Number = Component::EffectItemNumberControl;
    using Check = Component::EffectItemCheckControl;
    return {
        {"number typed and Enter", showZ,
         [](Effect::TextInput& input) {
             click(zBar(input));
             ASSERT_TRUE(zRow(input)->startSlider->editor.focused);
             typeText("12345");
             typeKey(Qt::Key_Return);
         },
         zShown, zModel},
        {"number with a sign and a point typed and Enter", showZ,
         [](Effect::TextInput& input) {
             click(zBar(input));
             ASSERT_TRUE(zRow(input)->startSlider->editor.focused);
             typeText("-12.5");
             typeKey(Qt::Key_Return);
         },
         zShown, zModel},
        {"number arrow button", showZ,
         [](Effect::TextInput& input) { click(centreOf(zRow(input)->startSlider->incrementButton.visibleRect)); },
         zShown, zModel},
        {"number arrow keys in a press", showZ,
         [](Effect::TextInput& input) {
             const QPoint at = zBar(input);
             QTest::mouseMove(mainCanvas(), at);
             QTest::mousePress(mainCanvas(), Qt::LeftButton, {}, at);
             typeKey(Qt::Key_Right);
             typeKey(Qt::Key_Right);
             typeKey(Qt::Key_Left);
             typeKey(Qt::Key_Right);
             QTest::mouseRelease(mainCanvas(), Qt::LeftButton, {}, at);
         },
         zShown, zModel},
        {"number wheel", showZ,
         [](Effect::TextInput& input) {
             click(zBar(input));
             Control::SliderInputControl& slider = *zRow(input)->startSlider;
             ASSERT_TRUE(slider.editor.focused);
             for (int i = 0; i < 3; ++i)
                 turnWheel(mainCanvas(), centreOf(slider.editor.visibleRect), -120);
             typeKey(Qt::Key_Return);
         },
         zShown, zModel},
        {"number slider drag", showZ, [](Effect::TextInput& input) { dragFrom(zBar(input), QPoint(6, 0), 5); }, zShown,
         zModel},
        {"check box click",
         [](Effect::TextInput& input) {
             shownRow<Check>(input.autoScroll, [](Check& row) -> const Window::WindowControl& { return *row.check; });
         },
         [](Effect::TextInput& input) { click(centreOf(rowOf<Check>(input.autoScroll)->check->visibleRect)); },
         [](Effect::TextInput& input) { return std::wstring(rowOf<Check>(input.autoScroll)->check->checked ? L"1" : L"0"); },
         [](Effect::TextInput& input) { return std::wstring(input.autoScroll.value ? L"1" : L"0"); }},
        {"check button click",
         [](Effect::TextInput& input) {
             shownRow<Check>(input.bold, [](Check& row) -> const Window::WindowControl& { return *row.check; });
         },
         [](Effect::TextInput& input) { click(centreOf(rowOf<Check>(input.bold)->check->visibleRect)); },
         [](Effect::TextInput& input) { return std::wstring(rowOf<Check>(input.bold)->check->checked ? L"1" : L"0"); },
         [](Effect::TextInput& input) { return std::wstring(input.bold.value ? L"1" : L"0"); }},
        {"select choice",
         [](Effect::TextInput& input) {
             using Select = Component::EffectItemSelectControl;
             shownRow<Select>(outputOf(input).blend,
                              [](Select& row) -> const Window::WindowControl& { return *row.button; });
         },
         [](Effect::TextInput& input) {
             auto* row = rowOf<Component::EffectItemSelectControl>(outputOf(input).blend);
             click(centreOf(row->button->visibleRect));
             ASSERT_TRUE(Window::ListBox::isOpenFor(row->button));
             QListWidget* list = Window::ListBox::window();
             ASSERT_GE(list->count(), 3);
             const QPoint line = list->visualItemRect(list->item(2)).center();
             QTest::mouseMove(list->viewport(), line);
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line);
         },
         [](Effect::TextInput& input) {
             return rowOf<Component::EffectItemSelectControl>(outputOf(input).blend)->button->text;
         },
         [](Effect::TextInput& input) {
             const Effect::EffectItemSelect& blend = outputOf(input).blend;
             return blend.list->getLabel(blend.value);
         }},
        {"hex typed into the colour row",
         [](Effect::TextInput& input) {
             using Color = Component::EffectItemColorControl;
             shownRow<Color>(input.textColor, [](Color& row) -> const Window::WindowControl& { return *row.field; });
         },
         [](Effect::TextInput& input) {
             auto* row = rowOf<Component::EffectItemColorControl>(input.textColor);
             click(centreOf(row->field->visibleRect));
             ASSERT_TRUE(row->field->editor.focused);
             typeText("123456");
             typeKey(Qt::Key_Return);
         },
         [](Effect::TextInput& input) {
             auto* row = rowOf<Component::EffectItemColorControl>(input.textColor);
             return row->field->text + L" " + row->valueText();
         },
         [](Effect::TextInput& input) {
             wchar_t hex[8];
             std::swprintf(hex, 8, L"%02x%02x%02x", input.textColor.red, input.textColor.green, input.textColor.blue);
             return std::wstring(hex) + L" " + textColorModel(input);
         }},
        {"colour window slider drag", [](Effect::TextInput& input) { colorWindow(input); },
         [](Effect::TextInput& input) {
             dragFrom(centreOf(colorWindow(input).rgbInput->sliders[0]->bar.visibleRect), QPoint(-6, 0), 5);
         },
         colorWindowShown, textColorModel},
        {"colour circle drag", [](Effect::TextInput& input) { colorWindow(input); },
         [](Effect::TextInput& input) {
             const Component::EffectColorCircleControl& circle = *colorWindow(input).circle;
             const QPoint centre(circle.controlRect.x + circle.circleX + circle.squareOffset + circle.squareSide / 2,
                                 circle.controlRect.y + circle.circleY + circle.squareOffset + circle.squareSide / 2);
             dragFrom(centre, QPoint(3, 4), 5);
         },
         colorWindowShown, textColorModel},
        {"palette click", [](Effect::TextInput& input) { colorWindow(input); },
         [](Effect::TextInput& input) {
             // The first cell whose colour is not the text's white.
             const Component::EffectColorPaletteControl& palette = *colorWindow(input).palette;
             ASSERT_TRUE(palette.palette);
             const Window::Rect& r = palette.controlRect;
             for (int y = 1; y < r.height; y += 2)
                 for (int x = 1; x < r.width; x += 2) {
                     const int32_t cell = palette.cellAt(x, y);
                     const Media::ColorRGBA& c = palette.palette->entries.at(size_t(cell)).color;
                     const Media::RGB8 bytes = Component::toRGB8({c.r, c.g, c.b, 1.0f});
                     if (bytes.r != 255 || bytes.g != 255 || bytes.b != 255) {
                         click(QPoint(r.x + x, r.y + y));
                         return;
                     }
                 }
             FAIL() << "no palette colour but white";
         },
         colorWindowShown, textColorModel},
        {"layer settings slider drag",
         [](Effect::TextInput&) {
             // The layer of the object, which the project file keeps.
             edit().setCurrentLayer(0);
             Component::EditComponent::showLayerSettings();
             settlePanels();
             ASSERT_EQ(Component::LayerSettingComponent::instance()->target(), scene().getLayer(0).layer);
         },
         [](Effect::TextInput&) { dragFrom(centreOf(layerSlider().bar.visibleRect), QPoint(6, 0), 5); },
         [](Effect::TextInput&) { return Component::formatDecimal(layerSlider().getValue()); },
         [](Effect::TextInput&) {
             return std::to_wstring(Component::LayerSettingComponent::instance()->target()->x);
         }},
        {"time-control curve point drag",
         [](Effect::TextInput& input) {
             // Z moves by a time curve, shown in the time-control window.
             Number* row = zRow(input);
             ASSERT_NE(row, nullptr);
             whenPopupOpens([](QWidget* popup) {
                 auto* menu = qobject_cast<QMenu*>(popup);
                 ASSERT_NE(menu, nullptr);
                 QAction* item = findItem(menu, L"直線移動(時間制御)");
                 ASSERT_NE(item, nullptr);
                 QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
             });
             showZ(input);
             click(centreOf(zRow(input)->label->visibleRect));
             settlePanels();
             Component::EffectTimeSettingComponent::instance()->openTarget(scene().getLayer(0).objects.front(),
                                                                            &outputOf(input).z);
             settlePanels();
             ASSERT_EQ(curveWindow().targetItem, &outputOf(input).z);
         },
         [](Effect::TextInput&) {
             // The end point at the top right, dragged down and left.
             Component::EffectTimeSettingControl& curve = curveWindow();
             const QPoint at(curve.controlRect.x + curve.plotWidth + Component::EffectTimeSettingControl::plotMargin,
                             curve.controlRect.y + Component::EffectTimeSettingControl::plotMargin);
             QTest::mouseMove(mainCanvas(), at + QPoint(-20, 20));
             QTest::mouseMove(mainCanvas(), at);
             ASSERT_NE(curve.hoverKind, Component::EffectTimeSettingControl::KindNone);
             dragFrom(at, QPoint(-3, 5), 5);
         },
         [](Effect::TextInput&) { return curveText(curveWindow().getControlValues()); },
         [](Effect::TextInput& input) { return curveText(outputOf(input).z.curve); }},
    };
}

// What one change came to.
struct Outcome {
    std::wstring shownAtOnce;
    std::string project;
};

// Asks the preview for a frame of the object on layer 0, as a change of it
// does, without changing anything.
void askForFrame()
{
    Edit::UpdateSection section(&edit());
    section.object = scene().getLayer(0).objects.front();
    section.notifyObject = true;
}

} // namespace

// Every kind of change a control makes, made while a render frame holds the
// project: the control shows it at once and the main thread never waits
// (the hold ends after a bound, so a wait shows as a failure); once the
// frame lets go the project holds it, the control and the project agree,
// the key, click or gesture is one undo step, and undo gives back the
// project as before. The same changes without a held frame first: the held
// run gives exactly the same project and steps.
TEST(TypingDuringRender, EveryControlShowsItsChangeAtOnceAndTheProjectTakesItAfterTheFrame)
{
    TempDir folder("controls-render");
    runEditor([&] {
        const std::vector<ControlCase> cases = controlCases();
        std::map<std::string, Outcome> ordinary;
        const std::wstring script = L"<?debug_print(\"hold the frame\")?>";
        for (const bool held : {false, true}) {
            for (const ControlCase& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (held ? ", frame held" : ", no frame held"));
                const fs::path file = folder / "controls.plp2";
                const fs::path probe = folder / "probe.plp2";
                openProjectWith(L"テキスト", file);
                auto* input = inputOnLayer0<Effect::TextInput>();
                ASSERT_NE(input, nullptr);
                // The text's script prints the mark in every frame.
                setText(*input, script);
                c.show(*input);
                if (HasFatalFailure())
                    return;
                settlePanels();
                Edit::TypedEdits::settleCurrent();
                RenderHold hold;
                const std::string before = projectText(probe);
                const size_t steps = undoSteps();
                const std::wstring shownBefore = c.shown(*input);
                if (held) {
                    hold.arm();
                    askForFrame();
                    ASSERT_TRUE(waitUntil([&] { return hold.holding(); })) << "no frame ran the script";
                }

                c.act(*input);
                if (HasFatalFailure())
                    return;
                Outcome outcome{c.shown(*input), {}};
                EXPECT_NE(outcome.shownAtOnce, shownBefore) << "the control does not show the change";
                if (held) {
                    EXPECT_TRUE(hold.holding()) << "the control waited for the frame";
                    EXPECT_EQ(projectText(probe), before) << "the project changed while the frame read it";
                    // Painting again keeps what the control shows.
                    QCoreApplication::processEvents();
                    EXPECT_EQ(c.shown(*input), outcome.shownAtOnce);
                    hold.release();
                }
                ASSERT_TRUE(waitUntil([] { return edit().typedEdits.empty(); }))
                    << "the change did not reach the project after the frame";
                EXPECT_FALSE(hold.ranOut());
                settlePanels();
                outcome.project = projectText(probe);
                EXPECT_NE(outcome.project, before) << "the change did not reach the project";
                EXPECT_EQ(c.shown(*input), outcome.shownAtOnce) << "the control went back";
                EXPECT_EQ(c.model(*input), outcome.shownAtOnce) << "the project does not hold what the control shows";
                EXPECT_EQ(undoSteps(), steps + 1) << "not one undo step";
                EXPECT_FALSE(Undo::UndoService::instance()->isStepOpen());
                if (held) {
                    const Outcome& plain = ordinary[c.name];
                    EXPECT_EQ(outcome.shownAtOnce, plain.shownAtOnce);
                    EXPECT_EQ(outcome.project, plain.project) << "the held run saved another project";
                } else {
                    ordinary[c.name] = outcome;
                }
                Undo::UndoService::instance()->undo();
                settlePanels();
                EXPECT_EQ(projectText(probe), before) << "undo did not give back the project";
                EXPECT_EQ(c.shown(*input), shownBefore) << "the control does not show the undone value";
            }
        }
        // The windows the cases opened go again, so that the next editor
        // started on this data folder has the room this one had.
        for (Window::WindowClient* panel : std::initializer_list<Window::WindowClient*>{
                 Component::EffectColorSettingComponent::instance(), Component::LayerSettingComponent::instance(),
                 Component::EffectTimeSettingComponent::instance()})
            if (panel && !panel->isHidden())
                panel->toggleVisible();
    });
}
