/*
 * Checks how the timeline connects to the rest of the program: the layer menu opening the settings
 * panel, screen points turned into layer and frame, and plugin edit sections asking the same
 * question through a link. Each test builds a small scene with the fixture, takes window points
 * from its helpers, and maps them to screen points where the called code expects those. The hook
 * for the settings panel and the link for the plugin service are static, so the tests bind them
 * and set them back to null themselves.
 */
#include "TimelineFixture.h"

#include "component/EditTimelinePoint.h"
#include "component/LayerSettingComponent.h"
#include "media/ImageService.h"
#include "plugin/CommonPluginService.h"

#include <QCursor>

#include <optional>

namespace {

using TimelineLinks = TimelineTest::TimelineFixture;
using TimelineTest::chooseMenuPath;

TEST_F(TimelineLinks, LayerMenuShowsTheLayerSettingsThenReloadsThemForTheClickedLayer)
{
    for (int layer = 0; layer < 5; ++layer)
        addObject(layer, 0, 9);
    // The panel's bitmaps come from the image service.
    System::Singleton<Media::ImageService> images;
    System::Singleton<Component::LayerSettingComponent> layerSettings;
    Component::LayerSettingComponent& settings = *Component::LayerSettingComponent::instance();
    // Bound as start-up binds it.
    Component::EditComponent::showLayerSettings = [] { Component::LayerSettingComponent::showForCurrentLayer(); };
    // The call is a toggle, so it is made only when the panel is showing; otherwise it would open
    // the panel and spoil the hidden start the test needs.
    if (!settings.isHidden())
        settings.toggleVisible();
    ASSERT_TRUE(settings.isHidden());

    // The choice is queued before the click because it acts on the popup that opens next.
    chooseMenuPath({L"レイヤーを設定"});
    QTest::mouseClick(canvas(), Qt::RightButton, {}, headerAt(3));
    EXPECT_FALSE(settings.isHidden());
    ASSERT_TRUE(settings.target());
    EXPECT_EQ(settings.target()->index, 3);
    // The title counts layers from one while the index counts from zero, so index 3 reads Layer4.
    EXPECT_EQ(settings.titleBar->label->text, L"Layer4");

    // Shown already: the panel follows the layer the menu was opened on.
    chooseMenuPath({L"レイヤーを設定"});
    QTest::mouseClick(canvas(), Qt::RightButton, {}, headerAt(1));
    EXPECT_FALSE(settings.isHidden());
    ASSERT_TRUE(settings.target());
    EXPECT_EQ(settings.target()->index, 1);
    EXPECT_EQ(settings.titleBar->label->text, L"Layer2");
    Component::EditComponent::showLayerSettings = nullptr;
}

TEST_F(TimelineLinks, ScreenPointsReadAsLayerAndFrameOnlyInsideTheObjectArea)
{
    Component::EditTimelinePoint link;
    struct Case {
        int firstLayer, firstFrame;
        QPoint window;
        bool inside;
        int layer, frame;
    };
    // A long object far down gives the view room to scroll.
    addObject(40, 0, 600);
    panel().setScrollPosition(0, 0);
    // These points are taken at scroll 0, 0 and stay fixed in the window. Scrolled by 2 layers and
    // 20 frames, the point of layer 3, frame 10 therefore reads as layer 5, frame 30.
    const QPoint layer3frame10 = at(3, 10);
    const QPoint overHeader = headerAt(2);
    const QPoint aboveArea(at(0, 4).x(), area().visibleRect.y - 3);
    const std::vector<Case> cases = {
        {0, 0, layer3frame10, true, 3, 10},
        {2, 20, layer3frame10, true, 5, 30},
        {0, 0, overHeader, false, 2, 0},
        {0, 0, aboveArea, false, 0, 4},
    };
    for (const Case& c : cases) {
        panel().setScrollPosition(c.firstLayer, c.firstFrame);
        const QPoint screen = canvas()->mapToGlobal(c.window);
        // Starting from -1 shows that both values are written even when the answer is false, as
        // with the header point, which still gives layer 2 and frame 0.
        int32_t layer = -1, frame = -1;
        EXPECT_EQ(link.screenPointToLayerFrame(screen.x(), screen.y(), layer, frame), c.inside) << c.window.x();
        EXPECT_EQ(layer, c.layer) << c.window.x();
        EXPECT_EQ(frame, c.frame) << c.window.x();
    }
}

struct SectionAnswers {
    QPoint screen;
    bool pointInside = false;
    int32_t pointLayer = -1, pointFrame = -1;
    bool mouseInside = false;
    int32_t mouseLayer = -1, mouseFrame = -1;
};

void askTheTimeline(void* param, EDIT_SECTION* edit)
{
    // The section call passes its parameter through untyped, so it must point to a SectionAnswers.
    auto& answers = *static_cast<SectionAnswers*>(param);
    answers.pointInside = edit->screen_point_to_layer_frame(answers.screen.x(), answers.screen.y(),
                                                            &answers.pointLayer, &answers.pointFrame);
    answers.mouseInside = edit->get_mouse_position_layer_frame(&answers.mouseLayer, &answers.mouseFrame);
}

TEST_F(TimelineLinks, PluginSectionsAskTheTimelineThroughTheBoundLink)
{
    addObject(2, 0, 9);
    panel().setScrollPosition(0, 0);
    System::Singleton<Plugin::CommonPluginService> general;
    SectionAnswers unbound;
    unbound.screen = canvas()->mapToGlobal(at(2, 6));
    // The pointer stays here for both calls, on another layer and frame than the asked point, so
    // the two answers cannot be mistaken for each other.
    QCursor::setPos(canvas()->mapToGlobal(at(1, 12)));
    general.instance()->callEditSectionParam(&unbound, &askTheTimeline);
    // Without a timeline nothing lies over it and nothing is written.
    EXPECT_FALSE(unbound.pointInside);
    EXPECT_FALSE(unbound.mouseInside);
    EXPECT_EQ(unbound.pointLayer, -1);

    Component::EditTimelinePoint link;
    Plugin::CommonPluginService::setTimelinePointLink(&link);
    SectionAnswers bound;
    bound.screen = unbound.screen;
    general.instance()->callEditSectionParam(&bound, &askTheTimeline);
    // Unbound before the local link goes out of scope, as the service holds only its address.
    Plugin::CommonPluginService::setTimelinePointLink(nullptr);
    EXPECT_TRUE(bound.pointInside);
    EXPECT_EQ(bound.pointLayer, 2);
    EXPECT_EQ(bound.pointFrame, 6);
    EXPECT_TRUE(bound.mouseInside);
    EXPECT_EQ(bound.mouseLayer, 1);
    EXPECT_EQ(bound.mouseFrame, 12);
}

} // namespace
