// Font items choose among the registered fonts by family name.
#include "EffectTestSupport.h"

#include "effect/EffectItemSelect.h"
#include "media/Direct2DService.h"
#include "setting/SettingService.h"
#include "setting/StyleValue.h"
#include "system/Singleton.h"

using namespace Effect;

TEST(FontItem, ChoosesRegisteredFamiliesByName)
{
    // Both services are in place before the first font list is asked for, and they go away in
    // reverse order, fonts first.
    System::Singleton<Setting::SettingService> settings;
    System::Singleton<Media::Direct2DService> fonts;
    int32_t defaultValue = -1;
    const auto& list = EffectItemFontSelect::getFontList(&defaultValue);
    ASSERT_FALSE(list.options.empty());
    EXPECT_EQ(&EffectItemFontSelect::getFontList(), &list); // built once
    const std::wstring first = list.options.begin()->second;
    const std::wstring last = list.options.rbegin()->second;

    EffectItemList items;
    EffectItemFontSelect font(items, L"フォント");
    EXPECT_EQ(font.kind, EffectItem::KindFont);
    EXPECT_EQ(font.value, defaultValue);
    // The expected default depends on the fonts of the machine: the style's family if it is
    // registered, else the first entry, 0.
    if (list.contains(Setting::Style::defaultFontFamily))
        EXPECT_EQ(list.getLabel(defaultValue), Setting::Style::defaultFontFamily);
    else
        EXPECT_EQ(defaultValue, 0);

    // Starting from the last family makes the later change to the first one visible, unless only
    // one is registered.
    EffectItemFontSelect named(items, L"フォント2", last.c_str());
    EXPECT_EQ(named.toString(), System::toUtf8(last));
    named.fromString(System::toUtf8(first));
    EXPECT_EQ(named.value, 0);
    named.fromString("No Such Family 12345"); // a font this machine lacks keeps the choice
    EXPECT_EQ(named.value, 0);
    // The constructor throws for an unknown family, while fromString above ignores it.
    EXPECT_THROW(EffectItemFontSelect(items, L"x", L"No Such Family 12345"), std::out_of_range);
    auto clone = named.clone();
    EXPECT_EQ(clone->kind, EffectItem::KindFont);
    EXPECT_TRUE(clone->isEqual(named));
}
