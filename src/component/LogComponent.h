#pragma once

#include "control/ScrollBarControl.h"
#include "control/TextControl.h"
#include "resource/ResourceService.h"
#include "sync/Timer.h"
#include "system/LogService.h"
#include "window/WindowClient.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Component {

class LogComponent;

// The lines of the log view, newest at the bottom, each in its level's
// colour. While shown it looks every 200 ms whether the logger added lines
// and then scrolls to the newest. Main thread only.
class LogViewControl : public Window::WindowControlRenderTarget, public Resource::FontResource {
public:
    static constexpr int refreshMilliseconds = 200;

    LogViewControl(LogComponent& owner, int32_t x, int32_t y, int32_t w, int32_t h);
    ~LogViewControl() override;

    void procPaint() override;
    void procMove() override;

    // The timer's work: takes the logger's new lines, if any.
    void refresh();

    LogComponent& owner;
    std::shared_ptr<Platform::Text::TextFormat> textFormat;
    int32_t lineHeight = 1;
    int32_t visibleLines = 1;
    // The top visible line counted from the oldest.
    int32_t firstLine = 0;
    int32_t totalLines = 0;
    int32_t horizontalOffset = 0;
    uint32_t lastRevision = 0;
    bool running = false;
    std::vector<System::LogService::Entry> shownLines;
    Sync::Timer timer;

private:
    void setRunning(bool run);
};

// The dockable log view with its scroll bars and menu (copy, clear, log
// settings). Main thread only.
class LogComponent : public Window::WindowClientRenderTarget, public Resource::FontResource {
public:
    static constexpr const wchar_t* panelTitle = L"ログ表示";
    static constexpr const char* sectionName = "Window.log";
    // Lines one scroll step moves.
    static constexpr int32_t linesPerStep = 3;
    // How far past the panel's width the lines can be scrolled.
    static constexpr int32_t horizontalReach = 4096;

    LogComponent();
    ~LogComponent() override;

    static LogComponent* instance();
    // A log line as shown: the names of anonymous functions shortened to
    // "<lambda>", as wide text.
    static std::wstring shownText(const std::string& line);

    void procPaint() override;
    void procMove() override;
    void procRButtonDown(int32_t x, int32_t y) override;
    void procMouseDrag(int32_t dx, int32_t dy) override;
    void procMouseWheel(int32_t x, int32_t y, int32_t delta) override;
    void procContextMenu(int32_t x, int32_t y) override;
    void buildContextMenu(QMenu& menu) override;
    void recreateClient() override;

    // Copy, clear, the options and the window entries.
    void fillContextMenu(QMenu& menu);
    void updateScrollBars();
    // The whole view list, oldest first, each line ended by CR LF.
    static std::wstring copyText();
    static void clearLog();
    // A script failed (main thread): the panel comes into view for an
    // error it was not brought up for before, so that scripts failing on
    // every frame do not bring it back each time the user closes it.
    void showScriptError(const std::wstring& text);

    Window::WindowControlContainer container;
    std::unique_ptr<Control::TitleHeaderControl> header;
    std::unique_ptr<Control::ScrollBarControl> verticalBar;
    std::unique_ptr<Control::ScrollBarControl> horizontalBar;
    std::unique_ptr<LogViewControl> view;
    int32_t grabLine = 0;
    int32_t grabOffset = 0;
};

} // namespace Component
