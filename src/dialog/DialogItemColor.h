#pragma once

#include "dialog/DialogItem.h"
#include "media/Color.h"

class QLabel;
class QLineEdit;

namespace Dialog {

// A colour typed as "RRGGBB" with a swatch at the right end, which the
// owning dialog paints. An empty field is the unset colour.
class DialogItemColor : public DialogItem {
public:
    static constexpr int swatchGap = 4;

    explicit DialogItemColor(const Media::ColorRGBA& color) : color(color) {}

    void create(QWidget* dialog, int x, int y, int width, int height) override;
    bool submit() override;
    // The colour rule on the field's text, for a dialog following the
    // typing; false (with the tip) when refused.
    bool parseText(QLineEdit* edit);
    QLineEdit* edit() const;

    Media::ColorRGBA color;
    QLabel* swatch = nullptr;
};

} // namespace Dialog
