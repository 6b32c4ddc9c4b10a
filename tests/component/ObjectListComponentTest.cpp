/*
 * Runs the object list panel against a live project and checks its rows, the scene state it
 * changes and the pixels it draws. The fixture lays out objects on separate layers, then creates
 * the panel, refreshes it and shows it on the services' canvas. The tests move the current frame,
 * trigger menu items or send mouse input, then read the result back from the panel, the edit
 * service or a grab of the canvas.
 */
#include "component/PanelFixture.h"

#include "component/ObjectListComponent.h"
#include "effect/EffectBase.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Component::ObjectButtonControl;
using Component::ObjectListComponent;
using Window::StyleBitmap;

struct ObjectListFixture : testing::Test {
    // Frame 0 lies within layers 0, 1 and 3, and frames 10 to 29 also reach layer 2. Frames 30 to
    // 49 fall between all the objects. The frame numbers in the tests depend on these ranges.
    ObjectListFixture()
    {
        rich = services.addObject(0, 0, 29, ProjectTest::richInput);
        sound = services.addObject(1, 0, 29, ProjectTest::soundInput);
        blur = services.addObject(2, 10, 29, ProjectTest::blurFilter);
        group = services.addObject(3, 0, 29, ProjectTest::groupControl);
        later = services.addObject(5, 50, 60, ProjectTest::richInput);
        // The panel is created only now, with the services running and the objects in place;
        // panel() must not be called earlier.
        panelScope.emplace();
        // The filters are kept in the settings file: start with all on.
        for (int* setting : {&panel().displayMediaObject, &panel().displayControlObject, &panel().displayFilterObject,
                             &panel().displayVideoObject, &panel().displayAudioObject})
            *setting = 1;
        // The filter fields were written directly, so the rows are brought in line with them here.
        panel().refresh();
        services.show(panel());
    }
    // The panel goes first, while the services and the canvas it was shown on still exist.
    ~ObjectListFixture() override { panelScope.reset(); }

    ObjectListComponent& panel() { return *ObjectListComponent::instance(); }
    // The layers of the listed objects, in row order.
    std::vector<int> listed()
    {
        std::vector<int> layers;
        // Each object has a layer of its own, so a layer number is enough to identify a row.
        for (const auto& row : panel().rows)
            layers.push_back(row->object->layer);
        return layers;
    }
    QRgb pixelOf(const ObjectButtonControl& row)
    {
        const QImage picture = services.canvas()->grab().toImage();
        // One pixel stands for the row's background: a row at x 10 and 300 wide is read at x 110,
        // three pixels below its top.
        return picture.pixel(row.visibleRect.x + row.visibleRect.width / 3, row.visibleRect.y + 3);
    }

    ::Test::PanelServices services;
    Edit::ObjectPtr rich, sound, blur, group, later;
    std::optional<System::Singleton<ObjectListComponent>> panelScope;
};

TEST_F(ObjectListFixture, ListsTheObjectsAtTheCurrentFrameFromTheTopLayerDown)
{
    // The filter on layer 2 starts later.
    EXPECT_EQ(listed(), (std::vector<int>{0, 1, 3}));
    // The address serves as the row's identity; it is only compared, never followed.
    ObjectButtonControl* first = panel().rows.at(0).get();
    services.edit().setCurrentFrame(15);
    EXPECT_EQ(listed(), (std::vector<int>{0, 1, 2, 3}));
    // Another count makes the rows afresh; the same count rebinds them.
    EXPECT_NE(panel().rows.at(0).get(), first);
    first = panel().rows.at(0).get();
    // Frame 20 meets the same four objects as frame 15, so the count stays the same.
    services.edit().setCurrentFrame(20);
    EXPECT_EQ(panel().rows.at(0).get(), first);

    const std::vector<StyleBitmap> icons{StyleBitmap::Picture, StyleBitmap::Speaker, StyleBitmap::Sparkle,
                                         StyleBitmap::LinkWhite};
    for (size_t k = 0; k < icons.size(); ++k)
        EXPECT_EQ(panel().rows.at(k)->icon, icons[k]) << k;
    // A sound object's row has no lock toggle.
    EXPECT_FALSE(panel().rows.at(1)->lockButton->shown);
    EXPECT_TRUE(panel().rows.at(0)->lockButton->shown);
    ::Test::saveScreenshot(services.canvas()->grab().toImage().copy(panel().clientRect.x, panel().clientRect.y,
                                                                   panel().clientRect.width,
                                                                   panel().clientRect.height),
                           "object-list");

    // An empty stretch on every layer lists nothing.
    services.edit().setCurrentFrame(40);
    EXPECT_TRUE(panel().rows.empty());
}

