/*
 * Gives a number item a time-controlled movement and checks the window that edits its curve. The
 * fixture owns the window for one test, and choosing the movement in the item's row makes the item
 * the curve editor's target. The tests follow a curve through its three forms: the anchors in the
 * control, the flat list of numbers stored with the item, and the pixels on the canvas. Presets
 * add a fourth, a file that the preset manager loads by name.
 */
#include "SettingWindowFixture.h"

#include "component/EffectItemNumberControl.h"
#include "component/EffectTimeSettingComponent.h"
#include "dialog/MessageBox.h"
#include "edit/EditCommand.h"
#include "effect/EffectService.h"
#include "effect/MovementBase.h"
#include "effect/MovementParamsDefine.h"
#include "effect/MovementParamsManager.h"
#include "undo/UndoHistory.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>

namespace {

using namespace SettingTest;
using Curve = Component::EffectTimeSettingControl;

struct TimeSetting : SettingWindow {
    // The window is placed and laid out before a test starts, since screenOf and the clicks read
    // rectangles and plot sizes that the layout sets.
    TimeSetting()
    {
        timeScope = std::make_unique<System::Singleton<Component::EffectTimeSettingComponent>>();
        panel().setArea(Window::AreaLeft);
        window().setArea(Window::AreaCenter);
        window().setVisible(true);
        system.service().updateLayout();
        QApplication::processEvents();
    }
    // The window is destroyed before the base fixture and its services, and the event run clears
    // what it left in the queue.
    ~TimeSetting() override
    {
        timeScope.reset();
        QApplication::processEvents();
    }
    Component::EffectTimeSettingComponent& window() { return *Component::EffectTimeSettingComponent::instance(); }
    Curve& curve() { return *window().curve; }
    // Anchors run from 0 to 1 with y upwards, while pixels count downwards, hence 1 - a.y. In a
    // plot 200 wide and 200 high, the anchor (0.5, 0.75) lies 100 right of and 50 below the plot's
    // corner, which is itself plotMargin inside the control.
    QPoint screenOf(const Curve::ControlAnchor& a)
    {
        const Curve& c = curve();
        return QPoint(c.controlRect.x + static_cast<int>(c.plotWidth * a.x) + Curve::plotMargin,
                      c.controlRect.y + static_cast<int>((1 - a.y) * c.plotHeight) + Curve::plotMargin);
    }
    // Gives the object's X a time-controlled movement through its row's
    // menu, which makes X the curve editor's target; false when it did not.
    bool targetXWithStraightCurve(const Edit::ObjectPtr& object)
    {
        focus(object);
        auto* number = rowOf<Component::EffectItemNumberControl>(input(object).x);
        if (!number)
            return false;
        // Set up before the click, because the menu opens while the click is being handled.
        chooseFromPopup(QString::fromStdWString(L"直線移動(時間制御)"));
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(number->label->visibleRect));
        settle();
        // Compared by address: the editor has to hold this object's own item, not one with equal
        // values.
        return curve().targetItem == &input(object).x;
    }
    std::unique_ptr<System::Singleton<Component::EffectTimeSettingComponent>> timeScope;
};

