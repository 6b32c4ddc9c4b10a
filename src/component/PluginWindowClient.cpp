/*
 * Takes a native window id and shows that window inside a docked panel. The panel's container
 * holds a title header and, below it, a control that adopts the window, as a widget if it belongs
 * to this process and as a foreign QWindow otherwise. Painting the panel shows the window and
 * hiding the panel hides it. Both paths share the windowShown flag, which also decides whether a
 * move of the control is passed on to the window.
 */
#include "component/PluginWindowClient.h"

#include "control/TextControl.h"
#include "setting/StyleValue.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "window/StyleBrushList.h"
#include "window/WindowCanvas.h"

#include <QWidget>
#include <QWindow>

namespace Component {

PluginWindowClientParams::PluginWindowClientParams(const std::wstring& name) : sectionName("Window." + System::toUtf8(name))
{
}

PluginWindowClient::Control::Control(Window::WindowControlContainer* container, int32_t top, uintptr_t window,
                                     std::wstring title)
    : WindowControl(container, 0, top, 0, 0), name(std::move(title))
{
    QWidget* canvas = hostWindow;
    const auto id = static_cast<WId>(window);
    // The plug-in's window becomes a child of the main window, hidden until
    // its panel is painted.
    if (QWidget* own = id ? QWidget::find(id) : nullptr) {
        widget_ = own;
        own->hide();
        own->setParent(canvas, Qt::Widget);
    } else if (id) {
        foreign_.reset(QWindow::fromWinId(id));
        if (foreign_) {
            foreign_->hide();
            if (canvas) {
                // A foreign window needs a native parent.
                canvas->winId();
                // windowHandle() is null for a widget that has no native window yet, so the
                // winId() call has to come first: it creates one.
                foreign_->setParent(canvas->windowHandle());
            }
        }
    }
    if (!widget_ && !foreign_)
        System::Log::warn("Plugin::CommonWindowClient::CommonWindowClient", L"window not found [%ls]", name.c_str());
}

PluginWindowClient::Control::~Control()
{
    // The window stays the plug-in's: hidden and let go, never destroyed.
    if (widget_) {
        // widget_ is a QPointer, so it is already null here if the plug-in deleted its widget
        // earlier.
        widget_->hide();
        widget_->setParent(nullptr);
    }
    if (foreign_) {
        foreign_->hide();
        foreign_->setParent(nullptr);
    }
}

void PluginWindowClient::Control::placeWindow(bool show)
{
    const QRect rect(controlRect.x, controlRect.y, controlRect.width, controlRect.height);
    if (widget_) {
        widget_->setGeometry(rect);
        widget_->setVisible(show);
    }
    if (foreign_) {
        foreign_->setGeometry(rect);
        foreign_->setVisible(show);
    }
}

void PluginWindowClient::Control::procMove()
{
    // A move while hidden can be dropped, because the next show in procPaint places the window at
    // the rectangle valid by then.
    if (windowShown)
        placeWindow(true);
}

PluginWindowClient::PluginWindowClient(const std::wstring& name, uintptr_t window)
    : PluginWindowClientParams(name),
      WindowClientRenderTarget(name, sectionName.c_str(), DefaultPlacement, Window::KindFixed)
{
    // The controls are built on this container, so its owner, depth and rectangles are set first.
    container_.owner = this;
    container_.depth = depth;
    container_.clip = &clientRect;
    container_.source = &clientRect;
    header_ = std::make_unique<::Control::TitleHeaderControl>(&container_, L"");
    control_ = std::make_unique<Control>(&container_, Setting::Style::titleHeaderHeight + 2, window, name);
    container_.updateLayout();
}

PluginWindowClient::~PluginWindowClient()
{
    control_.reset();
    header_.reset();
}

void PluginWindowClient::procPaint()
{
    if (isHidden())
        return;
    // This comes before the canPaint() test, so the window appears even when the panel itself
    // cannot draw.
    if (!control_->windowShown) {
        control_->windowShown = true;
        control_->placeWindow(true);
    }
    if (!canPaint())
        return;
    {
        ClientScope scope(*this);
        fillRectangle(0, 0, static_cast<float>(clientRect.width), static_cast<float>(clientRect.height),
                      (*styleBrushes)[Window::StyleBrush::Background]);
    }
    for (Window::WindowControl* child : container_.children)
        child->procPaint();
}

void PluginWindowClient::procMove()
{
    container_.updateLayout();
}

void PluginWindowClient::setVisible(bool visible)
{
    WindowClientRenderTarget::setVisible(visible);
    // Only hiding is handled here. Showing waits for the next procPaint, which finds windowShown
    // false and places the window again.
    if (!visible && control_->windowShown) {
        control_->windowShown = false;
        control_->placeWindow(false);
    }
}

void PluginWindowClient::recreateClient()
{
    throw System::Exception::message("Plugin::CommonWindowClient::recreateClient", "not support floating window");
}

} // namespace Component
