// The docked layout of the running editor as a user changes it: panels shown
// and hidden from the Display menu, the log opening itself on a script
// error, the layer settings closed by their close button, floated from
// their title's icon and docked again from their window's menu, and a
// floating window maximised at exit that comes back maximised at the next
// start. The exit question speaks the interface's language.
#include "component/EditComponent.h"
#include "component/LayerSettingComponent.h"
#include "component/LogComponent.h"
#include "component/WindowTitleControl.h"
#include "control/ButtonControl.h"
#include "dialog/MessageBox.h"
#include "support/ProgramRun.h"
#include "system/FileName.h"
#include "undo/UndoService.h"
#include "window/WindowCanvas.h"
#include "window/WindowFloating.h"
#include "window/WindowService.h"

#include "support/EditorSettled.h"
#include "support/MenuBarDriver.h"
#include "support/Screenshots.h"
#include "support/TempDir.h"
#include "support/WidgetDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Component::EditComponent;
using Component::LayerSettingComponent;
using Component::LogComponent;

// The timeline's place and the rows it shows.
struct TimelineView {
    Window::Rect rect;
    int32_t rows = 0;
    bool operator==(const TimelineView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TimelineView& v)
{
    return out << "{" << v.rect.x << ", " << v.rect.y << ", " << v.rect.width << "x" << v.rect.height << ", "
               << v.rows << " rows}";
}

struct Seen {
    TimelineView start;
    bool logShown = false;
    TimelineView afterLog;
    TimelineView afterScriptErrorLog;
    int32_t widthWithLayerSettings = 0;
    TimelineView afterLayerSettingsClosed;
    Window::Rect layerSettingsDocked;
    TimelineView besideLayerSettings;
    bool floated = false;
    bool frameless = false;
    std::vector<std::wstring> windowMenu;
    bool dockedBack = false;
    Window::Rect layerSettingsDockedBack;
    TimelineView besideLayerSettingsDockedBack;
    // Every other kind of setting window, floated.
    std::vector<std::wstring> settingWindowsWithSystemFrame;
    bool maximised = false;
    bool modified = false;
    std::vector<std::wstring> exitButtons;
    // The next start.
    bool reloadedFloating = false;
    bool reloadedMaximised = false;
};

enum class Run { Session, NextStart, Done };
Run run = Run::Done;
Seen* seen = nullptr;

TimelineView timelineView()
{
    EditComponent* timeline = EditComponent::instance();
    return {timeline->clientRect, timeline->visibleLayerCount};
}

QPoint centreOf(const Window::Rect& r)
{
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// A click on the icon of the layer settings' title, in whichever window
// they live, with the menu it opens answered by the item `choice`; the
// items the menu offered are kept.
void chooseFromLayerSettingsIcon(const QString& choice, std::vector<std::wstring>* items = nullptr)
{
    LayerSettingComponent* panel = LayerSettingComponent::instance();
    ::Test::whenPopupOpens([choice, items](QWidget* popup) {
        if (items)
            for (QAction* action : popup->actions())
                if (!action->isSeparator())
                    items->push_back(action->text().toStdWString());
        EXPECT_TRUE(::Test::chooseInPopup(popup, choice)) << choice.toStdString();
    });
    QTest::mouseClick(panel->hostTarget()->window, Qt::LeftButton, {},
                      centreOf(panel->titleBar->iconButton->visibleRect));
}

void driveSession()
{
    Seen& s = *seen;
    Window::WindowService* service = Window::WindowService::instance();
    // The start's layout is read once the window has its size.
    ASSERT_TRUE(::Test::waitUntilEditorSettled());
    s.start = timelineView();

    // The log shown and hidden again from the Display menu: the timeline
    // gets back exactly its place and rows.
    ::Test::runMenuBarItem(L"ログ表示");
    s.logShown = !LogComponent::instance()->isHidden();
    ::Test::runMenuBarItem(L"ログ表示");
    s.afterLog = timelineView();
    // The log opens itself on a script error; closed from the menu.
    LogComponent::instance()->showScriptError(L"[string \"test\"]:1: error");
    ::Test::runMenuBarItem(L"ログ表示");
    s.afterScriptErrorLog = timelineView();

    // The layer settings open beside the timeline and close by their own
    // close button, once the click has returned.
    ::Test::runMenuBarItem(LayerSettingComponent::panelTitle);
    LayerSettingComponent* panel = LayerSettingComponent::instance();
    s.widthWithLayerSettings = EditComponent::instance()->clientRect.width;
    QTest::mouseClick(service->mainWindow, Qt::LeftButton, {}, centreOf(panel->titleBar->buttons.front()->visibleRect));
    ::Test::waitUntil([&] { return panel->isHidden() && timelineView().rect.width == s.start.rect.width; });
    s.afterLayerSettingsClosed = timelineView();

    // Floated from the title's icon and docked again from the window's
    // menu: the panel and the timeline are back at their places.
    ::Test::runMenuBarItem(LayerSettingComponent::panelTitle);
    s.layerSettingsDocked = LayerSettingComponent::instance()->clientRect;
    s.besideLayerSettings = timelineView();
    chooseFromLayerSettingsIcon(QStringLiteral("ウィンドウを分離"));
    s.floated = ::Test::waitUntil([] { return LayerSettingComponent::instance()->isFloating(); });
    if (!s.floated)
        return;
    Window::WindowCanvas* window = LayerSettingComponent::instance()->floating->window;
    s.frameless = window->windowFlags().testFlag(Qt::FramelessWindowHint);
    ::Test::saveScreenshot(window->grab().toImage(), "floating-layer-settings");
    chooseFromLayerSettingsIcon(QStringLiteral("ウィンドウを統合"), &s.windowMenu);
    s.dockedBack = ::Test::waitUntil([] { return !LayerSettingComponent::instance()->isFloating(); });
    s.layerSettingsDockedBack = LayerSettingComponent::instance()->clientRect;
    s.besideLayerSettingsDockedBack = timelineView();

    // Every other setting window floats without a system frame too.
    for (const wchar_t* title : {L"色設定", L"テキスト編集", L"時間制御編集"}) {
        const auto live = [service, title] { return service->registry.at(title).client; };
        if (!service->registry.count(title) || !live()) {
            s.settingWindowsWithSystemFrame.push_back(std::wstring(title) + L" (missing)");
            continue;
        }
        live()->setFloating(true);
        if (!::Test::waitUntil([&] { return live()->isFloating(); })) {
            s.settingWindowsWithSystemFrame.push_back(std::wstring(title) + L" (not floated)");
            continue;
        }
        if (!live()->floating->window->windowFlags().testFlag(Qt::FramelessWindowHint))
            s.settingWindowsWithSystemFrame.push_back(title);
        live()->setFloating(false);
        ::Test::waitUntil([&] { return !live()->isFloating(); });
    }

    // Floated again and maximised from the window's menu; the program ends
    // with it so.
    chooseFromLayerSettingsIcon(QStringLiteral("ウィンドウを分離"));
    if (!::Test::waitUntil([] { return LayerSettingComponent::instance()->isFloating(); }))
        return;
    chooseFromLayerSettingsIcon(QStringLiteral("最大化"));
    s.maximised = ::Test::waitUntil(
        [] { return LayerSettingComponent::instance()->floating->window->isMaximized(); });

    // An edit leaves the project modified: closing the editor asks whether
    // to save, in the interface's language; "No" ends it without saving.
    panel = LayerSettingComponent::instance();
    QTest::mouseClick(panel->floating->window, Qt::LeftButton, {}, centreOf(panel->lockButton->visibleRect));
    if (auto* undo = Undo::UndoService::instance())
        s.modified = undo->isModified();
    Dialog::setShowBoxesWithoutScreen(true);
    ::Test::whenModalOpens([](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) {
            ADD_FAILURE() << "the exit question is no message box";
            if (auto* dialog = qobject_cast<QDialog*>(window))
                dialog->reject();
            return;
        }
        ::Test::saveScreenshot(box->grab().toImage(), "exit-question");
        QAbstractButton* no = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            seen->exitButtons.push_back(button->text().remove('&').toStdWString());
            if (button->text().contains(QStringLiteral("いいえ")))
                no = button;
        }
        if (no)
            QTest::mouseClick(no, Qt::LeftButton);
        else
            box->reject();
    });
    service->mainFrame()->close();
}

