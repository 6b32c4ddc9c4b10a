// The editor closed while a long frame renders ends within its stop limit,
// whatever the device is doing, with its settings written: a frame whose
// render thread waits on the device for minutes (one heavy lens blur at 4K)
// and one of every built-in video filter at 1080p, each asked for by the
// preview (the main window closed) and by an export (the main loop ended
// while it runs). Each row runs the whole editor in a process of its own,
// since the editor may end its process at once.
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectOf.h"
#include "effect/EffectService.h"
#include "effect/builtin/BokehFilter.h"
#include "effect/builtin/BuiltinCatalogue.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/LightFilters.h"
#include "main/Application.h"
#include "plugin/OutputLinks.h"
#include "plugin/OutputService.h"
#include "render/RenderService.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"
#include "window/WindowService.h"
#include "worker/WorkerThread.h"

#include "support/EditorSettled.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/Watchdog.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include <sys/prctl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The stop limit of the editor under test: its whole close waits no longer.
constexpr std::chrono::milliseconds stopLimit{2000};
// Far past any close within the limit, far short of the frames' own length
// (minutes on the software device): a close that waits for the frame shows
// as a hang.
constexpr std::chrono::seconds hungClose{90};
// The child's status when the editor never reached the state the row needs.
constexpr int notReady = 3;
// The sequence writer, fourth of the built-in writers.
constexpr int sequenceWriter = 3;
// The filter plug-in the tests build; it reads its image back from the
// device, so that the render thread waits there for the work before it.
constexpr const wchar_t* readBackFilter = L"Test Filter";
// A 4K object: the lens blur's output grows by its range on every side.
constexpr double heavyFigureSize = 4000;
constexpr double heavyBlurRange = 1000;
constexpr double sceneFigureSize = 1080;

enum class Frame { OneHeavyFilterAt4K, EveryFilterAt1080p };
enum class Asker { Preview, Export };

struct Row {
    const char* name;
    Frame frame;
    Asker asker;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

// The render thread reached the mark in the object's filters; set on that
// thread, read by the editor's main thread.
std::atomic<bool> frameReached{false};

// A filter of this test, placed in the long filters: the frame got there.
// The image passes unchanged.
class ReachedMark : public Effect::EffectOf<ReachedMark> {
public:
    static constexpr const wchar_t* Name = L"テスト到達";
    ReachedMark() : EffectOf(Name, Effect::RoleFilter, Effect::MediaVideo, Effect::MediaVideo) {}
    Effect::ImagePointer filterVideo(Render::RenderObjectContext&, Effect::ImagePointer image) override
    {
        frameReached.store(true);
        return image;
    }
};

// The export's dialogs as the editor's own, but the save dialog answered
// with the test's file.
class SaveAnswer : public Plugin::OutputWindowLink {
public:
    Plugin::OutputWindowLink* real = nullptr;
    std::wstring path;

