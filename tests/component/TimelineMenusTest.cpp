// What the timeline's context menu takes from elsewhere: the object-creation
// sub-menus grouped by the shared label rules (the filter-object container
// never among them), and the general plug-ins'
// layer and object entries in their sub-menu "プラグイン".
#include "TimelineFixture.h"

#include "effect/EffectNames.h"
#include "plugin/CommonPluginService.h"
#include "plugin/PluginHostFixture.h"
#include "support/EffectMenuPath.h"

#include <QMenu>

#include <algorithm>
#include <filesystem>

namespace TimelineTest {
namespace {

using Timeline = TimelineFixture;

// Whether the menu holds the path of titles, sub-menus first.
bool hasMenuPath(QMenu* menu, const std::vector<std::wstring>& path)
{
    // Each round looks among the entries of the menu reached so far. A leaf has no menu of its
    // own, so the current one stands in as the non-null sign of a match; a leaf therefore belongs
    // at the end of the path, as a title after it would be looked up beside it.
    for (const std::wstring& title : path) {
        QMenu* next = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().toStdWString() == title)
                next = action->menu() ? action->menu() : menu;
        if (!next)
            return false;
        menu = next;
    }
    return true;
}

TEST_F(Timeline, ObjectLabelsWithEmptyPiecesMakeUntitledSubmenus)
{
    Effect::EffectDefine& shape = registry->findEffect(figure);
    const std::wstring label = shape.label;
    // The label is kept in the settings file when the registry goes.
    struct Restore {
        // A reference to the registry's own define, so the destructor puts the label back there,
        // also when a failed ASSERT leaves the test early.
        Effect::EffectDefine& define;
        std::wstring label;
        ~Restore() { define.label = label; }
    } restore{shape, label};
    // Split at the backslash, this gives an empty piece and then "Shapes", which is why the path
    // below has an untitled sub-menu between the two titles.
    shape.label = L"\\Shapes";
    const std::vector<std::wstring> path{L"メディアオブジェクトを追加", L"", L"Shapes", figure};
    bool listed = false;
    // The choice is set up before the click that opens the menu. With an empty path the callback
    // just looks at the menu, and listed stays false if no menu comes.
    chooseMenuPath({}, [&](QMenu* menu) { listed = hasMenuPath(menu, path); });
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(3, 40));
    ASSERT_TRUE(listed);
    expectOneUndoStep([&] {
        chooseMenuPath(path);
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(3, 40));
    });
    const auto& objects = scene().getLayer(3).objects;
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0]->start, 40);
    EXPECT_EQ(objects[0]->effects.front()->name, std::wstring(figure));
}

// Every entry text below the menu, sub-menus included.
void collectEntries(const QMenu* menu, std::vector<std::wstring>& texts)
{
    // Texts are appended, so the caller passes an empty list. A sub-menu's own title is not
    // collected, just the entries inside it.
    for (const QAction* action : menu->actions()) {
        if (action->menu())
            collectEntries(action->menu(), texts);
        else if (!action->isSeparator())
            texts.push_back(action->text().toStdWString());
    }
}

TEST_F(Timeline, FilterObjectMenuOffersTheFiltersButNeverTheContainerItself)
{
    const std::wstring container = Effect::EffectName::FilterObject;
    const std::wstring blur = L"ぼかし";
    std::vector<std::wstring> offered;
    chooseMenuPath({}, [&](QMenu* menu) {
        for (QAction* action : menu->actions())
            if (action->menu() && action->text().toStdWString() == L"フィルタオブジェクトを追加")
                collectEntries(action->menu(), offered);
    });
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(3, 40));
    EXPECT_EQ(std::count(offered.begin(), offered.end(), container), 0);
    // This also guards the check above: had the sub-menu been missing, the list would be empty and
    // the container's count 0 for the wrong reason.
    ASSERT_EQ(std::count(offered.begin(), offered.end(), blur), 1);

    // The filter's own entry makes the filter object holding it.
    const std::vector<std::wstring> path = ::Test::effectMenuPath(L"フィルタオブジェクトを追加", blur);
    expectOneUndoStep([&] {
        chooseMenuPath(path);
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(3, 40));
    });
    const auto& objects = scene().getLayer(3).objects;
    ASSERT_EQ(objects.size(), 1u);
    // The container comes first and the chosen filter second, so one menu choice yields two
    // effects.
    ASSERT_EQ(objects[0]->effects.size(), 2u);
    EXPECT_EQ(objects[0]->effects[0]->name, container);
    EXPECT_EQ(objects[0]->effects[1]->name, blur);
}

TEST_F(Timeline, WithoutPluginEntriesThereIsNoPluginSubmenu)
{
    addObject(1, 20, 59);
    // Layer 4 is empty at frame 30, while layer 1 has the object spanning 20 to 59, so both kinds
    // of menu are opened.
    for (const QPoint point : {at(4, 30), at(1, 30)}) {
        // Starts as true so that a menu that never opens fails the test instead of passing it.
        bool found = true;
        chooseMenuPath({}, [&found](QMenu* menu) { found = hasMenuPath(menu, {L"プラグイン"}); });
        QTest::mouseClick(canvas(), Qt::RightButton, {}, point);
        EXPECT_FALSE(found);
        // Drops any selection left by the click, so that the next point starts without one.
        service.clearSelectObject(false);
    }
}

