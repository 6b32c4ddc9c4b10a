#include "TimelineFixture.h"

#include "component/EffectItemControls.h"
#include "component/ObjectListComponent.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "effect/builtin/GroupControl.h"
#include "effect/builtin/TextInput.h"
#include "media/ImageService.h"
#include "support/Screenshots.h"

// The object settings window beside the timeline over the built-in effects:
// what is typed into the rows, and undone, shows in both at once.
namespace {

using namespace TimelineTest;

constexpr wchar_t groupControl[] = L"グループ制御";
constexpr wchar_t textInput[] = L"テキスト";

QPoint centreOf(const Window::Rect& r)
{
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

struct SettingsBesideTimeline : TimelineFixture {
    SettingsBesideTimeline()
    {
        settings().setArea(Window::AreaLeft);
        settings().setVisible(true);
        windows->service().updateLayout();
        QApplication::processEvents();
    }
    ~SettingsBesideTimeline() override
    {
        settingScope.reset();
        QApplication::processEvents();
    }

    Component::SettingComponent& settings() { return *Component::SettingComponent::instance(); }
    template <typename T>
    T* rowOf(const Effect::EffectItem& item)
    {
        for (auto& block : settings().blocks)
            if (auto* control = block->findItemControl(&item))
                return dynamic_cast<T*>(control);
        return nullptr;
    }
    // Types into a slider's editor after a press on its bar, as a user does.
    void typeInto(Control::SliderInputControl& slider, const char* typed)
    {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(slider.bar.visibleRect));
        QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(canvas(), typed);
        QTest::keyClick(canvas(), Qt::Key_Return);
    }
    // The layers below `layer` down to which a control's band is drawn.
    std::vector<int> bandedLayers(int below)
    {
        std::vector<int> layers;
        for (int layer = below + 1; layer < below + 8; ++layer) {
            bool banded = false;
            scene().forEachControlRange(layer, 0, 1000, [&](int, int, bool) { banded = true; });
            if (banded)
                layers.push_back(layer);
        }
        return layers;
    }
    // What a slider paints.
    static std::wstring shown(const Control::SliderInputControl& slider)
    {
        return slider.value == 0 && slider.emptyZero ? slider.zeroText : slider.valueText;
    }

    System::Singleton<Media::ImageService> images;
    std::unique_ptr<System::Singleton<Component::SettingComponent>> settingScope =
        std::make_unique<System::Singleton<Component::SettingComponent>>();
};

TEST_F(SettingsBesideTimeline, TheNumberRowsKeepTheirValuesAndTheBandFollowsWhenTheLayerRangeIsTyped)
{
    const Edit::ObjectPtr group = addObject(0, 0, 99, groupControl);
    for (int layer = 1; layer <= 4; ++layer)
        addObject(layer, 0, 99);
    service.setFocusObject(group);
    QApplication::processEvents();
    auto& effect = dynamic_cast<Effect::GroupControl&>(*group->effects.at(0));
    auto* zoomRow = rowOf<Component::EffectItemNumberControl>(effect.zoom);
    auto* rangeRow = rowOf<Component::EffectItemIntegerControl>(effect.layerRange);
    ASSERT_NE(zoomRow, nullptr);
    ASSERT_NE(rangeRow, nullptr);
    ASSERT_GT(zoomRow->startSlider->bar.visibleRect.height, 0);
    ASSERT_GT(rangeRow->slider->bar.visibleRect.height, 0);
    // No limit: the band reaches every layer below.
    EXPECT_EQ(bandedLayers(0).size(), 7u);

    typeInto(*zoomRow->startSlider, "200");
    typeInto(*zoomRow->startSlider, "150");
    ASSERT_DOUBLE_EQ(effect.zoom.getPointValue(0), 150.0);
    EXPECT_EQ(shown(*zoomRow->startSlider), L"150.000");

    typeInto(*rangeRow->slider, "2");
    ASSERT_EQ(effect.layerRange.value, 2);
    zoomRow = rowOf<Component::EffectItemNumberControl>(effect.zoom);
    ASSERT_NE(zoomRow, nullptr);
    EXPECT_EQ(shown(*zoomRow->startSlider), L"150.000");
    EXPECT_DOUBLE_EQ(effect.zoom.getPointValue(0), 150.0);
    // The band now ends two layers down, without reopening the project.
    EXPECT_EQ(bandedLayers(0), (std::vector<int>{1, 2}));
    panel().procPaint();
    ::Test::saveScreenshot(canvas(), "group-range-band");

    // Undo puts the range and the band back together.
    undo.undo();
    QApplication::processEvents();
    EXPECT_EQ(effect.layerRange.value, 0);
    EXPECT_EQ(bandedLayers(0).size(), 7u);
    zoomRow = rowOf<Component::EffectItemNumberControl>(effect.zoom);
    ASSERT_NE(zoomRow, nullptr);
    EXPECT_EQ(shown(*zoomRow->startSlider), L"150.000");
}

TEST_F(SettingsBesideTimeline, AnUndoneTextEditShowsInTheTimelineAndTheObjectList)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, textInput);
    service.setFocusObject(object);
    QApplication::processEvents();
    auto& effect = dynamic_cast<Effect::TextInput&>(*object->effects.at(0));
    auto* row = rowOf<Component::EffectItemTextControl>(effect.text);
    ASSERT_NE(row, nullptr);
    // The timeline's hover tip carries the label it draws on the object.
    const auto timelineLabel = [&] {
        Window::ToolTips::hide();
        // The pointer comes over the object from beside it: a move to the
        // point the pointer already has is no move.
        QTest::mouseMove(canvas(), at(0, 10) + QPoint(0, 1));
        QTest::mouseMove(canvas(), at(0, 10));
        area().procHover();
        return Window::ToolTips::text();
    };
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    QTest::keyClicks(canvas(), "Hello");
    ASSERT_EQ(effect.text.text, L"Hello");
    EXPECT_NE(timelineLabel().find(L" : Hello\n"), std::wstring::npos) << System::toUtf8(timelineLabel());
    EXPECT_EQ(Component::ObjectButtonControl::textOf(*object), L"Hello");

    // The row's undo key, then the project's undo.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->editor->visibleRect));
    QTest::keyClick(canvas(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(effect.text.text, L"Hell");
    EXPECT_NE(timelineLabel().find(L" : Hell\n"), std::wstring::npos) << System::toUtf8(timelineLabel());
    EXPECT_EQ(Component::ObjectButtonControl::textOf(*object), L"Hell");
    undo.undo();
    QApplication::processEvents();
    ASSERT_EQ(effect.text.text, L"Hel");
    EXPECT_NE(timelineLabel().find(L" : Hel\n"), std::wstring::npos) << System::toUtf8(timelineLabel());
    EXPECT_EQ(Component::ObjectButtonControl::textOf(*object), L"Hel");
    Window::ToolTips::hide();
}

} // namespace
