/*
 * Places the picture of a frame in the preview area and keeps zoom, scroll bars and image
 * rectangle in step. getImageRect works out the rectangle from the bitmap, the zoom and the inner
 * area, and as a side effect switches or resizes the scroll bars through setScrollRange. Dragging
 * a bar comes back through setScrollPosition, which repaints the image. Pictures arrive through
 * updateImage, which empties the shared record under its locks, or through setBitmap.
 */
#include "component/PreviewControl.h"

#include "component/PreviewRecord.h"
#include "platform/draw2d/Bitmap.h"
#include "render/Nearest.h"
#include "setting/SettingService.h"
#include "setting/StyleValue.h"
#include "system/Singleton.h"
#include "window/Menu.h"

#include <QImage>
#include <QMenu>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Component {

// The QImage only wraps the buffer's pixels, and the conversion to another format makes the copy.
// The buffer must therefore stay unchanged during the call, but not after it.
std::shared_ptr<Platform::Draw2D::Bitmap> PreviewControl::bitmapOf(const Media::ImageBuffer& image)
{
    if (image.width == 0 || image.height == 0 || !image.pixels.data())
        return nullptr;
    // The frame is shown opaque: its alpha is ignored. The conversion writes
    // full alpha into every pixel; a plain copy would keep the frame's own
    // alpha bytes, and where a transparent background left them at zero the
    // window would go on showing whatever it showed there before.
    return std::make_shared<Platform::Draw2D::Bitmap>(
        QImage(image.pixels.data(), int(image.width), int(image.height), int(image.pitch), QImage::Format_RGBX8888)
            .convertToFormat(QImage::Format_RGB32));
}

// The children start out with room for both bars, which matches scrolling being true at first. The
// first setScrollRange(false, ...) then really changes the layout instead of returning early.
PreviewControl::PreviewControl(int32_t& zoom, Window::WindowControlContainer* container, int32_t x, int32_t y,
                               int32_t w, int32_t h)
    : WindowControlRenderTarget(container, x, y, w, h), zoom(zoom), inner(this, 0, 0, 0, 0),
      imageControl(*this, &inner, 0, 0, -barSize(), -barSize()),
      horizontalBar(&inner, 0, -barSize(), -barSize(), barSize()),
      verticalBar(&inner, -barSize(), 0, barSize(), -barSize())
{
    // Each callback passes the other bar's present start, so setScrollPosition sees no change
    // there and leaves that bar alone.
    horizontalBar.positionCallback = [this](Control::ScrollBarControl*, int32_t value) {
        setScrollPosition(value, verticalBar.visibleStart);
    };
    verticalBar.positionCallback = [this](Control::ScrollBarControl*, int32_t value) {
        setScrollPosition(horizontalBar.visibleStart, value);
    };
}

PreviewControl::~PreviewControl() = default;

int32_t PreviewControl::barSize() const
{
    return Setting::Style::scrollBarSize;
}

float PreviewControl::centreFraction(const Control::ScrollBarControl& bar)
{
    // Widened to 64 bits before subtracting, so extreme ranges do not overflow. For a range of 0
    // .. 999 with 250 .. 749 visible, the centre is (250 + 749 + 1) / 2 = 500, and 500 / 1000
    // gives 0.5.
    const double count = double(int64_t(bar.rangeMaximum) - bar.rangeMinimum + 1);
    return float(((double(bar.visibleStart) + bar.visibleEnd + 1) / 2.0 - bar.rangeMinimum) / count);
}

void PreviewControl::layoutChildren()
{
    // inner comes first because the other three are laid out inside it.
    for (Window::WindowControl* child :
         {static_cast<Window::WindowControl*>(&inner), static_cast<Window::WindowControl*>(&imageControl),
          static_cast<Window::WindowControl*>(&horizontalBar), static_cast<Window::WindowControl*>(&verticalBar)}) {
        child->procLayout();
        child->procMove();
    }
}

