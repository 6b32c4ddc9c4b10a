/*
 * Keeps the texts and progress of a strip along a window's bottom edge and draws them on that
 * window's own target. The setters compare new values with the stored ones and paint at once when
 * something differs. Whether the status is empty decides both the background and which text stands
 * at the left.
 */
#include "window/WindowFooter.h"

#include "setting/StyleValue.h"
#include "window/RenderTargetWindow.h"
#include "window/TextSize.h"
#include "window/Translation.h"
#include "window/WindowMouseService.h"

#include <algorithm>
#include <cmath>

namespace Window {

WindowFooter::WindowFooter(RenderTargetWindow& window) : window_(window)
{
    root = &window;
    direct2D = window.direct2D;
}

void WindowFooter::setStatus(const std::wstring& message, const std::wstring* detail, float progress)
{
    std::wstring text = message.empty() ? message : translate(Translate::TranslateMap::Message, message);
    if (detail)
        text += L" " + *detail;
    // With the same text the cursor is left as it is, and equal progress draws nothing, so
    // repeated reports cost little.
    if (text == status_) {
        if (progress != progress_) {
            progress_ = progress;
            paint();
        }
        return;
    }
    status_ = text;
    if (WindowMouseService* mouse = WindowMouseService::instance()) {
        const MouseCursor* cursor = status_.empty() ? &MouseCursor::arrow : &MouseCursor::wait;
        if (mouse->currentCursor != cursor) {
            mouse->currentCursor = cursor;
            mouse->updateWindowCursor();
        }
    }
    progress_ = progress;
    paint();
}

void WindowFooter::setSubText(const std::wstring* left, const std::wstring* right)
{
    bool changed = false;
    if (left && *left != left_) {
        left_ = *left;
        changed = true;
    }
    if (right && *right != right_) {
        right_ = *right;
        changed = true;
    }
    if (changed)
        paint();
}

void WindowFooter::paint()
{
    // Taken again at each paint, so drawing goes to the target the window holds now. Without one,
    // the stored values wait for the next paint.
    target = window_.target;
    if (!target || window_.pixelHeight <= 0)
        return;
    const int32_t h = Setting::Style::footerHeight;
    const int32_t w = window_.pixelWidth;
    DrawScope scope(*this, 0, window_.pixelHeight - h, w, window_.pixelHeight, true);
    StyleBrushList& brushes = window_.styleBrushes;
    if (!status_.empty()) {
        fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(h), brushes[StyleBrush::FooterProgressFirst]);
        // Progress is a fraction of the width: 0.25 in a window 800 wide fills 200 pixels.
        if (progress_ > 0.0f)
            fillRectangle(0, 0, std::trunc(static_cast<float>(w) * progress_), static_cast<float>(h),
                          brushes[StyleBrush::FooterProgressSecond]);
    } else {
        fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(h), brushes[StyleBrush::Footer]);
    }
    const int32_t margin = h / 3;
    const std::wstring& leftText = status_.empty() ? left_ : status_;
    auto format = textFormats->formats[Resource::TextFormatList::Footer].format.createResource();
    const TextSize leftSize = measureText(format, leftText);
    const TextSize rightSize = measureText(format, right_);
    const int32_t rightX = w - rightSize.width - margin;
    const Platform::Draw2D::Brush& text = brushes[StyleBrush::Text];
    drawText(right_, format, text, rightX, (h - rightSize.height) / 2, rightSize.width + 1, rightSize.height + 1);
    int32_t clip = rightX == margin ? w : std::min(w, rightX - margin);
    if (clip < 1)
        clip = 0;
    // Clipping ends a long left text one margin before the right text. With w 800, h 24 and a
    // right text 100 wide, margin is 8, rightX 692 and clip 684.
    DrawScope left(*this, 0, 0, clip, h, false);
    drawText(leftText, format, text, margin, (h - leftSize.height) / 2);
}

} // namespace Window
