// The whole editor while the preview's render frame holds the project (a
// text whose script stops inside the frame until the test lets go): every
// way the user reaches the main thread (painting, layout, resizing, a taller
// timeline, scrolling, zooming, a scene switch, menu commands, shortcuts, a
// save that must take in a waiting value, the close) leaves it running. The
// main thread never blocks on the edit lock (the edit service counts each
// time it does), a timer on it keeps beating while the frame is held (it is
// the timer that lets the frame go, after a number of beats), and each
// action's effect arrives once the frame is over. The close rows run the
// editor as a child process, which must end although the frame never does.
#include "EditorFixture.h"
#include "EditorInput.h"
#include "PanelRegistry.h"
#include "RenderHold.h"
#include "SettingsFields.h"

#include "component/EditComponent.h"
#include "component/LogComponent.h"
#include "edit/EditService.h"
#include "edit/TypedEdits.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/TextInput.h"
#include "main/Application.h"
#include "system/Log.h"
#include "undo/UndoService.h"
#include "window/WindowClient.h"
#include "window/WindowService.h"
#include "worker/WorkerThread.h"

#include "support/EditorSettled.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "support/Watchdog.h"

#include <QMainWindow>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include <sys/prctl.h>

namespace {

using namespace ::Test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::wstring holdScript = L"<?debug_print(\"hold the frame\")?>";
// Beats of the main thread's timer while the frame is held, after which the
// timer lets the frame go: the main thread ran that many times meanwhile.
constexpr int beatsWhileHeld = 5;

// A timer on the main thread, beating as fast as the event loop lets it. Once
// `begin` was called, it counts the beats and lets the frame go after
// `beatsWhileHeld`; it notes the longest stretch between two beats meanwhile
// (the figure of the longest stop of the event loop; never asserted).
class Heartbeat {
public:
    explicit Heartbeat(RenderHold& hold) : hold_(hold)
    {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
    }
    void begin()
    {
        beats_ = 0;
        last_ = Clock::now();
        timer_.start();
    }
    void end() { timer_.stop(); }
    int beats() const { return beats_; }
    Clock::duration longest() const { return longest_; }

private:
    void beat()
    {
        const Clock::time_point now = Clock::now();
        if (hold_.holding())
            longest_ = std::max(longest_, now - last_);
        last_ = now;
        if (++beats_ == beatsWhileHeld)
            hold_.release();
    }
    RenderHold& hold_;
    QTimer timer_;
    int beats_ = 0;
    Clock::time_point last_;
    Clock::duration longest_{};
};

Effect::TextInput* heldText()
{
    return inputOnLayer0<Effect::TextInput>();
}

// The current scene's text on layer 0 (made when missing) takes the holding
// script, switched on, and the frame that runs it stops there.
void holdNextFrame(RenderHold& hold, int round)
{
    // No frame of the earlier text runs into the hold.
    ASSERT_TRUE(waitUntil(renderRunOut));
    {
        Edit::UpdateSection section(&edit());
        // Armed while no frame can read the project: the first frame that
        // reads the new text stops in it.
        hold.arm();
        section.updateLayer = section.notifyObject = true;
        if (section.scene->getLayer(0).objects.empty())
            section.scene->createObjectWithEffect(L"テキスト", 0, 0, 29);
        const Edit::ObjectPtr object = section.scene->getLayer(0).objects.front();
        section.object = object;
        object->effects.front()->disabled = 0;
        auto* text = dynamic_cast<Effect::TextInput*>(object->effects.front().get());
        ASSERT_NE(text, nullptr);
        // A text of its own each round, so that the frame is drawn anew.
        text->text.text = holdScript + std::to_wstring(round);
    }
    ASSERT_TRUE(waitUntil([&] { return hold.holding(); })) << "no frame ran the script";
}

// One user action: `prepare` sets up what it needs before the frame is held;
// `act` does it while the frame is held and returns the check of its effect,
// which must hold once the frame is over.
struct Action {
    const char* name;
    std::function<void()> prepare;
    std::function<std::function<bool()>()> act;
};

QMainWindow& frameWindow()
{
    return *Window::WindowService::instance()->mainFrame();
}

std::function<bool()> always()
{
    return [] { return true; };
}

// A menu item chosen with the mouse; `effect` is checked afterwards.
std::function<std::function<bool()>()> menuItem(int top, const wchar_t* item, std::function<bool()> effect)
{
    return [top, item, effect] {
        clickItem(top, item);
        return effect;
    };
}

using Top = Window::WindowMenuManager::TopIndex;

// The panel's own placement entry (float or dock), chosen from its context
// menu; the check is that the panel rebuilt in its place is floating or
// docked.
std::function<std::function<bool()>()> placePanel(const wchar_t* name, const wchar_t* entry, bool floating)
{
    return [name, entry, floating] {
        Window::WindowClient* client = clientNamed(name);
        EXPECT_NE(client, nullptr);
        if (client) {
            QMenu menu;
            client->buildContextMenu(menu);
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions())
                if (action->menu() && action->text() == QString::fromStdWString(L"ウィンドウ配置"))
                    for (QAction* item : action->menu()->actions())
                        if (item->text() == QString::fromStdWString(entry))
                            chosen = item;
            EXPECT_NE(chosen, nullptr);
            if (chosen)
                chosen->trigger();
            Window::WindowService::instance()->updateLayout();
        }
        return std::function<bool()>([name, floating] {
            Window::WindowClient* rebuilt = clientNamed(name);
            return rebuilt && rebuilt->isFloating() == floating;
        });
    };
}