    void setStatus(const std::wstring& message, const std::wstring& detail, float fraction) override
    {
        real->setStatus(message, detail, fraction);
    }
    void setInputEnabled(bool enabled) override { real->setInputEnabled(enabled); }
    void addWaitObject(Sync::Timer& timer, std::function<void()> callback) override
    {
        real->addWaitObject(timer, std::move(callback));
    }
    void removeWaitObject(Sync::Timer& timer) override { real->removeWaitObject(timer); }
    bool showWarning(const std::wstring& text, bool okCancel, bool cancelDefault) override
    {
        return real->showWarning(text, okCancel, cancelDefault);
    }
    void showError(const std::wstring& text) override { real->showError(text); }
    bool showSaveFileDialog(std::wstring& chosen, const std::wstring&, const std::wstring&, bool, bool,
                            Plugin::OutputPlugin*) override
    {
        chosen = path;
        return true;
    }
    int choosePopupItem(const std::vector<std::wstring>& items, int checked) override
    {
        return real->choosePopupItem(items, checked);
    }
    bool inputInteger(const std::wstring& title, const std::wstring& label, int& value, int minimum,
                      int maximum) override
    {
        return real->inputInteger(title, label, value, minimum, maximum);
    }
    bool imageSaveSetting(const std::wstring& title, int& transparent, int& quality) override
    {
        return real->imageSaveSetting(title, transparent, quality);
    }
    void showOutputCompleted() override { real->showOutputCompleted(); }
    bool playSound(const std::wstring& file) override { return real->playSound(file); }
};

fs::path dataPath(const wchar_t* path)
{
    return fs::path(System::toUtf8(System::FileName::makeExpandedPath(path)));
}

// Where the child notes the moment the close began, for the parent.
fs::path closeNote()
{
    return dataPath(L"%AppData%") / "close-began.txt";
}

[[noreturn]] void notReadyEnd(const char* why)
{
    std::fprintf(stderr, "the editor was not ready: %s\n", why);
    std::fflush(stderr);
    std::_Exit(notReady);
}

// The row's object on layer 0, a figure with its filters, and the mark where
// the frame goes into its long work: the heavy lens blur is followed by the
// mark and the read-back filter, which waits on the device for the blur;
// of every built-in filter at 1080p, the flash grows the image to about
// 10000 x 6700 and the diffusion after it works minutes on all of it, so
// the mark follows the flash. The preview shows frame 0; an export's object
// begins at frame 1, so that the preview of frame 0 stays short.
void buildFrame(const Row& row)
{
    Edit::EditService& edit = *Edit::EditService::instance();
    Edit::UpdateSection section(&edit);
    section.notifyScene = true;
    section.sceneId = section.scene->id;
    section.updateLayer = true;
    Edit::Scene& scene = *section.scene;
    const bool heavy = row.frame == Frame::OneHeavyFilterAt4K;
    scene.width = heavy ? 3840 : 1920;
    scene.height = heavy ? 2160 : 1080;
    const int first = row.asker == Asker::Preview ? 0 : 1;
    const Edit::ObjectPtr object = scene.createObjectWithEffect(L"図形", 0, first, first + 1);
    if (!object)
        notReadyEnd("no figure object");
    auto* figure = dynamic_cast<Effect::FigureLoad*>(object->effects.at(0).get());
    if (!figure)
        notReadyEnd("no figure");
    figure->size.setValueAt(heavy ? heavyFigureSize : sceneFigureSize, 0);
    if (heavy) {
        auto* blur = dynamic_cast<Effect::BokehFilter*>(object->addEffectFromDefine(Effect::BokehFilter::Name).get());
        if (!blur)
            notReadyEnd("no lens blur");
        blur->range.setValueAt(heavyBlurRange, 0);
        if (!object->addEffectFromDefine(ReachedMark::Name) || !object->addEffectFromDefine(readBackFilter))
            notReadyEnd("no mark or read-back filter");
        return;
    }
    constexpr uint16_t videoFilter = 0x103;
    for (const Effect::CatalogueEntry& entry : Effect::builtinCatalogue()) {
        if (entry.kind != videoFilter || !entry.add)
            continue;
        if (!object->addEffectFromDefine(entry.name))
            notReadyEnd("a built-in filter could not be added");
        if (std::wstring_view(entry.name) == Effect::FlashFilter::Name &&
            !object->addEffectFromDefine(ReachedMark::Name))
            notReadyEnd("no mark");
    }
}

void startExport()
{
    static SaveAnswer answer;
    Plugin::OutputService* output = Plugin::OutputService::instance();
    if (!output || output->plugins().size() <= size_t(sequenceWriter))
        notReadyEnd("no sequence writer");
    answer.real = output->windowLink();
    answer.path = System::FileName::makeExpandedPath(L"%AppData%/export/frame.png");
    fs::create_directories(dataPath(L"%AppData%/export"));
    output->setWindowLink(&answer);
    output->outputFile(sequenceWriter);
    if (!output->isExporting())
        notReadyEnd("the export did not start");
}

// Runs inside the editor's main loop: a setting changed, the row's frame
// asked for, and once its render thread has reached the mark, the close.
void driveEditor(const Row& row)
{
    if (!::Test::waitUntilEditorSettled())
        notReadyEnd("the editor never settled");
    if (!System::Singleton<Effect::EffectService>::instance()->registerEffect<ReachedMark>())
        notReadyEnd("the mark could not be registered");
    Edit::EditService& edit = *Edit::EditService::instance();
    {
        // Kept by the render worker's section, written at the close.
        Edit::UpdateSection section(&edit);
        System::Singleton<Render::RenderService>::instance()->video.setVideoSetting("GridXY", 1);
    }
    buildFrame(row);
    if (row.asker == Asker::Export)
        startExport();
    if (!::Test::waitUntil([] { return frameReached.load(); }))
        notReadyEnd("the frame never reached the mark");
    // No save question: the close goes through at once.
    Undo::UndoService::instance()->setModified(false);
    ::Test::writeFile(closeNote(), std::to_string(Clock::now().time_since_epoch().count()));
    if (row.asker == Asker::Preview)
        Window::WindowService::instance()->mainFrame()->close();
    else
        QCoreApplication::exit(0);
}

// The child: the whole editor with a short stop limit, ended by the row.
[[noreturn]] void runRowInChild(const Row& row)
{
    static const Row* current = nullptr;
    current = &row;
    ::Test::runProgramInChild(stopLimit, [] { driveEditor(*current); });
}

class CloseDuringLongFrame : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // The child is this process forked: it keeps the data folder.
        GTEST_FLAG_SET(death_test_style, "fast");
        // The read-back filter, trusted, in the plug-in folder.
        const fs::path plugins = dataPath(L"%Plugin%");
        fs::create_directories(plugins);
        fs::copy_file(TEST_FILTER_PLUGIN, plugins / "testfilter.plf2", fs::copy_options::overwrite_existing);
        ::Test::writeFile(dataPath(L"%AppData%") / "module.ini", "[testfilter.plf2]\r\ntrust=1\r\n");
        std::error_code error;
        fs::remove(dataPath(L"%AppData%") / "plomer2.ini", error);
        fs::remove(closeNote(), error);
        // An earlier row's exported frame would meet this export with an
        // overwrite question.
        fs::remove_all(dataPath(L"%AppData%/export"), error);
    }
};

