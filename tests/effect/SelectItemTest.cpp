// Option lists and the list and file items: labels as value texts, legacy
// option numbers, paths and scenes.
#include "EffectTestSupport.h"

#include "effect/EffectItemFile.h"
#include "effect/EffectItemSelect.h"
#include "effect/SharedLists.h"
#include "system/FileFilters.h"
#include "system/FileName.h"

using namespace Effect;

namespace {

// Options 0 to 8 for the figure and mask tests, handed out by reference to one list that lives
// until the program ends. The items get its address, so it must outlast each of them, and since it
// is const no test can alter it for the next.
const EffectItemSelect::SharedList& figures()
{
    // The lambda runs on the first call alone; later calls return the same list at the same
    // address.
    static const auto list = [] {
        auto made = std::make_unique<EffectItemSelect::SharedList>();
        const wchar_t* labels[] = {L"背景", L"円", L"四角形", L"三角形", L"五角形", L"六角形", L"星型", L"ハート"};
        // The position in the array becomes the option's value, so the order matters: the tests
        // below count on 円 being 1, 三角形 3, 星型 6 and ハート 7.
        for (int32_t i = 0; i < 8; ++i)
            made->insert(i, labels[i]);
        made->addText(8, L"自作");
        return made;
    }();
    return *list;
}

} // namespace

TEST(SelectItem, SharedListFindsLabelsAndValues)
{
    EffectItemSelect::SharedList list;
    list.insert(5, L"五");
    list.insert(2, L"二");
    list.insert(5, L"別の五"); // the value has an option already
    // Unlike a repeated value, a repeated label is accepted under its own value. Looking up 二 must
    // still give 2, which was both added first and is the smaller value.
    list.addText(7, std::wstring(L"二"));
    EXPECT_EQ(list.findValue(L"二"), 2);
    EXPECT_EQ(list.getLabel(5), L"五");
    EXPECT_FALSE(list.contains(L"別の五"));
    EXPECT_EQ(list.smallestValue(), 2);
    // Both lookups throw on a miss instead of returning a default, so a caller has to be ready for
    // the exception or ask contains() first.
    EXPECT_THROW(list.findValue(L"無い"), std::out_of_range);
    EXPECT_THROW(list.getLabel(3), std::out_of_range);
    std::vector<int32_t> order;
    // Iteration runs by ascending value and not by insertion: 5, 2, 7 went in and 2, 5, 7 come
    // out, with the refused second 5 leaving no trace.
    for (const auto& [value, label] : list.options)
        order.push_back(value);
    EXPECT_EQ(order, (std::vector<int32_t>{2, 5, 7}));
}

TEST(SelectItem, LabelsAreTheValueText)
{
    EffectItemList items;
    EffectItemSelect blend(items, L"合成モード", 0, &getBlendModeList());
    blend.value = 3;
    EXPECT_EQ(blend.toString(), "乗算");
    blend.fromString("差分");
    EXPECT_EQ(blend.value, 12);
    // A label the list does not have leaves the value at 12, whereas an unknown legacy number
    // below falls back to the first option.
    blend.fromString("存在しない");
    EXPECT_EQ(blend.value, 12);
    blend.fromLegacyString("4", L"blend", L"e", false);
    EXPECT_EQ(blend.value, 4);
    blend.fromLegacyString("99", L"blend", L"e", false); // no such option: the first
    EXPECT_EQ(blend.value, 0);
    blend.fromLegacyString("加算", L"blend", L"e", false); // not a number: a label
    EXPECT_EQ(blend.value, 1);
    // The value staying at 1 tells the two readings apart: taken as a number, 123 would have no
    // option and reset the value to 0 as 99 did, but as an unknown label it changes nothing.
    blend.fromLegacyString("123", L"blend", L"e", false); // too long for a number: a label
    EXPECT_EQ(blend.value, 1);
    blend.value = 40; // no option: nothing is written, and the save goes on
    EXPECT_EQ(blend.toString(), "");

    auto clone = blend.clone();
    // The exact type is compared, so a clone made as some other item class would fail here. The
    // value is still 40 at this point, so equality must also hold for a value without an option.
    EXPECT_EQ(typeid(*clone), typeid(EffectItemSelect));
    EXPECT_TRUE(clone->isEqual(blend));
}

TEST(SelectItem, ScriptListsAreSharedByClones)
{
    auto list = std::make_shared<EffectItemSelect::SharedList>();
    list->addText(1, L"一");
    list->addText(2, L"二");
    EffectItemList items;
    // Declared outside the block so that the clone outlives both the item it was made from and the
    // button.
    std::unique_ptr<EffectItem> clone;
    {
        // The button gets a raw pointer and the other item a shared one. The button's scope closes
        // before the list is reset, so its pointer is not left behind.
        EffectItemSelectButton button(items, L"s", 1, list.get(), 0.0f, 0.4f);
        EffectItemSelect shared(items, L"t", 2, std::shared_ptr<const EffectItemSelect::SharedList>(list));
        clone = shared.clone();
    }
    // With the test's own reference dropped and the original item destroyed, the clone is the last
    // holder left. Its toString() looks up the label of 2, which needs the list itself.
    list.reset();
    EXPECT_EQ(clone->toString(), "二"); // the clone keeps the list alive
}