std::vector<Action> actions(const fs::path& file)
{
    auto slotsBefore = std::make_shared<int>(0);
    auto value = std::make_shared<int>(0);
    return {
        {"paint", nullptr,
         [] {
             Window::WindowService::instance()->paint();
             mainCanvas()->repaint();
             return always();
         }},
        {"layout", nullptr,
         [] {
             Window::WindowService::instance()->updateLayout();
             return always();
         }},
        {"resize", [] { ASSERT_TRUE(resizeMainWindow(1400, 900)); },
         [] {
             frameWindow().resize(1500, 1000);
             return std::function<bool()>([] { return frameWindow().size() == QSize(1500, 1000); });
         }},
        {"a timeline taller than it ever was, which asks for more layer slots",
         [file, slotsBefore] {
             ASSERT_TRUE(resizeMainWindow(1400, 400));
             ASSERT_TRUE(edit().loadProject(file.wstring(), false, true, false));
             ASSERT_TRUE(waitUntil(editorSettled));
             *slotsBefore = scene().layerCount();
         },
         [slotsBefore] {
             frameWindow().resize(1400, 1000);
             return std::function<bool()>([slotsBefore] { return scene().layerCount() > *slotsBefore; });
         }},
        {"maximise", nullptr,
         [] {
             frameWindow().showMaximized();
             return std::function<bool()>([] { return frameWindow().isMaximized(); });
         }},
        {"scroll",
         [] {
             // An object far down gives the rows room to scroll.
             {
                 Edit::UpdateSection section(&edit());
                 section.updateLayer = true;
                 section.scene->createObject(60, 0, 10);
             }
             timeline().setScrollPosition(0, 0);
         },
         [] {
             timeline().setScrollPosition(3, 0);
             return std::function<bool()>([] { return scene().displayLayer == 3; });
         }},
        {"zoom",
         [value] {
             *value = scene().zoom.value;
         },
         [value] {
             timeline().setFrameZoom(Edit::FrameZoom::step(scene().zoom, 1), 0, true);
             return std::function<bool()>([value] { return scene().zoom.value != *value; });
         }},
        {"float the timeline", nullptr, placePanel(L"レイヤー編集", L"ウィンドウを分離", true)},
        {"dock the timeline", nullptr, placePanel(L"レイヤー編集", L"ウィンドウを統合", false)},
        {"float the object settings", nullptr, placePanel(L"オブジェクト設定", L"ウィンドウを分離", true)},
        {"dock the object settings", nullptr, placePanel(L"オブジェクト設定", L"ウィンドウを統合", false)},
        {"menu: show the log (Display)", nullptr,
         menuItem(Top::Display, L"ログ表示", [] {
             auto* log = Component::LogComponent::instance();
             return log && !log->isHidden();
         })},
        {"menu: switch the object off (Edit), a change of the project",
         [] { edit().setFocusObject(scene().getLayer(0).objects.front()); },
         menuItem(Top::Edit, L"オブジェクトの表示・非表示",
                  [] { return scene().getLayer(0).objects.front()->effects.front()->disabled != 0; })},
        {"shortcut: Ctrl+Z takes back a change",
         [value] {
             {
                 Edit::UpdateSection section(&edit());
                 section.beginUndo();
                 const Edit::ObjectPtr object = scene().getLayer(0).objects.front();
                 Undo::UndoService::instance()->pushObjectUpdate(object);
                 *value = object->end;
                 object->end += 10;
             }
             timeline().setScrollPosition(0, 0);
             activateMainWindow();
         },
         [value] {
             typeKey(Qt::Key_Z, Qt::ControlModifier);
             return std::function<bool()>([value] { return scene().getLayer(0).objects.front()->end == *value; });
         }},
        {"shortcut: Ctrl+S with a typed value waiting saves the value", [] { activateMainWindow(); },
         [file] {
             const auto written = std::make_shared<fs::file_time_type>(fs::last_write_time(file));
             // A value a field sent, which waits for the frame.
             static int field;
             edit().typedEdits.post(&field, [](Edit::UpdateSection& section) {
                 section.beginUndo();
                 const Edit::ObjectPtr object = section.scene->getLayer(0).objects.front();
                 Undo::UndoService::instance()->pushEffectUpdate(object->effects.front());
                 dynamic_cast<Effect::TextInput&>(*object->effects.front()).text.text = holdScript + L"saved";
             });
             EXPECT_FALSE(edit().typedEdits.empty()) << "the value did not wait";
             typeKey(Qt::Key_S, Qt::ControlModifier);
             return std::function<bool()>([file, written] {
                 return !Undo::UndoService::instance()->isModified() && fs::last_write_time(file) != *written &&
                        heldText() && heldText()->text.text == holdScript + L"saved";
             });
         }},
        {"scene switch",
         [] {
             {
                 Edit::UpdateSection section(&edit());
                 edit().setCurrentScene(section, 1);
             }
             edit().updateScene(0);
         },
         [] {
             edit().updateScene(1);
             return std::function<bool()>([] { return scene().id == 1; });
         }},
    };
}

} // namespace