TEST_F(TimeSetting, ATimeControlledMovementIsEditedPointByPointWithUndo)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    // Focusing the object is not enough: its X has no time-controlled movement yet, so there is no
    // curve to edit.
    EXPECT_EQ(curve().targetItem, nullptr);
    auto* number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_NE(number, nullptr);
    // Choosing a time-controlled movement makes the item the window's target.
    chooseFromPopup(QString::fromStdWString(L"直線移動(時間制御)"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(number->label->visibleRect));
    settle();
    ASSERT_EQ(curve().targetItem, &input(object).x);
    EXPECT_EQ(curve().anchors.size(), 2u);
    // Saved after the movement was chosen, so the two undos below lead back to this state and not
    // to the object without a movement.
    const std::string straight = saveText("straight.plp2");

    // A point added at the centre from the context menu.
    chooseFromPopup(QString::fromStdWString(L"制御点を追加"));
    QTest::mouseClick(canvas(), Qt::RightButton, {}, centreOf(curve().visibleRect));
    settle();
    ASSERT_EQ(curve().anchors.size(), 3u);
    // Four numbers per point, with x and y first, so three points store 12.
    EXPECT_EQ(input(object).x.curve.size(), 12u);
    // A copy, since the drag below changes the anchor and the old height is needed for comparison.
    const Curve::ControlAnchor added = curve().anchors[1];
    // The click lands on a whole pixel, so the point can lie slightly off the exact middle.
    EXPECT_NEAR(added.x, 0.5, 0.02);
    EXPECT_NEAR(added.y, 0.5, 0.02);

    // Dragged up: one undo step; the first and last points stay at x 0 and 1.
    const QPoint at = screenOf(added);
    // The menu click left the pointer about here. Moving off first makes the next move a real one,
    // which finds the point under the pointer.
    QTest::mouseMove(canvas(), at + QPoint(40, 40));
    QTest::mouseMove(canvas(), at);
    ASSERT_EQ(curve().hoverKind, Curve::KindMiddle);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, at);
    // Twelve moves of 5 pixels, as a hand would make them. They may not leave a step each: a
    // single undo has to take back the whole drag.
    for (int dy = 5; dy <= 60; dy += 5)
        QTest::mouseMove(canvas(), at + QPoint(0, -dy));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at + QPoint(0, -60));
    EXPECT_GT(curve().anchors[1].y, added.y + 0.05);
    // Index 4 + 1 is the y of the second point, behind the four numbers of the first. The drag has
    // to reach the item and not just the control.
    EXPECT_EQ(input(object).x.curve[4 + 1], curve().anchors[1].y);
    EXPECT_EQ(curve().anchors.front().x, 0.0);
    EXPECT_EQ(curve().anchors.back().x, 1.0);
    window().procPaint();
    ::Test::saveScreenshot(canvas(), "time-setting-window");

    undo.undo();
    EXPECT_DOUBLE_EQ(curve().anchors[1].y, added.y); // the window follows the undo
    // The second undo removes the added point, which leaves the two ends of the straight line.
    undo.undo();
    EXPECT_EQ(curve().anchors.size(), 2u);
    EXPECT_EQ(saveText("undone.plp2"), straight);
}

TEST_F(TimeSetting, StoredCurvesReadAndWriteInTheirShortForms)
{
    struct Case {
        std::vector<double> stored;
        size_t points;
        // What getControlValues gives back for the stored numbers. A straight line is written as
        // an empty list, so rows two and four do not return what they were given.
        std::vector<double> written;
    };
    // The length of the list picks the form. Four numbers describe the handles of one segment
    // between the fixed ends, and 12 describe three points of four numbers each.
    const Case cases[] = {
        {{}, 2, {}},
        {{0.1, 0.2, 0.3, 0.4, 0.5}, 2, {}},              // not a multiple of 4: the straight line
        {{0.5, 0.0, 0.5, 0.0}, 2, {0.5, 0.0, 0.5, 0.0}}, // one segment
        {{0.3, 0.3, 0.7, 0.7}, 2, {}},                  // equal handle extents: straight again
        {{0, 0, 0.2, 0, 0.5, 0.8, 0.1, 0, 1, 1, 0.2, 0}, 3, {0, 0, 0.2, 0, 0.5, 0.8, 0.1, 0, 1, 1, 0.2, 0}},
    };
    for (const Case& c : cases) {
        // No object is focused here: the control converts between numbers and anchors by itself.
        curve().setControlAnchors(c.stored);
        EXPECT_EQ(curve().anchors.size(), c.points) << c.stored.size();
        EXPECT_EQ(curve().getControlValues(), c.written) << c.stored.size();
    }
}

