/*
 * Shows the logger's lines in a scrollable panel and brings that panel up when a script fails. A
 * timer in the view polls the log's revision; on a change, refresh recounts the lines, has the
 * panel clamp the scroll position and repaints. The scroll state lives in the view, while the
 * panel's updateScrollBars clamps firstLine and mirrors the state to the bars, so code that moves
 * the view calls it before painting. The log's list runs newest first and is shared with the
 * logger, hence the lock around each reading of it.
 */
#include "component/LogComponent.h"

#include "component/PanelSupport.h"
#include "component/ScriptTypingPause.h"
#include "dialog/SettingDialogs.h"
#include "edit/EditService.h"
#include "plugin/ScriptError.h"
#include "resource/TextLayout.h"
#include "setting/StyleValue.h"
#include "system/Clipboard.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QCoreApplication>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <regex>
#include <set>

namespace Component {

namespace {

using Window::StyleBrush;

// The panel's default place: across the bottom (its own area), hidden.
const Window::WindowClientPlacement& defaultPlacement = System::panelPlacement(System::PanelKind::Log);

System::LogService* logService()
{
    return System::Singleton<System::LogService>::instance();
}

Platform::Draw2D::SolidColorBrush colourBrush(uint32_t rgb)
{
    constexpr float unit = 255.0f;
    // Splits 0xRRGGBB into channels from 0 to 1: 0xff8000 gives red 1, green about 0.5 and blue 0,
    // at full opacity.
    return Platform::Draw2D::SolidColorBrush(Platform::Draw2D::ColorF{
        static_cast<float>((rgb >> 16) & 0xff) / unit, static_cast<float>((rgb >> 8) & 0xff) / unit,
        static_cast<float>(rgb & 0xff) / unit, 1.0f});
}

// The script errors that have brought the panel into view, at most
// shownScriptErrorMax of them (then it starts over); main thread.
constexpr size_t shownScriptErrorMax = 256;
std::set<std::wstring>& shownScriptErrors()
{
    // Being static, the set outlives the panel, so a recreated panel does not open again for
    // errors already shown.
    static std::set<std::wstring> texts;
    return texts;
}

bool scenePlaying()
{
    Edit::EditService* edit = Edit::EditService::instance();
    return edit && edit->currentScene() && edit->currentScene()->playing;
}

} // namespace

// ---- view ----

LogViewControl::LogViewControl(LogComponent& panel, int32_t x, int32_t y, int32_t w, int32_t h)
    : WindowControlRenderTarget(&panel.container, x, y, w, h), owner(panel)
{
    // Pointer input goes to the panel beneath (grab, wheel, menu).
    if (mouseService)
        mouseService->removeMouse(this);
    mouseService = nullptr;
    textFormat = textFormats->formats[Resource::TextFormatList::Log].format.createResource();
    Resource::TextLayout probe;
    probe.layout.set(Resource::TextLayout::create(textFormat, L"M"));
    // procMove divides by this height, so it is at least 1 and set before that call.
    lineHeight = std::max(1, static_cast<int32_t>(std::ceil(probe.getMetrics().height)));
    procMove();
}

LogViewControl::~LogViewControl()
{
    // The timer's callback captures this control, so it has to be withdrawn before the control is
    // gone.
    setRunning(false);
}

void LogViewControl::setRunning(bool run)
{
    // procMove calls this on each layout change; the check keeps adding and removing the wait
    // object in pairs.
    if (run == running)
        return;
    Window::WindowService* service = Window::WindowService::instance();
    if (run) {
        timer.setInterval(refreshMilliseconds);
        if (service)
            service->addWaitObject(timer.handle(), [this] { refresh(); });
    } else {
        timer.clear();
        if (service)
            service->removeWaitObject(timer.handle());
    }
    running = run;
}

void LogViewControl::procMove()
{
    // The extra line covers one that is partly visible: 100 pixels at 18 per line give 5 + 1 = 6.
    visibleLines = controlRect.height / lineHeight + 1;
    setRunning(shown && visibleRect.width > 0 && visibleRect.height > 0 && !owner.isHidden());
}

void LogViewControl::refresh()
{
    // lastRevision stays as it was during playback, so lines logged meanwhile are picked up at the
    // first tick after it.
    if (scenePlaying())
        return;
    System::LogService* log = logService();
    if (!log)
        return;
    // Read before the list is counted: a line arriving in between leaves lastRevision behind and
    // is noticed at the next tick. In the reverse order it could be missed.
    const uint32_t revision = log->getRevision();
    if (revision == lastRevision)
        return;
    lastRevision = revision;
    {
        std::lock_guard lock(log->getMutex());
        // firstLine is set past the end, and updateScrollBars pulls it back to the last page. The
        // lock ends with this block because the repaint below takes the same mutex again.
        totalLines = firstLine = static_cast<int32_t>(log->getView().size());
    }
    owner.updateScrollBars();
    owner.procPaint();
}

void LogViewControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    const int32_t w = controlRect.width, h = controlRect.height;
    fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(h), (*styleBrushes)[StyleBrush::Background]);
    shownLines.clear();
    if (System::LogService* log = logService()) {
        std::lock_guard lock(log->getMutex());
        const auto& lines = log->getView();
        const auto n = static_cast<int32_t>(lines.size());
        // firstLine counts from the oldest line, but the list starts with the newest. With 100
        // lines and 6 visible, firstLine 94 gives start 0, the six newest; firstLine 0 gives start
        // 94, the six oldest.
        const int32_t start = std::max(0, n - firstLine - visibleLines);
        // Entries are copied so that the text layout and drawing below run without holding the
        // logger's lock.
        for (int32_t i = start; i < n && i < start + visibleLines; ++i)
            shownLines.push_back(lines[static_cast<size_t>(i)]);
        totalLines = n;
    }
    DrawScope clip(*this, 0, 0, w, h, false);
    for (size_t k = 0; k < shownLines.size(); ++k) {
        const System::LogService::Entry& entry = shownLines[k];
        Resource::TextLayout layout;
        layout.layout.set(Resource::TextLayout::create(textFormat, LogComponent::shownText(entry.text)));
        const auto th = static_cast<int32_t>(std::ceil(layout.getMetrics().height));
        // The first copied line stands on the bottom edge and later ones stack upward: at a height
        // of 100 and 18 per line they start at 82, 64, 46. A line taller than lineHeight also
        // extends upward.
        const int32_t y = h - static_cast<int32_t>(k) * lineHeight - th;
        const auto brush = colourBrush(entry.type ? entry.type->colour : 0xffffff);
        target->drawTextLayout({static_cast<float>(origin.x - horizontalOffset), static_cast<float>(origin.y + y)},
                               *layout.layout.createResource(), brush);
    }
}

