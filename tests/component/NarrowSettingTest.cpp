// The object settings window docked narrow: the rows' labels give way
// first, so that numbers, the colour's field and swatch, and the blocks'
// names stay readable; at the full width nothing moves.
#include "SettingWindowFixture.h"

#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectSettingHeader.h"
#include "component/StyleMetric.h"
#include "control/ButtonInputControl.h"
#include "control/TextControl.h"
#include "resource/TextLayout.h"

namespace {

using namespace SettingTest;

constexpr wchar_t zoomInput[] = L"テスト拡大素材";

class ZoomInput : public Effect::EffectBase {
public:
    ZoomInput() : EffectBase(zoomInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<ZoomInput>(); }
    Effect::EffectItemNumber zoom{items, L"拡大率", 100.0, 0.0, 5000.0, 0.01};
    Effect::EffectItemColor color{items, L"色", 0xffffff};
};

struct NarrowSetting : SettingWindow {
    NarrowSetting() { registry.service.registerEffect<ZoomInput>(); }
    static void SetUpTestSuite()
    {
        SettingWindow::SetUpTestSuite();
        // The rest of the main window, left of the settings window.
        shared->addPanel(L"左のパネル", {0.0f, 0.0f, 0.5f, 1.0f, Window::AreaCenter, true});
    }
    // Docks the settings window at the right edge, about `pixels` wide, as
    // a user drags its left border.
    void dockAtWidth(int pixels)
    {
        panel().setArea(Window::AreaRight);
        const float whole = static_cast<float>(canvas()->width());
        for (int step = 0; step < 8 && std::abs(panel().clientRect.width - pixels) > 2; ++step) {
            panel().edges[0] -= static_cast<float>(pixels - panel().clientRect.width) / whole;
            system.service().updateLayout();
            settle();
        }
    }
    ZoomInput& zoomOf(const Edit::ObjectPtr& object) { return static_cast<ZoomInput&>(*object->effects.at(0)); }
};

int textWidth(const std::shared_ptr<Platform::Text::TextFormat>& format, const std::wstring& text)
{
    return Resource::TextLayout::getSize(format, text);
}

// The part of the widget the row lets show.
void expectWhole(const Window::WindowControl& widget, const char* what)
{
    EXPECT_EQ(widget.visibleRect.width, widget.controlRect.width) << what;
    EXPECT_EQ(widget.visibleRect.x, widget.controlRect.x) << what;
    EXPECT_GT(widget.controlRect.width, 0) << what;
}

TEST_F(NarrowSetting, ANarrowWindowNarrowsTheLabelsSoThatValuesSwatchAndBlockNamesShowWhole)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, zoomInput);
    focus(object);
    const int headerWidth = Component::styleMetric("SettingItemHeaderWidth");
    struct Case {
        int width;
        bool fullHeader;
    };
    for (const Case& c : {Case{500, true}, Case{240, true}, Case{200, false}}) {
        SCOPED_TRACE(c.width);
        dockAtWidth(c.width);
        ASSERT_NEAR(panel().clientRect.width, c.width, 2);
        ::Test::saveScreenshot(canvas()->grab().toImage().copy(panel().clientRect.x, panel().clientRect.y,
                                                                panel().clientRect.width, 300),
                               "setting-narrow-" + std::to_string(c.width));

        auto* number = rowOf<Component::EffectItemNumberControl>(zoomOf(object).zoom);
        ASSERT_NE(number, nullptr);
        Control::SliderInputControl& slider = *number->startSlider;
        EXPECT_EQ(slider.valueText, L"100.00");
        expectWhole(slider.bar, "the zoom's bar");
        EXPECT_GE(slider.bar.controlRect.width, textWidth(slider.textFormat, slider.valueText));
        expectWhole(*number->label, "the zoom's label");
        EXPECT_EQ(number->label->controlRect.width == headerWidth, c.fullHeader);

        auto* color = rowOf<Component::EffectItemColorControl>(zoomOf(object).color);
        ASSERT_NE(color, nullptr);
        expectWhole(*color->label, "the colour's label");
        expectWhole(*color->field, "the hex field");
        expectWhole(*color->eyedropper, "the eyedropper");
        expectWhole(*color->swatch, "the swatch");
        EXPECT_GE(color->field->controlRect.width, textWidth(slider.textFormat, L"ffffff"));

        // The block's name keeps more than its ellipsis, left of buttons
        // that all show.
        Component::EffectSettingHeader& header = *panel().blocks.front()->header;
        EXPECT_GE(header.title->controlRect.width, textWidth(slider.textFormat, L"テスト…"));
        for (Window::WindowControl* button : std::initializer_list<Window::WindowControl*>{
                 header.enableButton.get(), header.lockButton.get(), header.switchButton.get(),
                 header.presetButton.get(), header.clippingButton.get(), header.cameraButton.get()}) {
            if (!button)
                continue;
            expectWhole(*button, "a header button");
            EXPECT_GE(button->controlRect.x, header.title->controlRect.x + header.title->controlRect.width);
        }
    }
}

// At the settings window's default widths the colour row shows its
// "r,g,b" text beside the swatch, and the eyedropper's prompt while it waits
// for the click; the click on the row ends the pick and brings the parts
// back.
TEST_F(NarrowSetting, TheColourRowShowsItsValueAndThePickPromptAtTheDefaultWidths)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, zoomInput);
    focus(object);
    const std::wstring prompt = L"マウスクリックで色を取得";
    for (const int width : {256, 320}) {
        SCOPED_TRACE(width);
        dockAtWidth(width);
        ASSERT_NEAR(panel().clientRect.width, width, 2);
        auto* color = rowOf<Component::EffectItemColorControl>(zoomOf(object).color);
        ASSERT_NE(color, nullptr);
        Control::TextControl& value = *color->value;
        EXPECT_EQ(value.text, L"255,255,255");
        expectWhole(value, "the value text");
        EXPECT_GE(value.controlRect.width, textWidth(value.textFormat, value.text));
        for (Window::WindowControl* part : std::initializer_list<Window::WindowControl*>{
                 color->label, color->field, color->eyedropper, color->swatch})
            expectWhole(*part, "a part of the row");
        ::Test::saveScreenshot(canvas()->grab().toImage().copy(panel().clientRect.x, panel().clientRect.y,
                                                                panel().clientRect.width, 200),
                               "colour-row-" + std::to_string(width));

        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(color->eyedropper->visibleRect));
        settle();
        ASSERT_TRUE(color->picking);
        EXPECT_EQ(value.text, prompt);
        expectWhole(value, "the prompt");
        EXPECT_GE(value.controlRect.width, textWidth(value.textFormat, prompt));
        EXPECT_LE(value.controlRect.x + value.controlRect.width, color->controlRect.x + color->controlRect.width);
        ::Test::saveScreenshot(canvas()->grab().toImage().copy(panel().clientRect.x, panel().clientRect.y,
                                                                panel().clientRect.width, 200),
                               "colour-row-picking-" + std::to_string(width));
        // A click on the row itself ends the pick without a colour.
        QTest::mouseMove(canvas(), centreOf(value.visibleRect));
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(value.visibleRect));
        settle();
        EXPECT_FALSE(color->picking);
        EXPECT_EQ(value.text, L"255,255,255");
        expectWhole(*color->field, "the hex field after the pick");
        expectWhole(value, "the value text after the pick");
    }
}

} // namespace