TEST_P(CloseDuringLongFrame, EndsTheEditorWithinTheStopLimitWithItsSettingsWritten)
{
    const Row& row = GetParam();
    ::Test::Watchdog watchdog(hungClose, std::string("the editor's close during a long frame (") + row.name + ")");
    EXPECT_EXIT(runRowInChild(row), ::testing::ExitedWithCode(0), "");
    const Clock::time_point ended = Clock::now();
    watchdog.done();

    const std::string began = ::Test::readFile(closeNote());
    ASSERT_FALSE(began.empty()) << "the editor never began its close";
    const Clock::time_point closeBegan{Clock::duration(std::stoll(began))};
    const double seconds = std::chrono::duration<double>(ended - closeBegan).count();
    std::printf("[ figures  ] %s: %.2f s from the close to the end of the process (stop limit %.1f s)\n", row.name,
                seconds, std::chrono::duration<double>(stopLimit).count());
    RecordProperty("closeSeconds", std::to_string(seconds));

    // The setting changed in the session reached the file.
    const std::string settings = ::Test::readFile(dataPath(L"%AppData%") / "plomer2.ini");
    const size_t section = settings.find("[Render.video]");
    ASSERT_NE(section, std::string::npos) << settings;
    EXPECT_NE(settings.find("GridXY=1", section), std::string::npos) << settings;
}

INSTANTIATE_TEST_SUITE_P(Rows, CloseDuringLongFrame,
                         ::testing::Values(Row{"OneHeavyFilterAt4KInThePreview", Frame::OneHeavyFilterAt4K,
                                               Asker::Preview},
                                           Row{"OneHeavyFilterAt4KInAnExport", Frame::OneHeavyFilterAt4K,
                                               Asker::Export},
                                           Row{"EveryFilterAt1080pInThePreview", Frame::EveryFilterAt1080p,
                                               Asker::Preview},
                                           Row{"EveryFilterAt1080pInAnExport", Frame::EveryFilterAt1080p,
                                               Asker::Export}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