// ---- panel ----

LogComponent::LogComponent() : WindowClientRenderTarget(panelTitle, sectionName, defaultPlacement, Window::KindFloatable)
{
    contextMenu = true;
    rightButton = true;
    wheel = true;
    attachContainer(container, *this);
    const int32_t s = Setting::Style::scrollBarSize;
    const int32_t barHeight = s / 2 + 1;
    header = std::make_unique<Control::TitleHeaderControl>(&container, L"ログ");
    const int32_t top = header->layoutH;
    verticalBar = std::make_unique<Control::ScrollBarControl>(&container, -s, top, s, 0);
    horizontalBar = std::make_unique<Control::ScrollBarControl>(&container, 0, -barHeight, -s, barHeight);
    view = std::make_unique<LogViewControl>(*this, 0, top, -s, -barHeight);
    verticalBar->step = linesPerStep;
    // The position is stored as it comes; updateScrollBars then clamps it and brings the bars in
    // line.
    verticalBar->positionCallback = [this](Control::ScrollBarControl*, int32_t position) {
        view->firstLine = position;
        updateScrollBars();
        procPaint();
    };
    horizontalBar->positionCallback = [this](Control::ScrollBarControl*, int32_t position) {
        view->horizontalOffset = position;
        updateScrollBars();
        procPaint();
    };
    // Script errors arrive on the render threads; the panel is shown on the
    // main thread, if it still exists then.
    Plugin::setScriptErrorNotice([](const std::wstring&, const std::wstring& text) {
        // The text is captured by value, as the reference may be gone when the queued call runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [text] {
                // Not while the script is being typed: its half-typed
                // states fail at every key.
                ScriptTypingPause::instance().report(text, [](const std::wstring& shown) {
                    if (LogComponent* panel = LogComponent::instance())
                        panel->showScriptError(shown);
                });
            },
            Qt::QueuedConnection);
    });
}

LogComponent::~LogComponent()
{
    Plugin::setScriptErrorNotice({});
    // The view goes before the bars because its refresh reaches them through the panel.
    view.reset();
    horizontalBar.reset();
    verticalBar.reset();
    header.reset();
}

void LogComponent::showScriptError(const std::wstring& text)
{
    std::set<std::wstring>& shown = shownScriptErrors();
    if (shown.count(text))
        return;
    // With 256 texts stored, the next new one empties the set, so earlier errors can open the
    // panel once more.
    if (shown.size() >= shownScriptErrorMax)
        shown.clear();
    // Recorded even if the panel is already open, so the same error does not reopen it after the
    // user closes it.
    shown.insert(text);
    if (isHidden())
        toggleVisible();
}

LogComponent* LogComponent::instance()
{
    return System::Singleton<LogComponent>::instance();
}

