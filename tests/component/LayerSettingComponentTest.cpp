/*
 * Drives the layer settings panel with mouse events and with edits made through the edit service,
 * then compares the layer's fields, the panel's controls and the saved project text. The fixture
 * fills the scene's layers, makes layer 2 current and only then creates the panel, so its tests
 * start with layer 2 as the target. The width test builds its own services and panel instead,
 * docks the panel at a series of widths and measures every row's label and slider.
 */
#include "component/PanelFixture.h"

#include "component/LayerSettingComponent.h"
#include "component/StyleMetric.h"
#include "edit/Layer.h"
#include "resource/TextLayout.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Component::LayerSettingComponent;

struct LayerSettingFixture : testing::Test {
    LayerSettingFixture()
    {
        // Objects on layers 0 to 3 give the scene those slots.
        for (int layer = 0; layer < 4; ++layer)
            services.addObject(layer, 0, 29);
        // Set before the panel is created: a later change of the current layer leaves the target
        // where it is while clickLayerChangeTarget is 0.
        services.edit().setCurrentLayer(2);
        panelScope.emplace();
        services.show(panel());
    }
    // Ends the panel before any member is destroyed, so it never outlives the services it is shown
    // in.
    ~LayerSettingFixture() override { panelScope.reset(); }

    LayerSettingComponent& panel() { return *LayerSettingComponent::instance(); }
    // Looks the record up anew at each call, because an edit can put another one in the slot;
    // don't hold the reference across resetLayer. An index without a slot throws instead of
    // reading past the end.
    Edit::Layer& layer(int index) { return *services.scene().layers.at(index)->layer; }

    // Drags the slider's bar sideways by dx pixels in steps.
    void dragSlider(LayerSettingComponent::Row row, int dx)
    {
        const QPoint from = services.centre(panel().slider(row).bar.visibleRect);
        QTest::mousePress(services.canvas(), Qt::LeftButton, {}, from);
        // Multiplying before dividing makes the last move land exactly on dx: 60 gives 15, 30, 45
        // and 60. The value thus changes several times within one press, which the undo test
        // needs.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(services.canvas(), from + QPoint(dx * step / 4, 0));
        QTest::mouseRelease(services.canvas(), Qt::LeftButton, {}, from + QPoint(dx, 0));
    }

    ::Test::PanelServices services;
    // Optional so that the constructor can create the panel after the scene is ready, rather than
    // during member initialisation.
    std::optional<System::Singleton<LayerSettingComponent>> panelScope;
};

TEST_F(LayerSettingFixture, ShowingThePanelTargetsTheCurrentLayer)
{
    ASSERT_TRUE(panel().target());
    // Indices count from zero and titles from one, so index 2 reads Layer3.
    EXPECT_EQ(panel().target()->index, 2);
    EXPECT_EQ(panel().titleBar->label->text, L"Layer3");
    EXPECT_EQ(panel().slider(LayerSettingComponent::RowVolume).getValue(), 100.0);
    ::Test::saveScreenshot(services.canvas()->grab().toImage().copy(panel().clientRect.x, panel().clientRect.y,
                                                                   panel().clientRect.width,
                                                                   panel().clientRect.height),
                           "layer-settings");
}

TEST_F(LayerSettingFixture, ASliderDragIsOneUndoStepThatGivesBackTheSavedProject)
{
    // Comparing the whole saved text means undo has to restore everything that is saved, not just
    // x.
    const std::string before = services.saveText("before.plp2");
    dragSlider(LayerSettingComponent::RowX, 60);
    // Kept as a number, not a reference, since undo and redo change the layer before it is
    // compared again.
    const int moved = layer(2).x;
    EXPECT_GT(moved, 0);
    // Whole numbers: the slider's value rounded.
    EXPECT_EQ(moved, static_cast<int>(panel().slider(LayerSettingComponent::RowX).getValue()));
    EXPECT_EQ(layer(1).x, 0);
    const std::string after = services.saveText("after.plp2");
    // Without this difference, the comparison after undo would pass even if the drag had never
    // reached the project.
    EXPECT_NE(after, before);

    ASSERT_TRUE(services.undo().canUndo());
    services.undo().undo();
    EXPECT_EQ(services.saveText("undone.plp2"), before);
    // The panel follows the undo at once.
    EXPECT_EQ(panel().slider(LayerSettingComponent::RowX).getValue(), 0.0);
    // One drag, one step.
    EXPECT_FALSE(services.undo().canUndo());

    services.undo().redo();
    EXPECT_EQ(services.saveText("redone.plp2"), after);
    EXPECT_EQ(panel().slider(LayerSettingComponent::RowX).getValue(), moved);
}

TEST_F(LayerSettingFixture, TheLockToggleLocksTheLayerWithUndo)
{
    const std::string before = services.saveText("before.plp2");
    services.click(panel().lockButton->visibleRect);
    EXPECT_TRUE(layer(2).lock);
    EXPECT_TRUE(panel().lockButton->checked);
    services.undo().undo();
    EXPECT_FALSE(layer(2).lock);
    EXPECT_FALSE(panel().lockButton->checked);
    EXPECT_EQ(services.saveText("undone.plp2"), before);
}

