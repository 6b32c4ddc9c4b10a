#include "SettingWindowFixture.h"

#include "component/EffectItemNumberControl.h"
#include "component/EffectTimeSettingComponent.h"
#include "dialog/MessageBox.h"
#include "effect/EffectService.h"
#include "effect/MovementBase.h"
#include "effect/MovementParamsDefine.h"
#include "effect/MovementParamsManager.h"
#include "undo/UndoHistory.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace {

using namespace SettingTest;
using Curve = Component::EffectTimeSettingControl;

struct TimeSetting : SettingWindow {
    TimeSetting()
    {
        timeScope = std::make_unique<System::Singleton<Component::EffectTimeSettingComponent>>();
        panel().setArea(Window::AreaLeft);
        window().setArea(Window::AreaCenter);
        window().setVisible(true);
        system.service().updateLayout();
        QApplication::processEvents();
    }
    ~TimeSetting() override
    {
        timeScope.reset();
        QApplication::processEvents();
    }
    Component::EffectTimeSettingComponent& window() { return *Component::EffectTimeSettingComponent::instance(); }
    Curve& curve() { return *window().curve; }
    QPoint screenOf(const Curve::ControlAnchor& a)
    {
        const Curve& c = curve();
        return QPoint(c.controlRect.x + static_cast<int>(c.plotWidth * a.x) + Curve::plotMargin,
                      c.controlRect.y + static_cast<int>((1 - a.y) * c.plotHeight) + Curve::plotMargin);
    }
    std::unique_ptr<System::Singleton<Component::EffectTimeSettingComponent>> timeScope;
};

TEST_F(TimeSetting, ATimeControlledMovementIsEditedPointByPointWithUndo)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    EXPECT_EQ(curve().targetItem, nullptr);
    auto* number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_NE(number, nullptr);
    // Choosing a time-controlled movement makes the item the window's target.
    chooseFromPopup(QString::fromStdWString(L"直線移動(時間制御)"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(number->label->visibleRect));
    settle();
    ASSERT_EQ(curve().targetItem, &input(object).x);
    EXPECT_EQ(curve().anchors.size(), 2u);
    const std::string straight = saveText("straight.plp2");

    // A point added at the centre from the context menu.
    chooseFromPopup(QString::fromStdWString(L"制御点を追加"));
    QTest::mouseClick(canvas(), Qt::RightButton, {}, centreOf(curve().visibleRect));
    settle();
    ASSERT_EQ(curve().anchors.size(), 3u);
    EXPECT_EQ(input(object).x.curve.size(), 12u);
    const Curve::ControlAnchor added = curve().anchors[1];
    EXPECT_NEAR(added.x, 0.5, 0.02);
    EXPECT_NEAR(added.y, 0.5, 0.02);

    // Dragged up: one undo step; the first and last points stay at x 0 and 1.
    const QPoint at = screenOf(added);
    QTest::mouseMove(canvas(), at + QPoint(40, 40));
    QTest::mouseMove(canvas(), at);
    ASSERT_EQ(curve().hoverKind, Curve::KindMiddle);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, at);
    for (int dy = 5; dy <= 60; dy += 5)
        QTest::mouseMove(canvas(), at + QPoint(0, -dy));
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at + QPoint(0, -60));
    EXPECT_GT(curve().anchors[1].y, added.y + 0.05);
    EXPECT_EQ(input(object).x.curve[4 + 1], curve().anchors[1].y);
    EXPECT_EQ(curve().anchors.front().x, 0.0);
    EXPECT_EQ(curve().anchors.back().x, 1.0);
    window().procPaint();
    ::Test::saveScreenshot(canvas(), "time-setting-window");

    undo.undo();
    EXPECT_DOUBLE_EQ(curve().anchors[1].y, added.y); // the window follows the undo
    undo.undo();
    EXPECT_EQ(curve().anchors.size(), 2u);
    EXPECT_EQ(saveText("undone.plp2"), straight);
}