TEST_F(TimeSetting, PresetsShapeTheCurveAndTheCurveBecomesAPreset)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    ASSERT_TRUE(targetXWithStraightCurve(object));
    const std::vector<double> straight = curve().getControlValues();

    // A preset of a bent curve, as a user file.
    curve().addPoint(0.5, 0.8);
    const std::vector<double> bent = curve().getControlValues();
    // The curve goes back to straight, so a bent curve later on can only have come from the
    // preset.
    curve().applyControlValues(straight);
    Effect::MovementParamsManager& presets = Effect::EffectService::getInstance()->movementParamsManager;
    Effect::MovementParamsDefine::saveMovementParamsFile(L"%Default%/山なり.params", bent);
    // The file was written behind the manager's back, and find sees it after a reload.
    presets.reloadMovementParams();
    ASSERT_NE(presets.find(L"山なり"), nullptr);

    // Choosing it from the preset menu shapes the curve, one undo step.
    auto undoable = [&] { return undo.history()->steps.size() - size_t(undo.history()->cursor); };
    const size_t steps = undoable();
    chooseFromPopup(QString::fromStdWString(L"山なり"));
    window().showPresetMenu();
    settle();
    EXPECT_EQ(undoable(), steps + 1);
    ASSERT_EQ(curve().anchors.size(), 3u);
    const std::vector<double> applied = curve().getControlValues();
    // Checked first because the loop indexes both lists by the length of bent.
    ASSERT_EQ(applied.size(), bent.size());
    // The numbers went through a file, so they are compared with a small tolerance and not for
    // equality.
    for (size_t i = 0; i < bent.size(); ++i)
        EXPECT_NEAR(applied[i], bent[i], 1e-6) << i;
    undo.undo();
    EXPECT_EQ(curve().anchors.size(), 2u);

    // The curve saved under a name and a label of nested submenus.
    Dialog::setShowBoxesWithoutScreen(true);
    // The undo above left the curve straight, so the bent one is put back before it is saved.
    curve().applyControlValues(bent);
    const std::wstring path = Component::EffectTimeSettingComponent::presetPath(L"保存した曲線");
    // A file left from an earlier run would bring up the overwrite question, which nothing here
    // would answer.
    std::filesystem::remove(std::filesystem::path(System::toUtf8(path)));
    // The answer is prepared before createPreset, which does not return until its dialog is
    // closed.
    answerNameLabel(QString::fromStdWString(L"保存した曲線"), QString::fromStdWString(L"自作\\曲線"));
    EXPECT_TRUE(window().createPreset());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(System::toUtf8(path))));
    // Found without a reload by the test, so createPreset has to refresh the manager itself.
    const Effect::MovementParamsDefine* saved = presets.find(L"保存した曲線");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->label, L"自作\\曲線");
    EXPECT_EQ(saved->values.size(), bent.size());
    ::Test::saveScreenshot(canvas(), "time-setting-preset-saved");

    // The same name again: declining to overwrite brings the dialog back
    // with what was typed; Cancel there saves nothing.
    const std::string savedText = ::Test::readFile(System::toUtf8(path));
    // The curve now differs from the saved one, so an overwrite by mistake would change the file
    // and show in the comparison below.
    curve().applyControlValues(straight);
    QString reopenedName, reopenedLabel;
    bool asked = false;
    // The waits are nested in the order the windows appear: the name dialog, the overwrite
    // question, the name dialog again. They run inside the createPreset call below, so each next
    // one is set up before the current window closes.
    answerNameLabel(QString::fromStdWString(L"保存した曲線"), QStringLiteral("x"), [&](QWidget*) {
        ::Test::whenWindowOpens([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); },
                                [&](QWidget* box) {
                                    asked = true;
                                    // The first dialog is gone by now: the
                                    // next one is the dialog shown again.
                                    ::Test::whenModalOpens([&](QWidget* again) {
                                        auto [nameEdit, combo] = nameLabelFields(again);
                                        reopenedName = nameEdit ? nameEdit->text() : QString();
                                        reopenedLabel = combo ? combo->currentText() : QString();
                                        // Escape cancels the dialog shown again and ends
                                        // createPreset, which returns false.
                                        QTest::keyClick(again, Qt::Key_Escape);
                                    });
                                    auto* cancel = static_cast<QMessageBox*>(box)->button(QMessageBox::Cancel);
                                    // A failed ASSERT returns from this callback only; the test
                                    // itself goes on to its checks below.
                                    ASSERT_NE(cancel, nullptr);
                                    QTest::mouseClick(cancel, Qt::LeftButton);
                                });
    });
    EXPECT_FALSE(window().createPreset());
    EXPECT_TRUE(asked);
    EXPECT_EQ(reopenedName, QString::fromStdWString(L"保存した曲線"));
    EXPECT_EQ(reopenedLabel, QStringLiteral("x"));
    // The file is compared by content, since its mere existence would not show an overwrite.
    EXPECT_EQ(::Test::readFile(System::toUtf8(path)), savedText);

    // A name that would leave the preset folder, and a label that is no
    // submenu path, are refused in the dialog: nothing is saved.
    const size_t count = presets.size();
    struct Refused {
        const char* name;
        const wchar_t* label;
    };
    // The name climbs out of the folder with "..". The labels have an empty part: the first begins
    // with a separator, the second has two in a row.
    for (const Refused& c : {Refused{"../外", L""}, Refused{"ok", L"\\自作"}, Refused{"ok", L"自作\\\\曲線"}}) {
        bool refused = false;
        // No callback is needed here. The helper reports through the last argument that the dialog
        // itself turned the input down, which a plain false from createPreset would not tell from
        // a cancel.
        answerNameLabel(QString::fromUtf8(c.name), QString::fromStdWString(c.label), {}, &refused);
        EXPECT_FALSE(window().createPreset()) << c.name;
        EXPECT_TRUE(refused) << c.name;
    }
    // The switch does not belong to the fixture, so it is turned off by hand.
    Dialog::setShowBoxesWithoutScreen(false);
    EXPECT_EQ(presets.size(), count);
    // An empty path is the sign for a name that is not allowed, so a caller has to test for it
    // before writing.
    EXPECT_TRUE(Component::EffectTimeSettingComponent::presetPath(L"../外").empty());
}

