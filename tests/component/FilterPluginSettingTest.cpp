// A filter plug-in built by the plug-in tests, trusted from the plug-in
// folder and edited in the real object settings window: it is added from
// the window's filter button, only the row of its file item answers a
// press (sent to the effect), its file row offers the plug-in's own file
// types and takes dropped files of those types with undo, and the plug-in
// is called with the file the window set.
#include "SettingWindowFixture.h"

#include "component/EffectItemControls.h"
#include "component/EffectSettingHeader.h"
#include "dialog/MessageBox.h"
#include "effect/EffectItemFile.h"
#include "media/AudioBuffer.h"
#include "platform/dll/DynamicLibrary.h"
#include "plugin/FilterPluginEffect.h"
#include "plugin/FilterPluginService.h"
#include "plugin/PluginHostFixture.h"
#include "render/RenderObjectContext.h"
#include "system/Strings.h"

#include <QFileDialog>
#include <QLineEdit>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using namespace SettingTest;

// The filter plug-in placed in the plug-in folder, trusted, and the filter
// service that loaded it. Made before the settings window's registry and
// gone after it, so that no effect outlives its plug-in.
struct TrustedFilterPlugin {
    TrustedFilterPlugin()
    {
        fs::remove(PluginTest::expanded(L"%AppData%/module.ini"));
        fs::create_directories(PluginTest::expanded(L"%Plugin%"));
        placed = PluginTest::expanded(L"%Plugin%") / "settingfilter.plf2";
        fs::copy_file(PluginTest::built("testfilter.plf2"), placed, fs::copy_options::overwrite_existing);
        modules.instance()->setDialogLink(&trust);
        modules.instance()->loadTrustList();
        filters = std::make_unique<System::Singleton<Plugin::FilterPluginService>>();
    }
    ~TrustedFilterPlugin()
    {
        filters.reset();
        modules.instance()->setDialogLink(nullptr);
        fs::remove(placed);
        fs::remove(PluginTest::expanded(L"%AppData%/module.ini"));
    }

    // What the plug-in saw in its last call, read without loading anything.
    std::wstring lastFileSeen() const
    {
        std::string error;
        void* library = Platform::Dll::loadLibrary(PluginTest::wide(placed), error);
        auto last = reinterpret_cast<const wchar_t* (*)()>(Platform::Dll::getProcAddress(library, "TestLastFile"));
        std::wstring seen = last ? last() : L"?";
        Platform::Dll::freeLibrary(library, error);
        return seen;
    }

    System::Singleton<Plugin::ModuleService> modules;
    System::Singleton<Plugin::PluginLoggerService> loggers;
    PluginTest::TrustAnswers trust;
    fs::path placed;
    std::unique_ptr<System::Singleton<Plugin::FilterPluginService>> filters;
};

struct FilterPluginSetting : TrustedFilterPlugin, SettingWindow {
    FilterPluginSetting() { Plugin::FilterPluginService::registerEffects(registry.service); }

    // One short sound block through the effect, as the audio worker runs it.
    void runSound(const Edit::ObjectPtr& object, Effect::EffectBase& filter)
    {
        Render::RenderObjectContext context;
        context.scene = &scene();
        context.bindObject(object);
        context.sampleCount = 2;
        auto sound = std::make_unique<Media::AudioBuffer>();
        sound->allocate(2, 2);
        ASSERT_NE(filter.filterAudio(context, std::move(sound)), nullptr);
    }
};