TEST(SelectItem, ComboFileChoosesAnOptionOrAFile)
{
    EffectItemList items;
    EffectItemComboFile figure(items, L"図形の種類", EffectItem::KindFigure, &figures(), System::FileFilter::Figure, 1);
    EXPECT_EQ(figure.toString(), "円");
    // A path is not a label, so it is stored as the file and the value becomes -1, the mark that
    // no option is chosen. The text is then the whole path, while the display name is only its
    // last part.
    figure.fromString("/figures/star.svg");
    EXPECT_EQ(figure.value, -1);
    EXPECT_EQ(figure.toString(), "/figures/star.svg");
    EXPECT_EQ(figure.getDisplayName(), L"star.svg");
    // Value and path exclude each other: choosing an option by label has to clear the path, or the
    // old file would still be there beside option 7.
    figure.fromString("ハート");
    EXPECT_EQ(figure.value, 7);
    EXPECT_TRUE(figure.path.empty());
    // Text that is neither a label nor a path is ignored, and so is an empty path below; the
    // option chosen before stays.
    figure.fromString("no point");
    EXPECT_EQ(figure.value, 7);
    figure.setFilePath(L"");
    EXPECT_EQ(figure.value, 7);
    figure.setFilePath(L"%AppData%/a.svg");
    EXPECT_EQ(figure.value, -1);
    EXPECT_EQ(figure.path, System::FileName::makeExpandedPath(L"%AppData%/a.svg"));
    // A legacy option number also leaves the file state: the value goes from -1 to 3 and the
    // expanded path is dropped.
    figure.fromLegacyString("3", L"type", L"e", false);
    EXPECT_EQ(figure.value, 3);
    EXPECT_TRUE(figure.path.empty());
    EXPECT_EQ(figure.getDisplayName(), L"三角形");
    auto clone = figure.clone();
    EXPECT_TRUE(clone->isEqual(figure));
}

TEST(SelectItem, FilePathsAreExpanded)
{
    EffectItemList items;
    EffectItemFile file(items, L"ファイル", L"%AppData%/x.txt", System::FileFilter::All);
    const std::wstring expanded = System::FileName::makeExpandedPath(L"%AppData%/x.txt");
    EXPECT_EQ(file.path, expanded);
    // Guards the comparison above, which would also pass if the expansion gave an empty string on
    // both sides.
    EXPECT_NE(expanded.find(L"x.txt"), std::wstring::npos);
    EXPECT_EQ(file.toString(), System::toUtf8(expanded));
    file.fromString("C:\\work\\clip.mp4");
    EXPECT_EQ(file.path, L"C:/work/clip.mp4");
    // An empty path is accepted here and clears the item, unlike the combo item, which has an
    // option to keep.
    file.setFilePath(L"");
    EXPECT_EQ(file.path, L"");
    EXPECT_STREQ(file.getFilePath(), L"");
}

TEST(SelectItem, MaskWithoutAProject)
{
    EffectItemList items;
    EffectItemCheck fit(items, L"シーンの長さを合わせる", false);
    // No starting figure is passed, yet the item begins at 円, which is value 1 and not the first
    // option. The check item is passed by address and declared earlier, so it is destroyed later
    // than the mask.
    EffectItemMaskSelect mask(items, L"マスクの種類", &figures(), &fit);
    EXPECT_EQ(mask.toString(), "円");
    mask.fromString("星型");
    EXPECT_EQ(mask.figure, 6);
    // Text with a leading asterisk is kept as written in the path, with the figure at -1, and
    // comes back unchanged from toString().
    mask.fromString("*temp");
    EXPECT_EQ(mask.figure, -1);
    EXPECT_EQ(mask.path, L"*temp");
    EXPECT_EQ(mask.toString(), "*temp");
    mask.fromString("/images/mask.png");
    EXPECT_EQ(mask.path, L"/images/mask.png");
    mask.fromString("no point");
    EXPECT_EQ(mask.path, L"/images/mask.png");
    mask.selectScene(3); // no such scene: the first figure
    EXPECT_EQ(mask.scene, -1);
    EXPECT_EQ(mask.figure, 0);
    EXPECT_TRUE(mask.path.empty());
}

TEST(SelectItem, MediaFileWithoutAProject)
{
    EffectItemList items;
    EffectItemMediaFile media(items, L"ファイル");
    EXPECT_EQ(media.toString(), "");
    media.fromString("/videos/a.mp4");
    EXPECT_EQ(media.path, L"/videos/a.mp4");
    media.fromString("plain name");
    EXPECT_EQ(media.path, L"/videos/a.mp4");
    // A scene that does not exist leaves -1 and also clears the path. There is no figure to fall
    // back to here, so the item ends up empty.
    media.selectScene(1);
    EXPECT_EQ(media.scene, -1);
    EXPECT_TRUE(media.path.empty());
    media.setFilePath(L"/b.png");
    EXPECT_EQ(media.toString(), "/b.png");
    auto clone = media.clone();
    EXPECT_TRUE(clone->isEqual(media));
}

// A font item on a system without fonts has an empty list: its project must
// still save, the item writing nothing and reading back as its default.
TEST(SelectItem, AValueWithoutAnOptionWritesNothing)
{
    EffectItemSelect::SharedList empty;
    EffectItemList items;
    EffectItemSelect font(items, L"フォント", 0, &empty, EffectItem::KindFont);
    // The starting text differs from the expected one, so the check shows that toString() really
    // returned an empty string.
    std::string text = "unchanged";
    ASSERT_NO_THROW(text = font.toString());
    EXPECT_EQ(text, "");
    // Reading the empty text back must neither throw nor move the value away from 0, although the
    // list has no option at all.
    font.fromString(text);
    EXPECT_EQ(font.value, 0);
}