TEST_F(LayerSettingFixture, TheTargetFollowsLayerClicksOnlyWhenAsked)
{
    // The option is still off, so the current layer moves to 0 while the target stays at 2.
    services.edit().setCurrentLayer(0);
    EXPECT_EQ(panel().target()->index, 2);

    panel().clickLayerChangeTarget = 1;
    services.edit().setCurrentLayer(3);
    EXPECT_EQ(panel().target()->index, 3);

    // Edits made elsewhere show at once, without retargeting.
    panel().clickLayerChangeTarget = 0;
    // Current layer 1 differs from target 3, so a refresh that wrongly retargeted would show in
    // the index below.
    services.edit().setCurrentLayer(1);
    {
        // The block closes the update section before the checks, which rely on the panel having
        // refreshed by then.
        Edit::UpdateSection edit(&services.edit());
        edit.notifyObjectList = true;
        layer(3).balance = -40.0f;
    }
    EXPECT_EQ(panel().target()->index, 3);
    EXPECT_EQ(panel().slider(LayerSettingComponent::RowBalance).getValue(), -40.0);
}

TEST_F(LayerSettingFixture, AReplacedLayerRecordIsDroppedForTheCurrentLayer)
{
    // Moves the current layer away from the target, so that falling back to layer 1 can be told
    // from staying on slot 2.
    services.edit().setCurrentLayer(1);
    {
        Edit::UpdateSection edit(&services.edit());
        edit.notifyObjectList = true;
        services.scene().layers[2]->resetLayer();
    }
    // The old record left its slot: the panel takes the current layer.
    EXPECT_EQ(panel().target()->index, 1);
    // Compares the pointers themselves: another record that merely carries index 1 would not pass.
    EXPECT_EQ(panel().target(), services.scene().layers[1]->layer);
}

TEST_F(LayerSettingFixture, TheOptionMenuTogglesFollowingLayerClicks)
{
    QMenu menu;
    panel().buildContextMenu(menu);
    QAction* option = ::Test::findAction(menu, L"レイヤー選択時に設定対象レイヤーを変更");
    ASSERT_NE(option, nullptr);
    EXPECT_FALSE(option->isChecked());
    option->trigger();
    EXPECT_EQ(panel().clickLayerChangeTarget, 1);
}

} // namespace

namespace {

// The panel at the widths the main window gives it at 1280 x 720: alone in
// its part of the bottom row, and sharing it with one, two or three other
// settings panels. Every row shows its number whole beside
// a label that is still there.
TEST(LayerSettingWidths, TheLabelsGiveWaySoThatEveryValueShowsWhole)
{
    ::Test::PanelServices services(1280, 720);
    services.addObject(0, 0, 29);
    // The rest of the main window, left of the panel.
    services.system.addPanel(L"左のパネル", {0.0f, 0.0f, 0.3f, 1.0f, Window::AreaCenter, true});
    // Declared after the services, so the panel is destroyed before them.
    System::Singleton<LayerSettingComponent> scope;
    LayerSettingComponent& panel = *LayerSettingComponent::instance();
    services.show(panel);
    panel.setArea(Window::AreaRight);
    const int headerWidth = Component::styleMetric("SettingItemHeaderWidth");
    struct Case {
        int width;
        bool fullLabels;
    };
    for (const Case& c : {Case{384, true}, Case{192, false}, Case{170, false}, Case{128, false},
                         Case{95, false}}) {
        SCOPED_TRACE(c.width);
        const float whole = static_cast<float>(services.canvas()->width());
        // The left edge is a fraction of the canvas width. On a canvas 1280 wide, going from 512
        // to 384 pixels gives -128 / 1280 = -0.1, so the edge moves right by 0.1. The loop repeats
        // until the laid-out width is within 2 pixels, and the limit of eight leaves a layout that
        // never gets there to the assertion below.
        for (int step = 0; step < 8 && std::abs(panel.clientRect.width - c.width) > 2; ++step) {
            panel.edges[0] -= static_cast<float>(c.width - panel.clientRect.width) / whole;
            services.system.service().updateLayout();
            QApplication::processEvents();
        }
        ASSERT_NEAR(panel.clientRect.width, c.width, 2);
        panel.procPaint();
        ::Test::saveScreenshot(services.canvas()->grab().toImage().copy(panel.clientRect.x, panel.clientRect.y,
                                                                       panel.clientRect.width,
                                                                       panel.clientRect.height),
                               "layer-settings-" + std::to_string(c.width));
        for (int row = 0; row < LayerSettingComponent::RowCount; ++row) {
            SCOPED_TRACE(row);
            Control::SliderInputControl& slider = panel.slider(static_cast<LayerSettingComponent::Row>(row));
            const Control::TextControl& label = *panel.labels[size_t(row)];
            EXPECT_GT(label.visibleRect.width, 0);
            // Works both ways: at 384 the label must have exactly the header width, and at the
            // smaller widths it must not.
            EXPECT_EQ(label.controlRect.width == headerWidth, c.fullLabels);
            // The slider ends inside the panel and its bar holds its text.
            EXPECT_EQ(slider.visibleRect.width, slider.controlRect.width);
            EXPECT_LE(slider.controlRect.x + slider.controlRect.width, panel.clientRect.x + panel.clientRect.width);
            EXPECT_GE(slider.bar.controlRect.width,
                      Resource::TextLayout::getSize(slider.textFormat, slider.valueText));
            // The label may touch the slider but not run under it.
            EXPECT_GE(slider.controlRect.x, label.controlRect.x + label.controlRect.width);
        }
    }
}

} // namespace