TEST_F(FilterPluginSetting, TheFileRowTakesThePluginsFileTypesAndThePluginSeesTheFile)
{
    ASSERT_EQ(trust.asked.size(), 1u);
    ASSERT_EQ(Plugin::FilterPluginService::instance()->plugins().size(), 1u);
    const Edit::ObjectPtr object = addObject(0, 0, 99);
    focus(object);

    // The plug-in's effect comes from the window's filter button, under the
    // plug-in's own category.
    chooseFromPopup("Test Filter");
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(panel().header->addFilterButton->visibleRect));
    settle();
    Plugin::FilterPluginEffect* filter = nullptr;
    for (const auto& effect : object->effects)
        if (auto* found = dynamic_cast<Plugin::FilterPluginEffect*>(effect.get()))
            filter = found;
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(panel().blocks.size(), 2u);
    auto& image = dynamic_cast<Effect::EffectItemFile&>(*filter->items.at(4));
    const std::string withFilter = saveText("filter.plp2");

    // Of the rows that do not toggle a check, only the file row answers a
    // press; the press reaches the effect and changes nothing.
    int rows = 0;
    for (Effect::EffectItem* item : filter->items)
        if (Component::EffectItemBaseControl* row = rowOf(*item)) {
            ++rows;
            const bool toggles = dynamic_cast<Component::EffectItemCheckControl*>(row) != nullptr;
            EXPECT_EQ(bool(row->clickAction), item == &image || toggles) << System::toUtf8(item->name);
        }
    // Number, check, colour, select and file; the data item has no row.
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(rowOf(*filter->items.at(5)), nullptr);
    auto* row = rowOf<Component::EffectItemFileControl>(image);
    ASSERT_NE(row, nullptr);
    const Window::Rect r = row->visibleRect;
    const QPoint margin(r.x + row->marginWidth / 2, r.y + r.height / 2);
    const QRgb still = canvas()->grab().toImage().pixel(margin);
    QTest::mouseMove(canvas(), margin - QPoint(0, r.height));
    QTest::mouseMove(canvas(), margin);
    settle();
    EXPECT_NE(canvas()->grab().toImage().pixel(margin), still) << "the row lights up under the pointer";
    ::Test::saveScreenshot(canvas(), "setting-filter-plugin-file-row");
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, margin);
    settle();
    EXPECT_EQ(saveText("pressed.plp2"), withFilter);

    // Rows built again (the block folded and opened) are bound again.
    Component::EffectSetting* block = nullptr;
    for (auto& candidate : panel().blocks)
        if (candidate->effect.get() == filter)
            block = candidate.get();
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(canvas(), Qt::LeftButton, {}, centreOf(block->header->collapseButton->visibleRect));
        settle();
    }
    row = rowOf<Component::EffectItemFileControl>(image);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(bool(row->clickAction));

    // The label opens the file dialog with the plug-in's file types.
    const fs::path chosen = dir / "clip.png";
    std::ofstream(chosen) << "x";
    QStringList offered;
    ASSERT_TRUE(chooseFileFromDialog(canvas(), centreOf(row->label->visibleRect), chosen.string(),
                                     [&](QFileDialog& dialog) { offered = dialog.nameFilters(); }));
    EXPECT_EQ(offered.size(), 2) << offered.join(" | ").toStdString();
    ASSERT_EQ(System::toUtf8(image.path), chosen.string());

    // Files dropped on the block: one the plug-in's types do not list is
    // refused, a listed one is taken.
    const fs::path notes = dir / "notes.txt";
    const fs::path other = dir / "other.bmp";
    std::ofstream(notes) << "x";
    std::ofstream(other) << "x";
    const QPoint onRow = centreOf(row->field->visibleRect);
    EXPECT_FALSE(::Test::dropOn(canvas(), onRow, {notes}));
    EXPECT_EQ(System::toUtf8(image.path), chosen.string());
    ASSERT_TRUE(::Test::dropOn(canvas(), onRow, {other}));
    settle();
    ASSERT_EQ(System::toUtf8(image.path), other.string());
    EXPECT_NE(saveText("dropped.plp2").find("Image=" + other.string()), std::string::npos);

    // The plug-in is called with the file the window set, and with the
    // earlier ones after each undo.
    runSound(object, *filter);
    EXPECT_EQ(lastFileSeen(), PluginTest::wide(other));
    undo.undo();
    runSound(object, *filter);
    EXPECT_EQ(lastFileSeen(), PluginTest::wide(chosen));
    undo.undo();
    EXPECT_EQ(saveText("undone.plp2"), withFilter);
    runSound(object, *filter);
    EXPECT_EQ(lastFileSeen(), L"");
}

} // namespace
