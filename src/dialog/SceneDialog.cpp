/*
 * Asks for the settings of a scene in one dialog and paints the colour square of the background
 * colour. open adds items for the values the caller passes, runs the dialog and copies the results
 * back once it is confirmed. While the dialog is up, the connection made in procInitDialog
 * repaints the square through paintPreview; color_ links the two and stays null when no colour is
 * asked.
 */
#include "dialog/SceneDialog.h"

#include "dialog/DialogItemColor.h"
#include "dialog/DialogItemNumber.h"
#include "dialog/DialogItemText.h"
#include "edit/FrameRate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace Dialog {

namespace {

constexpr const wchar_t* nameLabel = L"名前";
constexpr const wchar_t* sizeLabel = L"解像度";
constexpr const wchar_t* frameRateLabel = L"フレームレート";
constexpr const wchar_t* audioRateLabel = L"サンプリングレート";
constexpr const wchar_t* colorLabel = L"背景色";
constexpr int emptyColorGrey = 240;
constexpr size_t colorDigits = 6;

// Rounds to the nearest step and clamps, so components outside 0 to 1 still give a valid QColor:
// 0.5 gives 127.5 and so 128, 1.2 gives 306 and so 255.
int toByte(float component)
{
    return std::clamp(static_cast<int>(std::lround(component * 255.0f)), 0, 255);
}

} // namespace

void SceneDialog::paintPreview(QWidget* swatch, const Media::ColorRGBA& color)
{
    // The cast gives null for a null swatch too, so label is tested before swatch is used.
    auto* label = qobject_cast<QLabel*>(swatch);
    if (!label || swatch->width() <= 0 || swatch->height() <= 0)
        return;
    QPixmap picture(swatch->size());
    QPainter painter(&picture);
    if (color.a > 0.0f) {
        picture.fill(QColor(toByte(color.r), toByte(color.g), toByte(color.b)));
    } else {
        picture.fill(QColor(emptyColorGrey, emptyColorGrey, emptyColorGrey));
        painter.setPen(Qt::black);
        painter.drawLine(0, 0, swatch->width() - 1, swatch->height() - 1);
    }
    painter.end();
    label->setPixmap(picture);
}

void SceneDialog::procInitDialog()
{
    if (!color_ || !color_->swatch)
        return;
    DialogItemColor* item = color_;
    paintPreview(item->swatch, item->color);
    // The edit is also the context object, so the connection ends with it. The handler only paints
    // and leaves item->color alone; after three typed digits, for example, the last picture stays
    // until the sixth arrives.
    QObject::connect(item->edit(), &QLineEdit::textChanged, item->edit(), [item](const QString& text) {
        // Only an empty text or six characters change the preview.
        if (!text.isEmpty() && text.size() != static_cast<int>(colorDigits))
            return;
        Media::ColorRGBA color;
        if (text.isEmpty()) {
            color = Media::ColorRGBA{0.0f, 0.0f, 0.0f, 0.0f};
        } else {
            try {
                color = Media::ColorRGBA::parseHexWide(text.toStdWString().c_str());
            } catch (const std::exception&) {
                // Six characters that do not parse keep the last picture; the exception must not
                // leave a Qt slot.
                return;
            }
        }
        paintPreview(item->swatch, color);
    });
}

bool SceneDialog::open(std::wstring* name, int* width, int* height, int* videoRate, int* videoScale,
                       int* audioRate, Media::ColorRGBA* background)
{
    DialogItemText* nameItem = name ? addText(*name, true) : nullptr;
    if (nameItem)
        nameItem->label = nameLabel;
    DialogItemImageSize* sizeItem = nullptr;
    // Width and height form one item, so if either is missing there is no resolution row.
    if (width && height) {
        sizeItem = addItem(std::make_unique<DialogItemImageSize>(*width, *height, minimumSize, maximumSize));
        sizeItem->label = sizeLabel;
    }
    DialogItemNumber* rateItem = nullptr;
    if (videoRate && videoScale)
        rateItem = addNumber(frameRateLabel, Edit::getFrameRateValue(*videoRate, *videoScale), minimumFrameRate,
                             maximumFrameRate);
    DialogItemInteger* audioItem =
        audioRate ? addInteger(audioRateLabel, *audioRate, minimumAudioRate, maximumAudioRate) : nullptr;
    if (background) {
        color_ = addItem(std::make_unique<DialogItemColor>(*background));
        color_->label = colorLabel;
    }

    if (!create(0))
        return false;
    if (nameItem)
        *name = nameItem->text;
    if (sizeItem) {
        *width = sizeItem->width;
        *height = sizeItem->height;
    }
    if (rateItem) {
        // The dialog edits the rate as one number; here it is split back into the pair of integers
        // the caller keeps.
        const Edit::FrameRate rate = Edit::getFrameRateFromValue(rateItem->value);
        *videoRate = rate.rate;
        *videoScale = rate.scale;
    }
    if (audioItem)
        *audioRate = audioItem->value;
    if (color_)
        *background = color_->color;
    return true;
}

bool inputString(const wchar_t* title, std::wstring& text)
{
    DialogTemplate dialog(title);
    DialogItemText* item = dialog.addText(text, true);
    if (!dialog.create(0))
        return false;
    text = item->text;
    return true;
}

} // namespace Dialog