std::wstring LogComponent::shownText(const std::string& line)
{
    // Compiled once, since each painted or copied line passes through here. The match is the
    // shortest possible, so two lambdas in one line are shortened separately instead of losing the
    // text between them.
    static const std::regex lambdaName("<lambda.+?>::operator \\(\\)");
    return System::fromUtf8(std::regex_replace(line, lambdaName, "<lambda>"));
}

void LogComponent::updateScrollBars()
{
    LogViewControl& v = *view;
    // The outer max makes a log shorter than the page start at 0: with 6 visible, 100 lines allow
    // 0 .. 94 and 3 lines allow 0 alone.
    v.firstLine = std::max(0, std::min(v.firstLine, v.totalLines - v.visibleLines));
    if (v.totalLines == 0)
        verticalBar->setRange(-1, 0);
    else
        verticalBar->setRange(0, std::max(v.totalLines - 1, 0));
    // The end is inclusive: firstLine 94 with 6 visible lines spans 94 .. 99.
    verticalBar->setPosition(v.firstLine, v.firstLine + v.visibleLines - 1);
    const int32_t width = clientRect.width;
    horizontalBar->setRange(0, width + horizontalReach);
    horizontalBar->setPosition(v.horizontalOffset, v.horizontalOffset + width);
}

void LogComponent::procPaint()
{
    if (!canPaint())
        return;
    ClientScope scope(*this);
    for (Window::WindowControl* child : container.children)
        child->procPaint();
}

void LogComponent::procMove()
{
    header->procLayout();
    // A hidden header leaves its space to the bar and the view. The view's bottom inset below has
    // to match the horizontal bar's height from the constructor, s / 2 + 1.
    const int32_t top = header->shown ? header->layoutH : 0;
    const int32_t s = Setting::Style::scrollBarSize;
    verticalBar->setLayout(-s, top, s, 0);
    view->setLayout(0, top, -s, -(s / 2 + 1));
    container.updateLayout();
    // Comes after the layout because the clamp depends on the view's visibleLines and the client
    // width.
    updateScrollBars();
}

void LogComponent::procRButtonDown(int32_t x, int32_t y)
{
    startDrag(x, y, &Window::MouseCursor::move);
    grabLine = view->firstLine;
    grabOffset = view->horizontalOffset;
}

void LogComponent::procMouseDrag(int32_t dx, int32_t dy)
{
    // The distances are applied to the position at the press, not the current one. Dragging down
    // 40 pixels at 18 per line moves 2 lines toward the oldest. updateScrollBars clamps the line
    // but not the offset, so the offset is clamped here.
    view->firstLine = grabLine - dy / view->lineHeight;
    view->horizontalOffset = std::clamp(grabOffset - dx, 0, horizontalBar->rangeMaximum);
    updateScrollBars();
    procPaint();
}

void LogComponent::procMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    // Moves the point from the panel's coordinates to the bar's, so that the wheel scrolls with
    // the bar's own step.
    verticalBar->procMouseWheel(x + clientRect.x - verticalBar->visibleRect.x,
                                y + clientRect.y - verticalBar->visibleRect.y, delta);
}

std::wstring LogComponent::copyText()
{
    std::wstring text;
    System::LogService* log = logService();
    if (!log)
        return text;
    std::lock_guard lock(log->getMutex());
    const auto& lines = log->getView();
    // The list is newest first, so walking it backwards gives the text oldest first.
    for (auto entry = lines.rbegin(); entry != lines.rend(); ++entry) {
        text += shownText(entry->text);
        text += L"\r\n";
    }
    return text;
}

void LogComponent::clearLog()
{
    if (System::LogService* log = logService())
        log->clearView();
}

void LogComponent::procContextMenu(int32_t, int32_t)
{
    QMenu menu;
    fillContextMenu(menu);
    Window::trackPopupMenu(menu);
}

void LogComponent::fillContextMenu(QMenu& menu)
{
    addMenuItem(menu, L"ログをコピー", [] { System::Clipboard::setText(copyText()); });
    // clearLog does not paint, so the entry does it to empty the view at once.
    addMenuItem(menu, L"ログをクリア", [this] {
        clearLog();
        procPaint();
    });
    menu.addSeparator();
    buildContextMenu(menu);
}

void LogComponent::buildContextMenu(QMenu& menu)
{
    QMenu* options = addSubMenu(menu, L"オプション");
    addMenuItem(*options, L"ログの設定", [] {
        Dialog::LogSettingDialog dialog(L"ログの設定");
        dialog.open();
    });
    WindowClient::buildContextMenu(menu);
}

void LogComponent::recreateClient()
{
    // Deletes this panel: nothing of it may be touched afterwards.
    recreatePanel<LogComponent>();
}

} // namespace Component