namespace fs = std::filesystem;

// The timeline with the general test plug-in loaded at start-up, as the
// editor loads it from its plug-in folder once the user trusted it.
class TimelinePlugins : public TimelineFixture {
protected:
    TimelinePlugins()
    {
        // A file left by an earlier run must not decide how this one starts; removing a file that
        // does not exist is no error.
        fs::remove(PluginTest::expanded(L"%AppData%/module.ini"));
        const fs::path folder = PluginTest::expanded(L"%Plugin%");
        fs::create_directories(folder);
        plugin = folder / "testgeneral.plx2";
        // Without the overwrite option a copy left by an interrupted run would make copy_file
        // throw.
        fs::copy_file(PluginTest::built("testgeneral.plx2"), plugin, fs::copy_options::overwrite_existing);
        modules.instance()->setDialogLink(&trust);
        modules.instance()->loadTrustList();
        // Created here rather than as a plain member, because members are built before the
        // constructor's body runs, when the plug-in file is not yet in its folder.
        general = std::make_unique<System::Singleton<Plugin::CommonPluginService>>();
    }
    ~TimelinePlugins() override
    {
        // The service goes before the file, as Windows refuses to delete a library that is still
        // loaded.
        general.reset();
        // The answers object is declared after the modules and so destroyed before them; the link
        // to it must not outlast it.
        modules.instance()->setDialogLink(nullptr);
        fs::remove(plugin);
        fs::remove(PluginTest::expanded(L"%AppData%/module.ini"));
    }
    // A reading the plug-in exports about its last entry run.
    int report(const char* name)
    {
        std::string error;
        // Loading a library that is already loaded gives the same module with its count raised, so
        // the export reads what the menu's run left behind. The freeLibrary below balances that
        // count.
        void* library = Platform::Dll::loadLibrary(PluginTest::wide(plugin), error);
        EXPECT_NE(library, nullptr) << error;
        auto read = reinterpret_cast<int (*)()>(Platform::Dll::getProcAddress(library, name));
        // A missing export reads as -100, which matches none of the values the tests expect.
        const int value = read ? read() : -100;
        Platform::Dll::freeLibrary(library, error);
        return value;
    }

    System::Singleton<Plugin::ModuleService> modules;
    System::Singleton<Plugin::PluginLoggerService> loggers;
    PluginTest::TrustAnswers trust;
    fs::path plugin;
    std::unique_ptr<System::Singleton<Plugin::CommonPluginService>> general;
};

TEST_F(TimelinePlugins, LayerEntryRunsOnTheClickedLayerFromTheEmptySpaceMenu)
{
    // Makes sure the plug-in was loaded, since the checks for absent entries would otherwise pass
    // without it.
    ASSERT_EQ(general->instance()->layerMenus().size(), 1u);
    addObject(1, 20, 59);
    // The object menu offers the object entries only, and the other way round.
    bool objectEntryOnEmptySpace = true, layerEntryOnObject = true;
    chooseMenuPath({}, [&](QMenu* menu) { objectEntryOnEmptySpace = hasMenuPath(menu, {L"プラグイン", L"Test object"}); });
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(4, 30));
    chooseMenuPath({}, [&](QMenu* menu) { layerEntryOnObject = hasMenuPath(menu, {L"プラグイン", L"Test layer"}); });
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(1, 30));
    EXPECT_FALSE(objectEntryOnEmptySpace);
    EXPECT_FALSE(layerEntryOnObject);
    // The right click on the object may have left it selected, and the layer entry is expected to
    // report a selection of 0.
    service.clearSelectObject(false);

    chooseMenuPath({L"プラグイン", L"Test layer"});
    QTest::mouseClick(canvas(), Qt::RightButton, {}, at(5, 30));
    EXPECT_EQ(report("TestLayerEntryLayer"), 5);
    EXPECT_EQ(report("TestLayerEntrySelection"), 0);
    EXPECT_EQ(scene().cursorLayer, 5);
}

TEST_F(TimelinePlugins, ObjectEntryActsOnTheClickedObjectAsOneUndoStep)
{
    ASSERT_EQ(general->instance()->objectMenus().size(), 1u);
    // Both objects cover the same frames and differ by layer, so a wrong target shows up in the
    // reported layer and in the names.
    const Edit::ObjectPtr other = addObject(1, 20, 59);
    const Edit::ObjectPtr clicked = addObject(2, 20, 59);
    expectOneUndoStep([&] {
        chooseMenuPath({L"プラグイン", L"Test object"});
        QTest::mouseClick(canvas(), Qt::RightButton, {}, at(2, 30));
    });
    EXPECT_EQ(report("TestObjectEntrySelection"), 1);
    EXPECT_EQ(report("TestObjectEntryFirstLayer"), 2);
    EXPECT_EQ(clicked->name, L"named by plug-in");
    EXPECT_NE(other->name, L"named by plug-in");
    // The new name must also be found in the model's text, where it is searched for as UTF-8.
    EXPECT_NE(modelText().find(System::toUtf8(L"named by plug-in")), std::string::npos);
}

} // namespace
} // namespace TimelineTest
