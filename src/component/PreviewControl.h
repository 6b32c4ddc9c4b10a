#pragma once

#include "component/PreviewVideoControl.h"
#include "control/ScrollBarControl.h"
#include "control/TextControl.h"
#include "window/WindowControl.h"

#include <cstdint>
#include <memory>

namespace Platform::Draw2D {
class Bitmap;
}
namespace Window {
class BaseMenu;
}
namespace Media {
class ImageBuffer;
}

namespace Component {

// The zoom 0, which fits the image into the view, in the zoom menus and
// the zoom button's tip.
inline constexpr const wchar_t* fitZoomText = L"ウィンドウサイズ";

struct PreviewRecord;

// The area of the preview that holds the frame: where and how large the
// image is drawn for the display zoom (0 fits it into the view), scroll
// bars while the zoomed image is larger than the view, and the zoom steps
// as menu items. Main thread only.
class PreviewControl : public Window::WindowControlRenderTarget {
public:
    struct ImageRect {
        float left = 0, top = 0, right = 0, bottom = 0;
        bool operator==(const ImageRect&) const = default;
    };

    PreviewControl(int32_t& zoom, Window::WindowControlContainer* container, int32_t x, int32_t y, int32_t w,
                   int32_t h);
    ~PreviewControl() override;

    void procPaint() override;
    void procMove() override;

    // The edit-preview hand-over: the record's image becomes the shown
    // picture, and its new anchors replace the image control's.
    void updateImage(PreviewRecord& record);
    // A picture of the frame to show (playback); null shows none.
    void setBitmap(std::shared_ptr<Platform::Draw2D::Bitmap> picture);
    // In the image control's coordinates; may switch the scroll bars.
    ImageRect getImageRect();
    void setScrollRange(bool on, int32_t contentWidth, int32_t contentHeight);
    void setScrollPosition(int32_t horizontal, int32_t vertical);
    int32_t getFitZoom();
    // The zoom steps of "PreviewZoom" (system.conf [Config]); choosing one
    // sets the display zoom.
    void addZoomMenuItems(const Window::BaseMenu& menu);
    void setZoom(int32_t value);
    // A copy of an 8-bit RGBA frame as a picture to draw, shown opaque;
    // null for an empty image.
    static std::shared_ptr<Platform::Draw2D::Bitmap> bitmapOf(const Media::ImageBuffer& image);

    int32_t& zoom;
    std::shared_ptr<Platform::Draw2D::Bitmap> bitmap;
    bool scrolling = true;
    Control::LayoutControl inner;
    PreviewVideoControl imageControl;
    Control::ScrollBarControl horizontalBar;
    Control::ScrollBarControl verticalBar;

private:
    int32_t barSize() const;
    static float centreFraction(const Control::ScrollBarControl& bar);
    void layoutChildren();
};

} // namespace Component