void PreviewControl::procPaint()
{
    if (!canPaint())
        return;
    // The image decides whether the bars show before anything is drawn.
    getImageRect();
    ControlScope scope(*this);
    imageControl.procPaint();
    horizontalBar.procPaint();
    verticalBar.procPaint();
}

void PreviewControl::procMove()
{
    if (!scrolling) {
        layoutChildren();
        return;
    }
    // The centres are read before the layout changes the page sizes and are handed back
    // afterwards, so the same part of the image stays in the middle when the view is resized.
    const float h = centreFraction(horizontalBar), v = centreFraction(verticalBar);
    layoutChildren();
    horizontalBar.setPosition(0, imageControl.controlRect.width);
    horizontalBar.scrollToRatio(h);
    verticalBar.setPosition(0, imageControl.controlRect.height);
    verticalBar.scrollToRatio(v);
}

void PreviewControl::updateImage(PreviewRecord& record)
{
    {
        std::lock_guard lock(record.image.mutex);
        bitmap = bitmapOf(record.image.image);
    }
    {
        std::lock_guard lock(record.anchorMutex);
        // Without new anchors the ones on display stay. The swap avoids copying the list; the old
        // items land in the record and are cleared there.
        if (record.newAnchors) {
            std::swap(record.pendingAnchors.items, imageControl.anchors.items);
            record.pendingAnchors.clear();
            record.newAnchors = false;
        }
    }
    // Layout and painting run after both locks are released, so they do not hold up a render
    // thread that is storing the next frame.
    imageControl.layoutAnchors();
    imageControl.procPaint();
}

void PreviewControl::setBitmap(std::shared_ptr<Platform::Draw2D::Bitmap> picture)
{
    // Nothing is repainted here; the caller does that once the anchors are in order too.
    bitmap = std::move(picture);
}

PreviewControl::ImageRect PreviewControl::getImageRect()
{
    if (!bitmap) {
        setScrollRange(false, 0, 0);
        return {};
    }
    const int64_t wv = inner.controlRect.width, hv = inner.controlRect.height;
    const int64_t bw = bitmap->width(), bh = bitmap->height();
    if (zoom <= 0) {
        setScrollRange(false, 0, 0);
        if (bw == 0 || bh == 0)
            return {};
        // The image is wider in shape than the view, so the width limits it. A 1920 x 1080 image
        // in an 800 x 600 view compares 1152000 with 864000, gets h = 864000 / 1920 = 450 and top
        // = 75, and so spans 75 .. 525.
        if (bw * hv > bh * wv) {
            const float h = float(bh * wv) / float(bw);
            const float top = (float(hv) - h) * 0.5f;
            return {0.0f, top, float(wv), top + h};
        }
        const float w = float(bw * hv) / float(bh);
        const float left = (float(wv) - w) * 0.5f;
        return {left, 0.0f, left + w, float(hv)};
    }
    const float sw = float(bw * zoom) * 0.01f, sh = float(bh * zoom) * 0.01f;
    // Negative when the image is larger than the view. The division truncates towards zero, so an
    // image one pixel too large gives 0 and still counts as fitting.
    int32_t left = int32_t((wv - int64_t(sw)) / 2);
    int32_t top = int32_t((hv - int64_t(sh)) / 2);
    if (left >= 0 && top >= 0) {
        setScrollRange(false, 0, 0);
    } else {
        // Has to run before visibleStart is read, since it may move the bars. If only one
        // direction is too large both bars are still switched on, and the other direction stays
        // centred.
        setScrollRange(true, Render::nearest(sw), Render::nearest(sh));
        if (left < 0)
            left = -horizontalBar.visibleStart;
        if (top < 0)
            top = -verticalBar.visibleStart;
    }
    return {float(left), float(top), float(left) + sw, float(top) + sh};
}

