// Windows come back exactly where they were, start after start: a floating
// panel left open at exit, framed by a window manager, shows at the next
// start with the same frame rectangle and the same inner size, and so does
// the main window; a floating window maximised at exit comes back maximised
// and keeps the place it is restored to. Five starts in a row, each from
// the settings the one before saved.
#include "EditorFixture.h"
#include "PanelRegistry.h"

#include "component/LayerSettingComponent.h"
#include "system/FileName.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowFloating.h"
#include "window/WindowService.h"

#include "support/EditorSettled.h"
#include "support/ProgramRun.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace ::Test;

constexpr int restarts = 5;
// The main window: not maximised, away from the screen's corner, and small
// enough for the smallest screen of the runs.
const QRect mainInner(60, 70, 900, 520);
// A floating panel's inner size, and how far from the screen's right and
// bottom edges the frame of the one near them ends.
const QSize panelInner(360, 280);
constexpr int edgeGap = 8;

std::string describe(const QRect& r)
{
    std::ostringstream out;
    out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    return out.str();
}

std::string describe(const QSize& s)
{
    std::ostringstream out;
    out << s.width() << "x" << s.height();
    return out.str();
}

// What one start shows of a top-level window: the frame the desktop drew
// around it (the window itself when it has none) and its inner size.
struct Seen {
    QRect frame;
    QSize inner;
    bool maximised = false;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "{frame " << describe(s.frame) << ", inner " << describe(s.inner)
               << (s.maximised ? ", maximised}" : "}");
}