TEST_F(ObjectListFixture, TheDisplayFiltersTakeRowsOutByKind)
{
    services.edit().setCurrentFrame(15);
    struct Case {
        const wchar_t* item;
        std::vector<int> expected;
    };
    // The cases build on each other, as each leaves its filter off for the next. From layers 0, 1,
    // 2, 3 the sound goes first, then the group control on 3, the blur on 2 and the media object
    // on 0. Reordering them changes every expected list.
    const std::vector<Case> cases{
        // Sound only goes; the group control (video and sound) stays.
        {L"音声系のオブジェクトを表示する", {0, 2, 3}},
        {L"制御オブジェクトを表示する", {0, 2}},
        {L"フィルタオブジェクトを表示する", {0}},
        {L"メディアオブジェクトを表示する", {}},
    };
    for (const Case& c : cases) {
        // A new menu for each case takes its check marks from the current settings.
        QMenu menu;
        panel().buildContextMenu(menu);
        QAction* item = ::Test::findAction(menu, c.item);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isChecked());
        item->trigger();
        // No events are processed in between, so the trigger itself has to renew the rows.
        EXPECT_EQ(listed(), c.expected) << QString::fromStdWString(c.item).toStdString();
    }
}

TEST_F(ObjectListFixture, APressFocusesAndCtrlPressSelects)
{
    // These references last through the test because the frame, and with it the number of rows,
    // does not change.
    ObjectButtonControl& richRow = *panel().rows.at(0);
    ObjectButtonControl& soundRow = *panel().rows.at(1);
    const QRgb select = ::Test::styleColor("35659f");
    // Halving the width puts the click a quarter of the way along the row: at 50 for a row 200
    // wide.
    services.click(Window::Rect{richRow.visibleRect.x, richRow.visibleRect.y, richRow.visibleRect.width / 2,
                                richRow.visibleRect.height});
    EXPECT_EQ(services.scene().focusObject, rich);
    EXPECT_TRUE(services.scene().selection.empty());
    // With nothing selected the focus object's row is highlighted.
    EXPECT_EQ(pixelOf(richRow), select);
    EXPECT_NE(pixelOf(soundRow), select);

    const Window::Rect soundLeft{soundRow.visibleRect.x, soundRow.visibleRect.y, soundRow.visibleRect.width / 2,
                                 soundRow.visibleRect.height};
    // Press and release are sent separately to show that the press alone selects and the release
    // does not toggle it back.
    QTest::mousePress(services.canvas(), Qt::LeftButton, Qt::ControlModifier, services.centre(soundLeft));
    // The focus object joins the selection first.
    ASSERT_EQ(services.scene().selection.objects.size(), 2u);
    EXPECT_EQ(services.scene().selection.objects[0], rich);
    EXPECT_EQ(services.scene().selection.objects[1], sound);
    QTest::mouseRelease(services.canvas(), Qt::LeftButton, Qt::ControlModifier, services.centre(soundLeft));
    EXPECT_EQ(services.scene().selection.objects.size(), 2u);
    EXPECT_EQ(pixelOf(soundRow), select);

    // A plain click ends the selection and moves the focus.
    services.click(soundLeft);
    EXPECT_TRUE(services.scene().selection.empty());
    EXPECT_EQ(services.scene().focusObject, sound);
    EXPECT_NE(pixelOf(richRow), select);
}

TEST_F(ObjectListFixture, TheOnOffToggleSwitchesTheObjectWithUndo)
{
    // Comparing the whole saved text after the undo also catches changes outside the one flag.
    const std::string before = services.saveText("before.plp2");
    ObjectButtonControl* row = panel().rows.at(0).get();
    services.click(row->enableButton->visibleRect);
    EXPECT_EQ(rich->effects.front()->disabled, 1);
    // Same number of rows: bound again, showing the new state.
    EXPECT_EQ(panel().rows.at(0).get(), row);
    EXPECT_FALSE(row->enableButton->checked);
    services.undo().undo();
    EXPECT_EQ(rich->effects.front()->disabled, 0);
    EXPECT_TRUE(row->enableButton->checked);
    EXPECT_EQ(services.saveText("undone.plp2"), before);

    services.click(row->lockButton->visibleRect);
    EXPECT_EQ(rich->effects.front()->locked, 1);
}

TEST_F(ObjectListFixture, TheMenuOffersPasteAloneWithoutASelection)
{
    {
        QMenu menu;
        panel().fillContextMenu(menu);
        QAction* paste = ::Test::findAction(menu, L"貼り付け");
        ASSERT_NE(paste, nullptr);
        EXPECT_FALSE(paste->isEnabled());
        EXPECT_EQ(::Test::findAction(menu, L"コピー"), nullptr);
    }
    services.edit().addSelectObject(rich, true);
    services.edit().addSelectObject(sound, true);
    // The menu is filled after the selection is made, since its entries depend on the selection at
    // that moment.
    QMenu menu;
    panel().fillContextMenu(menu);
    QAction* copy = ::Test::findAction(menu, L"コピー");
    ASSERT_NE(copy, nullptr);
    QAction* groupItem = ::Test::findAction(menu, L"グループ化");
    ASSERT_NE(groupItem, nullptr);
    EXPECT_TRUE(groupItem->isEnabled());
    EXPECT_FALSE(::Test::findAction(menu, L"グループ解除")->isEnabled());
    copy->trigger();
    EXPECT_FALSE(services.edit().objectClipboard.empty());
    groupItem->trigger();
    // Checked before the comparison below, which two null groups would also pass.
    EXPECT_TRUE(rich->group() != nullptr);
    EXPECT_EQ(rich->group(), sound->group());
}

} // namespace