TEST(FrameHeld, EveryActionOfTheMainThreadGoesOnWhileAFrameHoldsTheProject)
{
    TempDir folder("frame-held");
    const fs::path file = folder / "held.plp2";
    Clock::duration longest{};
    runEditor([&] {
        openProjectWith(L"テキスト", file);
        ASSERT_NE(heldText(), nullptr);
        RenderHold hold;
        Heartbeat heartbeat(hold);
        int round = 0;
        for (const Action& action : actions(file)) {
            SCOPED_TRACE(action.name);
            if (action.prepare)
                action.prepare();
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            holdNextFrame(hold, ++round);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            const uint64_t blocks = edit().mainThreadBlocks();
            heartbeat.begin();
            const std::function<bool()> arrived = action.act();
            // The timer lets the frame go once it beat enough times; a main
            // thread that stopped leaves the frame to the hold's own bound.
            ASSERT_TRUE(waitUntil([&] { return !hold.holding(); }));
            heartbeat.end();
            EXPECT_FALSE(hold.ranOut()) << "the main thread stopped while the frame held the project";
            EXPECT_GE(heartbeat.beats(), beatsWhileHeld);
            EXPECT_EQ(edit().mainThreadBlocks(), blocks) << "the main thread blocked on the edit lock";
            EXPECT_TRUE(waitUntil(arrived)) << "the action's effect never arrived";
            ASSERT_TRUE(waitUntil(renderRunOut));
        }
        longest = heartbeat.longest();
    });
    std::printf("[ figures  ] longest stop of the main thread's event loop while a frame was held: %.1f ms\n",
                std::chrono::duration<double, std::milli>(longest).count());
}