bool frameless(const QWidget* window)
{
    return window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Shown, exposed and, unless it has no frame of the desktop's or the
// desktop maximised it, framed: the window manager announced its frame and
// the platform reports it.
bool settledOnScreen(const QWidget* window)
{
    const QWindow* handle = window ? window->windowHandle() : nullptr;
    if (!handle || !window->isVisible() || !handle->isExposed())
        return false;
    if (frameless(window))
        return true;
    const QMargins margins = handle->frameMargins();
    return margins.top() > 0 && handle->frameGeometry().contains(handle->geometry());
}

Seen seenOf(const QWidget* window)
{
    const QWindow* handle = window->windowHandle();
    return {handle->frameGeometry(), handle->geometry().size(), window->isMaximized()};
}

// The saved "x", "y", "w", "h" and "zoom" of a section of the settings file.
std::string savedPlacement(const std::string& text, const std::string& section)
{
    const size_t start = text.find("[" + section + "]");
    if (start == std::string::npos)
        return "(no section " + section + ")";
    const size_t end = text.find("\n[", start + 1);
    std::istringstream lines(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    std::string line, found;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        for (const char* key : {"x=", "y=", "w=", "h=", "zoom="})
            if (line.rfind(key, 0) == 0)
                found += line + " ";
    }
    return found;
}

// What a window saved at `seen` keeps: the frame's corner, where it is put
// back, and its inner size, which it is given back.
std::string placementOf(const Seen& seen, bool zoom)
{
    std::ostringstream out;
    out << "x=" << seen.frame.x() << " y=" << seen.frame.y() << " w=" << seen.inner.width()
        << " h=" << seen.inner.height() << " zoom=" << (zoom ? 1 : 0) << " ";
    return out.str();
}

// Runs the whole program once, as a user starts it, with the settings file
// the last run left; `drive` runs once the editor has settled. The program
// ends as a user ends it, by closing the main window (a floating window's
// own close box would hide its panel).
void runOnce(std::function<void()> drive)
{
    static std::function<void()> pending;
    pending = std::move(drive);
    static const bool routineAdded = [] {
        qAddPreRoutine([] {
            QTimer::singleShot(0, qApp, [] {
                EXPECT_TRUE(waitUntilEditorSettled()) << "the editor never settled after its start";
                if (pending)
                    pending();
                if (auto* undo = Undo::UndoService::instance())
                    undo->setModified(false);
                if (QMainWindow* main = Window::WindowService::instance()->mainFrame())
                    main->close();
            });
        });
        return true;
    }();
    (void)routineAdded;
    EXPECT_EQ(::Test::runProgram(), 0);
}

// Where the first start leaves the floating window: where floating put it
// (at the panel's docked place), moved by the user, or maximised.
enum class Place { AsFloated, Plain, NearBottomRight, Maximised };

struct Case {
    const char* name;
    std::wstring panel;
    Place place;
};

// The frame's top-left corner that puts the frame of the size at the place.
QPoint frameCorner(Place place, const QSize& frame, const QRect& area)
{
    if (place == Place::NearBottomRight)
        return QPoint(area.right() + 1 - edgeGap - frame.width(), area.bottom() + 1 - edgeGap - frame.height());
    return area.topLeft() + QPoint(area.width() / 3, area.height() / 4);
}

TEST(PlacementRestart, WindowsComeBackExactlyWhereTheyWereStartAfterStart)
{
    const std::vector<Case> cases = {
        {"framed panel where floating put it", L"オブジェクト設定", Place::AsFloated},
        {"framed panel at a plain place", L"オブジェクト設定", Place::Plain},
        {"framed panel near the bottom right", L"オブジェクト設定", Place::NearBottomRight},
        {"framed panel maximised", L"オブジェクト設定", Place::Maximised},
        {"frameless panel at a plain place", Component::LayerSettingComponent::panelTitle, Place::Plain},
        {"frameless panel near the bottom right", Component::LayerSettingComponent::panelTitle,
         Place::NearBottomRight},
    };
    const std::filesystem::path settings = System::FileName::makeExpandedPath(L"%AppData%/plomer2.ini");
    std::filesystem::create_directories(settings.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(settings);
        std::ostringstream mainSettings;
        mainSettings << "[Window]\r\nx=" << mainInner.x() << "\r\ny=" << mainInner.y() << "\r\nw=" << mainInner.width()
                     << "\r\nh=" << mainInner.height() << "\r\nzoom=0\r\n";
        writeFile(settings, mainSettings.str());
        std::string section;
        Seen panelFirst, mainFirst;
        QRect area;
        // The first start: the panel floated and put at its place (its
        // frame's corner where the user drags it), maximised for the case
        // that wants it.
        runOnce([&] {
            area = QGuiApplication::primaryScreen()->availableGeometry();
            Window::WindowClient* client = clientNamed(c.panel);
            ASSERT_NE(client, nullptr);
            section = client->section.name();
            if (client->isHidden())
                client->toggleVisible();
            client->setFloating(true);
            ASSERT_TRUE(waitUntil([&] {
                Window::WindowClient* live = clientNamed(c.panel);
                return live && live->floating && settledOnScreen(live->floating->window);
            }));
            QWidget* window = clientNamed(c.panel)->floating->window;
            if (c.place == Place::AsFloated) {
                panelFirst = seenOf(window);
                QMainWindow* main = Window::WindowService::instance()->mainFrame();
                ASSERT_TRUE(waitUntil([&] { return settledOnScreen(main); }));
                mainFirst = seenOf(main);
                return;
            }
            window->resize(panelInner);
            ASSERT_TRUE(waitUntil([&] { return seenOf(window).inner == panelInner; }));
            const QPoint corner = frameCorner(c.place, seenOf(window).frame.size(), area);
            // Qt puts a window's frame at the point it is moved to.
            window->move(corner);
            ASSERT_TRUE(waitUntil([&] { return seenOf(window).frame.topLeft() == corner; }))
                << "put at " << seenOf(window);
            panelFirst = seenOf(window);
            if (c.place == Place::Maximised) {
                window->showMaximized();
                ASSERT_TRUE(waitUntil([&] { return window->isMaximized() && settledOnScreen(window); }));
            }
            QMainWindow* main = Window::WindowService::instance()->mainFrame();
            ASSERT_TRUE(waitUntil([&] { return settledOnScreen(main); }));
            mainFirst = seenOf(main);
        });
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(area.contains(panelFirst.frame)) << panelFirst;
        ASSERT_TRUE(area.contains(mainFirst.frame)) << mainFirst;
        EXPECT_EQ(mainFirst.inner, mainInner.size());
        std::string text = readFile(settings);
        const std::string panelSavedFirst = savedPlacement(text, section);
        const std::string mainSavedFirst = savedPlacement(text, "Window");
        EXPECT_EQ(panelSavedFirst, placementOf(panelFirst, c.place == Place::Maximised));
        EXPECT_EQ(mainSavedFirst, placementOf(mainFirst, false));
        std::cout << c.name << ": start 0: panel " << panelFirst << " saved " << panelSavedFirst << "; main "
                  << mainFirst << " saved " << mainSavedFirst << "\n";
        // Each next start from the settings the one before saved.
        for (int start = 1; start <= restarts; ++start) {
            SCOPED_TRACE("start " + std::to_string(start));
            Seen panelNow, mainNow;
            bool panelCame = false;
            runOnce([&] {
                Window::WindowClient* client = clientNamed(c.panel);
                ASSERT_NE(client, nullptr);
                panelCame = client->isFloating() && !client->isHidden();
                if (!panelCame)
                    return;
                QWidget* window = client->floating->window;
                QMainWindow* main = Window::WindowService::instance()->mainFrame();
                const Seen wanted = c.place == Place::Maximised ? Seen{} : panelFirst;
                // Framed and, the desktop's own placing done, where it was:
                // a window that drifts never gets there.
                waitUntil([&] {
                    if (!settledOnScreen(window) || !settledOnScreen(main))
                        return false;
                    if (c.place == Place::Maximised)
                        return window->isMaximized() && seenOf(main) == mainFirst;
                    return seenOf(window) == wanted && seenOf(main) == mainFirst;
                });
                panelNow = seenOf(window);
                mainNow = seenOf(main);
                if (c.place == Place::Maximised && start == restarts) {
                    // Restored, it takes back the place it was maximised
                    // from.
                    window->showNormal();
                    EXPECT_TRUE(waitUntil([&] { return !window->isMaximized() && seenOf(window) == panelFirst; }))
                        << "restored to " << seenOf(window) << ", was " << panelFirst;
                }
            });
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(panelCame) << "the panel did not come back floating and shown";
            text = readFile(settings);
            const std::string panelSaved = savedPlacement(text, section);
            const std::string mainSaved = savedPlacement(text, "Window");
            std::cout << c.name << ": start " << start << ": panel " << panelNow << " saved " << panelSaved
                      << "; main " << mainNow << " saved " << mainSaved << "\n";
            if (c.place == Place::Maximised)
                EXPECT_TRUE(panelNow.maximised);
            else
                EXPECT_EQ(panelNow, panelFirst);
            // Saved maximised with the place it is restored to; the last
            // start restored it, and it is saved so.
            std::string savedWanted = panelSavedFirst;
            if (c.place == Place::Maximised && start == restarts)
                savedWanted.replace(savedWanted.find("zoom=1"), std::string("zoom=1").size(), "zoom=0");
            EXPECT_EQ(panelSaved, savedWanted);
            EXPECT_EQ(mainNow, mainFirst);
            EXPECT_EQ(mainSaved, mainSavedFirst);
            if (panelNow.maximised != (c.place == Place::Maximised) ||
                (c.place != Place::Maximised && !(panelNow == panelFirst)) || !(mainNow == mainFirst))
                break;
        }
    }
}

} // namespace