TEST_F(TimeSetting, PointsAreRoundAndHandleEndsHollowOnADashedCrossWithTheSectionsMarked)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    // The cut at 25 gives X a third value, one for the start, the section and the end.
    Edit::EditCommand(service).createSection(object, 25);
    ASSERT_EQ(object->sectionStarts.size(), 1u);
    ASSERT_TRUE(targetXWithStraightCurve(object));
    window().displaySectionTime = 1;
    window().displaySectionPosition = 1;
    // The way to the middle point is a quarter of the whole way.
    ASSERT_EQ(input(object).x.values.size(), 3u);
    // The section's value is 100 on a way from 0 to 400, which puts its position mark low in the
    // plot, far from the middle point.
    for (const auto& [index, value] : {std::pair{0, 0.0}, std::pair{1, 100.0}, std::pair{2, 400.0}})
        input(object).x.setValueAt(value, index);
    // A middle point and the first point's handle end on whole pixels.
    const int w = curve().plotWidth, h = curve().plotHeight;
    // The probes need room: in a smaller plot the points, handles and lines would run into each
    // other.
    ASSERT_GE(w, 100);
    ASSERT_GE(h, 120);
    // The curve keeps high above the section's crossing at a quarter of the
    // time and of the way.
    const double mx = std::round(0.3 * w) / w, my = std::round(0.8 * h) / h;
    // Three points of four numbers. A handle of 20.0 / w by 20.0 / h ends exactly 20 pixels across
    // and 20 up from its point.
    curve().applyControlValues({0, 0, 20.0 / w, 20.0 / h, mx, my, 20.0 / w, 20.0 / h, 1, 1, 0.2, 0.1});
    ASSERT_EQ(curve().anchors.size(), 3u);
    // Nothing of the curve hovered.
    QTest::mouseMove(canvas(), centreOf(rowOf<Component::EffectItemNumberControl>(input(object).x)->label->visibleRect));
    window().procPaint();
    // The events are settled before the grab, so the picture shows the state after the last paint.
    const QImage image = (settle(), canvas()->grab().toImage());
    ::Test::saveScreenshot(image.copy(curve().visibleRect.x, curve().visibleRect.y, curve().visibleRect.width,
                                      curve().visibleRect.height),
                           "time-setting-curve");

    // Reads the colour from the control's own style, so the test does not depend on a theme. A
    // brush that is not a solid colour gives an unset QColor.
    auto colourOf = [&](Window::StyleBrush brush) {
        const auto* solid = dynamic_cast<const Platform::Draw2D::SolidColorBrush*>(&(*curve().styleBrushes)[brush]);
        return solid ? QColor::fromRgbF(solid->color().r, solid->color().g, solid->color().b) : QColor();
    };
    // The corner of the plot itself, inside the margin around it.
    const int ox = curve().controlRect.x + Curve::plotMargin, oy = curve().controlRect.y + Curve::plotMargin;
    const QPoint middle(ox + static_cast<int>(std::lround(mx * w)), oy + static_cast<int>(std::lround((1 - my) * h)));
    // The first point sits at the lower left corner, so its handle ends 20 to the right and 20
    // above the bottom.
    const QPoint firstEnd(ox + 20, oy + h - 20);
    // The section starts at frame 25 of 99, so in a plot 396 wide its line stands 100 pixels in.
    const int timeX = ox + static_cast<int>(std::lround(25.0 * w / 99));
    const int positionY = oy + static_cast<int>(std::lround((1 - 25.0 / 99) * h));
    const QColor grouping = colourOf(Window::StyleBrush::Grouping);
    // Sampled from the picture, 10 pixels above the crossing, so the line's colour need not be
    // known beforehand.
    const QColor guide = image.pixelColor(timeX, positionY - 10); // a pixel of the time line
    struct Probe {
        const char* what;
        QPoint at;
        QColor colour;
        // False where the colours have to differ: at 3 by 3 pixels off the centre a square point
        // would still show its colour, a round one does not.
        bool same;
    };
    const Probe probes[] = {
        {"the middle point", middle, colourOf(Window::StyleBrush::Anchor), true},
        {"the corner of the point's square", middle + QPoint(3, 3), colourOf(Window::StyleBrush::Anchor), false},
        {"the hole of the handle's end", firstEnd, grouping, true},
        {"the ring of the handle's end", firstEnd + QPoint(3, 0), colourOf(Window::StyleBrush::AnchorIn), true},
        {"the crossing of the section's lines", QPoint(timeX + 1, positionY + 1), guide, true},
    };
    // Up to 12 per channel counts as the same, since a drawn pixel can be blended with what lies
    // under it.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 12 && std::abs(a.green() - b.green()) <= 12
               && std::abs(a.blue() - b.blue()) <= 12;
    };
    // Makes sure the sample hit the line. If it were the plot's background, the probe at the
    // crossing would prove nothing.
    EXPECT_FALSE(near(guide, grouping));
    for (const Probe& p : probes)
        EXPECT_EQ(near(image.pixelColor(p.at), p.colour), p.same)
            << p.what << ": " << image.pixelColor(p.at).name().toStdString() << " against "
            << p.colour.name().toStdString();

    // The horizontal centre line is dashed: both the line and the plot show
    // along a stretch of it where nothing else is drawn.
    const int centreY = curve().controlRect.y + (h + 2 * Curve::plotMargin) / 2;
    int dashes = 0, gaps = 0;
    // Twelve pixels from three quarters of the width on, away from the section's lines. A solid
    // line would give 12 dashes and no gaps, a missing one the reverse; a dashed one gives at
    // least 4 of both.
    for (int x = ox + w * 3 / 4; x < ox + w * 3 / 4 + 12; ++x)
        (near(image.pixelColor(x, centreY), grouping) ? gaps : dashes)++;
    EXPECT_GE(dashes, 4);
    EXPECT_GE(gaps, 4);
}

} // namespace
