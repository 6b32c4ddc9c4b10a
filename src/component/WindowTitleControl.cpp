/*
 * Runs a title strip that is a control and at the same time hosts child controls in its own
 * container. The container points at the strip's rectangles; procMove renews the one copied
 * rectangle and lays the children out, and procPaint fills the strip, shares its brush and paints
 * them. A press on a docked panel calls the press callback at once. On a floating one
 * procLButtonDown starts a drag, procMouseDrag moves the window, and procLButtonUp calls the
 * callback if no drag came, with windowMoved_ carrying that state between the three.
 */
#include "component/WindowTitleControl.h"

#include "window/DockLayoutMemory.h"
#include "window/Menu.h"
#include "window/StyleBrushList.h"
#include "window/Translation.h"
#include "window/WindowCanvas.h"
#include "window/WindowClient.h"
#include "window/WindowFloating.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QMainWindow>
#include <QMenu>
#include <QWindow>

namespace Component {

using Window::StyleBrush;

// Which menu the icon opens is settled here from the panel's state, and later changes of that
// state do not swap the callback.
WindowTitleControl::WindowTitleControl(Window::WindowControlContainer* container, int32_t height,
                                       std::wstring text, const Platform::Draw2D::Bitmap* panelIcon)
    : WindowControlRenderTarget(container, 0, 0, 0, height), title(std::move(text)), icon(panelIcon),
      height_(height)
{
    // clip and source point at this control's own rectangles and follow them, so the control must
    // stay at its address. inner is a copy that procMove has to renew.
    children.owner = container->owner;
    children.depth = depth;
    children.clip = &visibleRect;
    children.source = &controlRect;
    children.inner = controlRect;
    floatingAtStart_ = container->owner && container->owner->floating;

    // For a height of 24 the icon is a 20 by 20 square at (2, 2), and the label starts at 26.
    iconButton = std::make_unique<Control::BitmapButtonControl>(&children, 2, 2, height - 4, height - 4);
    iconButton->bitmap = icon;
    Window::WindowClient* panel = container->owner;
    if (!floatingAtStart_) {
        // Captures the panel and not this control, of which nothing is used once setFloating has
        // run. Closing the menu without a choice changes nothing.
        iconButton->setClickCallback([panel](Control::ButtonControl*) {
            QMenu menu;
            QAction* detach = menu.addAction(
                QString::fromStdWString(Window::translate(Translate::TranslateMap::Menu, L"ウィンドウを分離")));
            if (Window::trackPopupMenu(menu) == detach && panel)
                panel->setFloating(true);
        });
    } else {
        // The panel may have been docked since the callback was set, so its floating window is
        // looked up at each click.
        iconButton->setClickCallback([this, panel](Control::ButtonControl*) {
            if (!panel || !panel->floating)
                return;
            // The menu opens at the icon's lower left corner, turned from window into screen
            // coordinates.
            const Window::Rect& r = iconButton->controlRect;
            panel->floating->showSystemMenu(hostWindow->mapToGlobal(QPoint(r.x, r.y + r.height)));
        });
    }
    label = std::make_unique<Control::TextControl>(&children, height + 2, 0, 0, 0, L"", Control::TextControl::Left);
    buttonRow = std::make_unique<Control::LayoutControl>(&children, -1, 2, 0, -2, 0.0f, 0.0f, 1.0f, 1.0f);
    updateTitle();
}

// The buttons go before the row they were built on, and all of the controls before `children`.
// Clearing them here keeps that order whatever order the members are declared in.
WindowTitleControl::~WindowTitleControl()
{
    buttons.clear();
    buttonRow.reset();
    label.reset();
    iconButton.reset();
}

// Does not repaint, so the constructor can use it; showTarget adds the repaint. `title` stays the
// untranslated key and is looked up at each call.
void WindowTitleControl::updateTitle()
{
    label->text = Window::translate(Translate::TranslateMap::Menu, title);
    if (styleBrushes)
        label->textBrush = &(*styleBrushes)[StyleBrush::TextDisable];
}

void WindowTitleControl::showTarget(const std::wstring& target)
{
    if (target.empty()) {
        updateTitle();
    } else {
        // Shown as given: a target's label is not passed through the translation.
        label->text = target;
        if (styleBrushes)
            label->textBrush = &(*styleBrushes)[StyleBrush::Text];
    }
    procPaint();
}

void WindowTitleControl::placeRow()
{
    const auto n = static_cast<int32_t>(buttons.size());
    buttonRow->setLayout(-n * height_, 2, 0, -2);
}

// Each button takes a slot as wide as the bar is high, and the row is widened before the button is
// placed. With height 24 the third button sets the row to -72 and stands at 48, 20 wide, which
// leaves a gap of 4. Earlier buttons stay to the left of later ones. The result is owned by
// `buttons` and lives as long as this control.
Control::BitmapButtonControl* WindowTitleControl::addBitmapButton(const Platform::Draw2D::Bitmap* bitmap)
{
    const auto n = static_cast<int32_t>(buttons.size()) + 1;
    buttonRow->setLayout(-n * height_, 2, 0, -2);
    auto button = std::make_unique<Control::BitmapButtonControl>(buttonRow.get(), (n - 1) * height_, 0, height_ - 4, 0);
    button->bitmap = bitmap;
    if (styleBrushes)
        button->backgroundBrush = &(*styleBrushes)[StyleBrush::Background];
    auto* raw = button.get();
    buttons.push_back(std::move(button));
    return raw;
}

Control::IconButtonControl* WindowTitleControl::addIconButton(const Media::Icon& buttonIcon)
{
    const auto n = static_cast<int32_t>(buttons.size()) + 1;
    buttonRow->setLayout(-n * height_, 2, 0, -2);
    auto button = std::make_unique<Control::IconButtonControl>(buttonRow.get(), (n - 1) * height_, 0, height_ - 4, 0);
    button->icon = buttonIcon;
    // With an icon brush and the background brush from procPaint, the button blends into the bar
    // until it is hovered or pressed.
    if (styleBrushes)
        button->iconBrush = &(*styleBrushes)[StyleBrush::Text];
    auto* raw = button.get();
    buttons.push_back(std::move(button));
    return raw;
}

Control::CheckBitmapButtonControl* WindowTitleControl::addCheckBitmapButton(const Platform::Draw2D::Bitmap* on,
                                                                           const Platform::Draw2D::Bitmap* off)
{
    const auto n = static_cast<int32_t>(buttons.size()) + 1;
    buttonRow->setLayout(-n * height_, 2, 0, -2);
    auto button =
        std::make_unique<Control::CheckBitmapButtonControl>(buttonRow.get(), (n - 1) * height_, 0, height_ - 4, 0);
    button->onBitmap = on;
    button->offBitmap = off;
    auto* raw = button.get();
    buttons.push_back(std::move(button));
    return raw;
}

// Uses an ordinary icon button, so the cross takes the next slot: add it last to have it at the
// right end.
Control::IconButtonControl* WindowTitleControl::addCloseButton(Window::WindowClient* panel)
{
    Control::IconButtonControl* button = addIconButton(Control::crossIcon());
    button->setClickCallback([panel](Control::ButtonControl*) {
        if (!panel || panel->isHidden())
            return;
        // For a docked panel this call comes before the panel is hidden.
        if (!panel->isFloating())
            Window::DockLayoutMemory::prepareDockedChange(panel, false);
        panel->setVisible(false);
        // Laid out once the click has returned: hiding may rebuild the row.
        if (auto* service = Window::WindowService::instance())
            QMetaObject::invokeMethod(service->mainFrame(), [service] { service->updateLayout(); }, Qt::QueuedConnection);
    });
    return button;
}

// The press, drag and release handlers use this both as the test for floating and to get the
// window. A missing host window counts as docked.
QWidget* WindowTitleControl::floatingWindow() const
{
    Window::WindowClient* panel = container->owner;
    return panel && panel->floating && hostWindow ? hostWindow->window() : nullptr;
}

void WindowTitleControl::procLButtonDown(int32_t x, int32_t y)
{
    if (floatingWindow()) {
        // Held until the release: a drag moves the window, a click without
        // one calls the press callback then.
        windowMoved_ = false;
        startDrag(x, y, &Window::MouseCursor::arrow);
        return;
    }
    // Docked, there is no window to move, so the press itself is the click.
    if (pressCallback)
        pressCallback(this);
}

void WindowTitleControl::procMouseDrag(int32_t dx, int32_t dy)
{
    QWidget* window = floatingWindow();
    if (!window)
        return;
    // Only the first drag event of a press tries the system move. When that is refused, this event
    // and the later ones move the window below.
    if (!windowMoved_) {
        windowMoved_ = true;
        // Where the desktop moves windows itself, it follows the pointer
        // until the button is released; the press is then over for us.
        QWindow* handle = window->windowHandle();
        if (handle && handle->startSystemMove()) {
            if (mouseService)
                mouseService->releaseCapture();
            return;
        }
    }
    // Moved here: the offset is the pointer's from the press point in the
    // window, so moving the window by it puts the press point back under
    // the pointer.
    window->move(window->pos() + QPoint(dx, dy));
    // The pointer now stands elsewhere in the window without having moved:
    // its next position must not be taken for the one already seen.
    if (mouseService)
        mouseService->lastMoveParam = -1;
}

// After a press on a docked title floatingWindow() is null, which keeps the callback from running
// a second time on release.
void WindowTitleControl::procLButtonUp(int32_t, int32_t)
{
    if (!windowMoved_ && floatingWindow() && pressCallback)
        pressCallback(this);
}

// Without a press callback procPaint ignores hovering, so there is nothing to redraw.
void WindowTitleControl::procMouseEnter()
{
    if (pressCallback)
        procPaint();
}

void WindowTitleControl::procMouseLeave()
{
    if (pressCallback)
        procPaint();
}

void WindowTitleControl::procPickColor(const Window::PickedColor* color)
{
    if (colorPickCallback)
        colorPickCallback(color);
}

void WindowTitleControl::procMove()
{
    // Must be renewed before the layout: the children would otherwise be placed by the old
    // rectangle.
    children.inner = controlRect;
    children.updateLayout();
}

void WindowTitleControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    auto& brushes = *styleBrushes;
    // The highlight tells that the title can be clicked, so it needs a press callback.
    const Platform::Draw2D::Brush& background =
        brushes[hovered && pressCallback ? StyleBrush::GroupingSelect : StyleBrush::Grouping];
    fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height), background);
    iconButton->backgroundBrush = &background;
    // The buttons keep a pointer to the shared brush, so they change with the hover state of the
    // bar. A button of neither kind keeps the brush it has.
    for (auto& button : buttons) {
        if (auto* bitmapButton = dynamic_cast<Control::BitmapButtonControl*>(button.get()))
            bitmapButton->backgroundBrush = &background;
        else if (auto* iconButtonControl = dynamic_cast<Control::IconButtonControl*>(button.get()))
            iconButtonControl->backgroundBrush = &background;
    }
    // The children come after the fill, which would cover them.
    iconButton->procPaint();
    label->procPaint();
    for (auto& button : buttons)
        button->procPaint();
}

} // namespace Component
