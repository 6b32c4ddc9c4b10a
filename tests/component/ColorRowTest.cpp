// The colour row of the object settings window, driven on the real window:
// the hex field, the value text beside the swatch and the eyedropper.
#include "SettingWindowFixture.h"

#include "component/EffectItemControls.h"
#include "control/ButtonInputControl.h"

#include <QImage>

namespace {

using namespace SettingTest;

constexpr wchar_t colorInput[] = L"テスト色素材";

// An input with a colour that is always set and one that may be unset.
class ColorInput : public Effect::EffectBase {
public:
    ColorInput() : EffectBase(colorInput, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<ColorInput>(); }
    Effect::EffectItemColor plain{items, L"色", 0xffffff};
    Effect::EffectItemColor optional{items, L"縁色", 0x336699, Effect::EffectItem::KindColorUnset};
};

struct ColorRow : SettingWindow {
    ColorRow() { registry.service.registerEffect<ColorInput>(); }
    ColorInput& colors(const Edit::ObjectPtr& object) { return static_cast<ColorInput&>(*object->effects.at(0)); }
    // What the canvas shows in a rectangle, after the panel painted.
    QImage pictureOf(const Window::Rect& r)
    {
        settle();
        return canvas()->grab().toImage().copy(r.x, r.y, r.width, r.height);
    }
    // The value text and the swatch as the row left them equal what the
    // whole window painted again shows: nothing new was drawn over the old.
    void expectPaintedAsAfresh(Component::EffectItemColorControl& row)
    {
        const QImage value = pictureOf(row.value->visibleRect);
        const QImage swatch = pictureOf(row.swatch->visibleRect);
        panel().procPaint();
        EXPECT_EQ(pictureOf(row.value->visibleRect), value);
        EXPECT_EQ(pictureOf(row.swatch->visibleRect), swatch);
    }
    // Replaces the field's text by typing, as a user does; an empty text is
    // made with Backspace.
    void typeInto(Component::EffectItemColorControl& row, const char* typed)
    {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row.field->visibleRect));
        QTest::keyClick(canvas(), Qt::Key_A, Qt::ControlModifier);
        if (*typed)
            QTest::keyClicks(canvas(), typed);
        else
            QTest::keyClick(canvas(), Qt::Key_Backspace);
        QTest::keyClick(canvas(), Qt::Key_Return);
    }
};

TEST_F(ColorRow, TheHexFieldTakesOnlyTextThatReadsAsAColourAndShowsItInLowerCase)
{
    struct Case {
        bool optional;
        const char* typed;
        uint32_t rgb;
        bool unset;
        const wchar_t* field;
        const wchar_t* value;
    };
    const Case cases[] = {
        {false, "FF8000", 0xff8000, false, L"ff8000", L"255,128,0"},
        {false, "ff80zz", 0xffffff, false, L"ffffff", L"255,255,255"}, // a pair without a digit
        {false, "gggggg", 0xffffff, false, L"ffffff", L"255,255,255"},
        {false, "1z2z3z", 0x010203, false, L"010203", L"1,2,3"}, // each pair reads up to its first non-digit
        {false, "", 0xffffff, false, L"ffffff", L"255,255,255"}, // this colour cannot be unset
        {true, "", 0x000000, true, L"", L""},
        {true, "00FF00", 0x00ff00, false, L"00ff00", L"0,255,0"},
    };
    int layer = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.optional ? "optional " : "plain ") << '"' << c.typed << '"');
        const Edit::ObjectPtr object = addObject(layer++, 0, 99, colorInput);
        focus(object);
        Effect::EffectItemColor& item = c.optional ? colors(object).optional : colors(object).plain;
        auto* row = rowOf<Component::EffectItemColorControl>(item);
        ASSERT_NE(row, nullptr);
        typeInto(*row, c.typed);
        EXPECT_EQ(item.getRGB(), c.rgb);
        EXPECT_EQ(item.unset != 0, c.unset);
        EXPECT_EQ(row->field->text, c.field);
        EXPECT_EQ(row->value->text, c.value);
        expectPaintedAsAfresh(*row);
        if (c.unset) {
            EXPECT_EQ(row->field->emptyText, L"未指定");
        }
    }
}

TEST_F(ColorRow, TheEyedropperAsksForAClickAndAClickOnTheRowEndsItWithoutAColour)
{
    const Edit::ObjectPtr object = addObject(0, 0, 99, colorInput);
    focus(object);
    const std::wstring prompt = L"マウスクリックで色を取得";
    // The plain colour keeps its value; the optional one is unset when the
    // pick begins and stays so when it is cancelled.
    struct Case {
        bool optional;
        uint32_t rgb;
        bool unset;
        const wchar_t* value;
    };
    const Case cases[] = {
        {false, 0xffffff, false, L"255,255,255"},
        {true, 0x000000, true, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.optional ? "optional" : "plain");
        Effect::EffectItemColor& item = c.optional ? colors(object).optional : colors(object).plain;
        auto* row = rowOf<Component::EffectItemColorControl>(item);
        ASSERT_NE(row, nullptr);
        const QImage before = pictureOf(row->value->visibleRect);
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->eyedropper->visibleRect));
        settle();
        row = rowOf<Component::EffectItemColorControl>(item);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->picking);
        EXPECT_EQ(row->value->text, prompt);
        // The prompt shows at once.
        EXPECT_NE(pictureOf(row->value->visibleRect), before);
        expectPaintedAsAfresh(*row);

        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(row->eyedropper->visibleRect));
        settle();
        EXPECT_FALSE(row->picking);
        EXPECT_EQ(item.getRGB(), c.rgb);
        EXPECT_EQ(item.unset != 0, c.unset);
        EXPECT_EQ(row->value->text, c.value);
        expectPaintedAsAfresh(*row);
    }
}

} // namespace