void checkNextStart()
{
    LayerSettingComponent* panel = LayerSettingComponent::instance();
    seen->reloadedFloating = panel && panel->isFloating();
    seen->reloadedMaximised = panel && panel->floating && ::Test::waitUntil([panel] {
                                  return panel->floating->window->isVisible() && panel->floating->window->isMaximized();
                              });
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && qobject_cast<QMainWindow*>(w))
            w->close();
}

void onApplicationCreated()
{
    static Run driven = Run::Done;
    if (driven == run)
        return;
    driven = run;
    if (run == Run::Session)
        QTimer::singleShot(0, qApp, driveSession);
    else if (run == Run::NextStart)
        QTimer::singleShot(0, qApp, checkNextStart);
}

} // namespace

TEST(PanelLayout, PanelsGiveBackTheirPlaceAndAMaximisedFloatingWindowComesBackMaximised)
{
    const std::filesystem::path data = System::FileName::makeExpandedPath(L"%AppData%");
    std::filesystem::create_directories(data);
    ::Test::writeFile(data / "plomer2.ini", "[Window]\r\nx=0\r\ny=0\r\nw=1200\r\nh=800\r\nzoom=0\r\n");
    Seen s;
    seen = &s;
    run = Run::Session;
    qAddPreRoutine(onApplicationCreated);
    EXPECT_EQ(::Test::runProgram(), 0);

    EXPECT_TRUE(s.logShown);
    EXPECT_GT(s.start.rows, 0);
    EXPECT_EQ(s.afterLog, s.start);
    EXPECT_EQ(s.afterScriptErrorLog, s.start);
    EXPECT_LT(s.widthWithLayerSettings, s.start.rect.width);
    EXPECT_EQ(s.afterLayerSettingsClosed.rows, s.start.rows);
    EXPECT_EQ(s.afterLayerSettingsClosed.rect.width, s.start.rect.width);
    EXPECT_TRUE(s.floated);
    // A setting window has the program's own title and frame only.
    EXPECT_TRUE(s.frameless);
    EXPECT_EQ(s.windowMenu, (std::vector<std::wstring>{L"ウィンドウを統合", L"最大化", L"閉じる"}));
    EXPECT_TRUE(s.settingWindowsWithSystemFrame.empty())
        << QString::fromStdWString(s.settingWindowsWithSystemFrame.front()).toStdString();
    EXPECT_TRUE(s.dockedBack);
    EXPECT_GT(s.layerSettingsDockedBack.width, 0);
    EXPECT_GT(s.besideLayerSettingsDockedBack.rect.width, 0);
    EXPECT_TRUE(s.maximised);
    EXPECT_TRUE(s.modified);
    // Qt's standard buttons in Japanese: はい, いいえ, キャンセル.
    ASSERT_EQ(s.exitButtons.size(), 3u);
    for (const wchar_t* text : {L"はい", L"いいえ", L"キャンセル"})
        EXPECT_TRUE(std::any_of(s.exitButtons.begin(), s.exitButtons.end(),
                                [text](const std::wstring& b) { return b.find(text) != std::wstring::npos; }))
            << QString::fromStdWString(text).toStdString();

    // Saved maximised, and so it comes back.
    const std::string saved = ::Test::readFile(data / "plomer2.ini");
    const size_t section = saved.find("[Window.layer.setting]");
    ASSERT_NE(section, std::string::npos) << saved;
    const std::string layer = saved.substr(section, saved.find("\n[", section + 1) - section);
    EXPECT_NE(layer.find("floating=1"), std::string::npos) << layer;
    EXPECT_NE(layer.find("zoom=1"), std::string::npos) << layer;
    Dialog::setShowBoxesWithoutScreen(false);
    run = Run::NextStart;
    qAddPreRoutine(onApplicationCreated);
    EXPECT_EQ(::Test::runProgram(), 0);
    run = Run::Done;
    EXPECT_TRUE(s.reloadedFloating);
    EXPECT_TRUE(s.reloadedMaximised);
    seen = nullptr;
}