TEST_F(TimeSetting, StoredCurvesReadAndWriteInTheirShortForms)
{
    struct Case {
        std::vector<double> stored;
        size_t points;
        std::vector<double> written;
    };
    const Case cases[] = {
        {{}, 2, {}},
        {{0.1, 0.2, 0.3, 0.4, 0.5}, 2, {}},              // not a multiple of 4: the straight line
        {{0.5, 0.0, 0.5, 0.0}, 2, {0.5, 0.0, 0.5, 0.0}}, // one segment
        {{0.3, 0.3, 0.7, 0.7}, 2, {}},                  // equal handle extents: straight again
        {{0, 0, 0.2, 0, 0.5, 0.8, 0.1, 0, 1, 1, 0.2, 0}, 3, {0, 0, 0.2, 0, 0.5, 0.8, 0.1, 0, 1, 1, 0.2, 0}},
    };
    for (const Case& c : cases) {
        curve().setControlAnchors(c.stored);
        EXPECT_EQ(curve().anchors.size(), c.points) << c.stored.size();
        EXPECT_EQ(curve().getControlValues(), c.written) << c.stored.size();
    }
}

// Fills the name and label dialog and presses OK; `then` runs before the
// press (to meet a box the press brings up).
void answerNameLabel(const QString& name, const QString& label, std::function<void(QWidget*)> then = {})
{
    ::Test::whenModalOpens([name, label, then](QWidget* dialog) {
        auto* combo = dialog->findChild<QComboBox*>();
        QLineEdit* nameEdit = nullptr;
        for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
            if (!combo || edit != combo->lineEdit())
                nameEdit = nameEdit ? nameEdit : edit;
        if (!nameEdit || !combo) {
            ADD_FAILURE() << "no name or label field";
            dialog->close();
            return;
        }
        nameEdit->setText(name);
        combo->setEditText(label);
        if (then)
            then(dialog);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == "OK") {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "no OK button";
        dialog->close();
    });
}

// Disabled: waits forever for a window in the offscreen run; to be fixed.
TEST_F(TimeSetting, DISABLED_PresetsShapeTheCurveAndTheCurveBecomesAPreset)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);
    auto* number = rowOf<Component::EffectItemNumberControl>(input(object).x);
    ASSERT_NE(number, nullptr);
    chooseFromPopup(QString::fromStdWString(L"直線移動(時間制御)"));
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(number->label->visibleRect));
    settle();
    ASSERT_EQ(curve().targetItem, &input(object).x);
    const std::vector<double> straight = curve().getControlValues();

    // A preset of a bent curve, as a user file.
    curve().addPoint(0.5, 0.8);
    const std::vector<double> bent = curve().getControlValues();
    curve().applyControlValues(straight);
    Effect::MovementParamsManager& presets = Effect::EffectService::getInstance()->movementParamsManager;
    Effect::MovementParamsDefine::saveMovementParamsFile(L"%Default%/山なり.params", bent);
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
    ASSERT_EQ(applied.size(), bent.size());
    for (size_t i = 0; i < bent.size(); ++i)
        EXPECT_NEAR(applied[i], bent[i], 1e-6) << i;
    undo.undo();
    EXPECT_EQ(curve().anchors.size(), 2u);

    // The curve saved under a name and a nested label.
    Dialog::setShowBoxesWithoutScreen(true);
    curve().applyControlValues(bent);
    answerNameLabel(QString::fromStdWString(L"保存した曲線"), QString::fromStdWString(L"自作\\曲線"));
    EXPECT_TRUE(window().createPreset());
    const std::wstring path = Component::EffectTimeSettingComponent::presetPath(L"保存した曲線");
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(System::toUtf8(path))));
    const Effect::MovementParamsDefine* saved = presets.find(L"保存した曲線");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->label, L"自作\\曲線");
    EXPECT_EQ(saved->values.size(), bent.size());

    // A name that would leave the preset folder saves nothing and labels
    // nothing.
    const size_t count = presets.size();
    bool refused = false;
    answerNameLabel(QStringLiteral("../外"), QStringLiteral("x"), [&](QWidget* dialog) {
        ::Test::whenWindowOpens(
            [dialog]() -> QWidget* {
                QWidget* modal = QApplication::activeModalWidget();
                return modal != dialog ? modal : nullptr;
            },
            [&](QWidget* box) {
                refused = true;
                box->close();
            });
    });
    EXPECT_FALSE(window().createPreset());
    Dialog::setShowBoxesWithoutScreen(false);
    EXPECT_TRUE(refused);
    EXPECT_EQ(presets.size(), count);
    EXPECT_TRUE(Component::EffectTimeSettingComponent::presetPath(L"../外").empty());
}

} // namespace