namespace {

// The stop limit of the editor under test.
constexpr std::chrono::milliseconds stopLimit{2000};
// Far past any close within the limit: a close that waits for the frame
// (which never ends in the child) shows as a hang.
constexpr std::chrono::seconds hungClose{90};
constexpr int notReady = 3;

// How the child's close comes.
enum class Close { CloseBox, ExitMenu, CloseBoxWhileACommandWaits };

struct CloseRow {
    const char* name;
    Close close;
};

void PrintTo(const CloseRow& row, std::ostream* out)
{
    *out << row.name;
}

[[noreturn]] void notReadyEnd(const char* why)
{
    std::fprintf(stderr, "the editor was not ready: %s\n", why);
    std::fflush(stderr);
    std::_Exit(notReady);
}

// The child's frame stops in the script for good.
struct EndlessHold {
    std::mutex mutex;
    std::condition_variable entered;
    bool holding = false;
};

void driveClose(const CloseRow& row)
{
    static EndlessHold hold;
    System::Log::setSink([](const System::Log::Type&, const char*, const char* text) {
        if (std::string(text) != RenderHold::mark)
            return;
        std::unique_lock lock(hold.mutex);
        hold.holding = true;
        hold.entered.notify_all();
        // Never lets go: only the end of the process ends this frame.
        hold.entered.wait(lock, [] { return false; });
    });
    if (!waitUntilEditorSettled())
        notReadyEnd("the editor never settled");
    {
        Edit::UpdateSection section(&edit());
        section.updateLayer = section.notifyObject = true;
        const Edit::ObjectPtr object = section.scene->createObjectWithEffect(L"テキスト", 0, 0, 29);
        auto* text = object ? dynamic_cast<Effect::TextInput*>(object->effects.front().get()) : nullptr;
        if (!text)
            notReadyEnd("no text object");
        text->text.text = holdScript;
    }
    if (!waitUntil([] {
            std::lock_guard lock(hold.mutex);
            return hold.holding;
        }))
        notReadyEnd("no frame ran the script");
    Undo::UndoService::instance()->setModified(false);
    switch (row.close) {
    case Close::CloseBox:
        Window::WindowService::instance()->mainFrame()->close();
        break;
    case Close::ExitMenu:
        clickItem(Top::File, L"終了");
        break;
    case Close::CloseBoxWhileACommandWaits:
        // The close box comes while a change of the project waits for the
        // frame.
        QTimer::singleShot(0, [] { Window::WindowService::instance()->mainFrame()->close(); });
        {
            Edit::UpdateSection section(&edit());
            section.notifyObject = true;
        }
        break;
    }
}

[[noreturn]] void runCloseInChild(const CloseRow& row)
{
    static const CloseRow* current = nullptr;
    current = &row;
    ::Test::runProgramInChild(stopLimit, [] { driveClose(*current); });
}

class FrameHeldClose : public ::testing::TestWithParam<CloseRow> {};

} // namespace

TEST_P(FrameHeldClose, EndsTheEditorAlthoughTheFrameNeverEnds)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const CloseRow& row = GetParam();
    Watchdog watchdog(hungClose, std::string("the editor's close while a frame holds the project (") + row.name + ")");
    const Clock::time_point began = Clock::now();
    EXPECT_EXIT(runCloseInChild(row), ::testing::ExitedWithCode(0), "");
    watchdog.done();
    std::printf("[ figures  ] %s: %.2f s for the whole child run (stop limit %.1f s)\n", row.name,
                std::chrono::duration<double>(Clock::now() - began).count(),
                std::chrono::duration<double>(stopLimit).count());
}

INSTANTIATE_TEST_SUITE_P(Rows, FrameHeldClose,
                         ::testing::Values(CloseRow{"CloseBox", Close::CloseBox},
                                           CloseRow{"ExitMenu", Close::ExitMenu},
                                           CloseRow{"CloseBoxWhileACommandWaits", Close::CloseBoxWhileACommandWaits}),
                         [](const ::testing::TestParamInfo<CloseRow>& info) { return std::string(info.param.name); });