void PreviewControl::setScrollRange(bool on, int32_t contentWidth, int32_t contentHeight)
{
    const int32_t s = barSize();
    if (!on) {
        if (!scrolling)
            return;
        horizontalBar.setLayout(-1, -1, -1, -1);
        verticalBar.setLayout(-1, -1, -1, -1);
        imageControl.setLayout(0, 0, 0, 0);
        scrolling = false;
        return;
    }
    // Bars that have just been switched on start at the middle of the image.
    float h = 0.5f, v = 0.5f;
    if (scrolling) {
        // getImageRect calls this on each paint. Returning for an unchanged size keeps the
        // position the user scrolled to.
        if (horizontalBar.rangeMaximum == contentWidth && verticalBar.rangeMaximum == contentHeight)
            return;
        // The zoom or the image size has changed: the old centres are kept, so zooming holds on to
        // the part being looked at.
        h = centreFraction(horizontalBar);
        v = centreFraction(verticalBar);
    } else {
        horizontalBar.setLayout(0, -s, -s, 0);
        verticalBar.setLayout(-s, 0, 0, 0);
        imageControl.setLayout(0, 0, -s, -s);
        scrolling = true;
    }
    auto apply = [](Control::ScrollBarControl& bar, int32_t content, int32_t page, float fraction) {
        bar.setRange(std::min(content, 0), std::max(content, 0));
        bar.setPosition(bar.visibleStart, bar.visibleEnd);
        bar.setPosition(0, page);
        bar.scrollToRatio(fraction);
        bar.procPaint();
    };
    apply(horizontalBar, contentWidth, imageControl.controlRect.width, h);
    apply(verticalBar, contentHeight, imageControl.controlRect.height, v);
}

void PreviewControl::setScrollPosition(int32_t horizontal, int32_t vertical)
{
    auto move = [this](Control::ScrollBarControl& bar, int32_t value) {
        if (value == bar.visibleStart)
            return;
        const int32_t page = bar.visibleEnd - bar.visibleStart;
        // With a range of 0 .. 3840 and a page of 800 the start is limited to 3040. The inner max
        // covers a page larger than the range, where std::clamp would otherwise get an upper bound
        // below its lower one.
        value = std::clamp(value, bar.rangeMinimum, std::max(bar.rangeMinimum, bar.rangeMaximum - page));
        bar.setPosition(value, value + page);
        bar.procPaint();
        imageControl.procPaint();
    };
    move(horizontalBar, horizontal);
    move(verticalBar, vertical);
}

int32_t PreviewControl::getFitZoom()
{
    if (!bitmap || bitmap->width() == 0 || bitmap->height() == 0)
        return 100;
    const int64_t wv = inner.controlRect.width, hv = inner.controlRect.height;
    // The smaller percentage lets both sides fit: 1920 x 1080 in 800 x 600 gives min(55, 41) = 41.
    // Integer division rounds down, so the result does not exceed the view.
    return int32_t(std::min(hv * 100 / int64_t(bitmap->height()), wv * 100 / int64_t(bitmap->width())));
}

void PreviewControl::setZoom(int32_t value)
{
    // zoom is a reference, so this changes the value the owner passed to the constructor.
    zoom = value;
    imageControl.procPaint();
}

void PreviewControl::addZoomMenuItems(const Window::BaseMenu& menu)
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return;
    std::stringstream list(settings->config.value("PreviewZoom").text);
    std::string entry;
    while (std::getline(list, entry, ',')) {
        int32_t value = -1;
        try {
            size_t used = 0;
            value = std::stoi(entry, &used);
            // Trailing characters make an entry invalid: "100%" uses 3 of 4 characters and is
            // skipped. Empty or too large numbers throw and are skipped as well.
            if (used != entry.size())
                value = -1;
        } catch (const std::exception&) {
            value = -1;
        }
        if (value < 0)
            continue;
        wchar_t text[32];
        std::swprintf(text, std::size(text), L"%d%%", value);
        const Window::MenuItem item =
            menu.insertItem(value == 0 ? std::wstring(fitZoomText) : std::wstring(text), [this, value] {
                setZoom(value);
            });
        if (QAction* action = item.action()) {
            action->setCheckable(true);
            // A zoom reached by dragging, such as 137, leaves every item unchecked unless the list
            // contains it.
            action->setChecked(value == zoom);
        }
    }
}

} // namespace Component
