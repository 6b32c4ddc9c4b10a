#pragma once

#include <QImage>

namespace Platform::Draw2D {

// A picture that can be drawn onto a target: pixels kept premultiplied in
// the layout of the target it was made for (or of the picture it came from).
class Bitmap {
public:
    explicit Bitmap(QImage image, float dpiX = 96.0f, float dpiY = 96.0f)
        : image_(std::move(image)), dpiX_(dpiX), dpiY_(dpiY) {}

    const QImage& image() const { return image_; }
    QImage& image() { return image_; }
    uint32_t width() const { return static_cast<uint32_t>(image_.width()); }
    uint32_t height() const { return static_cast<uint32_t>(image_.height()); }
    float dpiX() const { return dpiX_; }
    float dpiY() const { return dpiY_; }

private:
    QImage image_;
    float dpiX_;
    float dpiY_;
};

} // namespace Platform::Draw2D
