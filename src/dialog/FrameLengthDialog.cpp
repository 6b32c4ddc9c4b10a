/*
 * Keeps a seconds field and a frames field in step, converting with the rate and scale given to
 * the constructor. Each textChanged signal of either field runs synchronise, which compares both
 * texts with the ones it stored last to find the field that changed. It stores the text it is
 * about to write as well, so the signal raised by its own write finds no difference and the
 * exchange stops there.
 */
#include "dialog/FrameLengthDialog.h"

#include "dialog/DialogItemNumber.h"
#include "system/Strings.h"

#include <QLineEdit>

#include <cmath>
#include <cwchar>

namespace Dialog {

namespace {

std::wstring trimmed(const QLineEdit* edit)
{
    return edit ? edit->text().trimmed().toStdWString() : std::wstring();
}

void setField(QLineEdit* edit, const std::wstring& text)
{
    if (edit)
        edit->setText(QString::fromStdWString(text));
}

} // namespace

FrameLengthDialog::FrameLengthDialog(const wchar_t* title, int videoRate, int videoScale)
    : DialogTemplate(title), rate_(videoRate), scale_(videoScale)
{
}

DialogItemNumber* FrameLengthDialog::addSeconds(double value, double minimum, double maximum)
{
    return seconds_ = addNumber(secondsLabel, value, minimum, maximum);
}

DialogItemInteger* FrameLengthDialog::addFrames(int value, int minimum, int maximum)
{
    return frames_ = addInteger(framesLabel, value, minimum, maximum);
}

int FrameLengthDialog::frames() const
{
    return frames_ ? frames_->value : 0;
}

std::wstring FrameLengthDialog::secondsText(long long frames) const
{
    if (rate_ <= 0)
        return {};
    // Seconds are scale * frames / rate, worked in double so that nothing is cut: at rate 30 and
    // scale 1, 45 frames give 1.5.
    return DialogItemNumber::formatDecimal(static_cast<double>(scale_) * static_cast<double>(frames) / rate_);
}

std::wstring FrameLengthDialog::framesText(const std::wstring& seconds) const
{
    wchar_t* end = nullptr;
    const double value = System::String::parseDouble(seconds.c_str(), &end);
    // An unmoved end means no number was read. Infinity and NaN are refused because llround has no
    // defined result for them.
    if (end == seconds.c_str() || !std::isfinite(value) || scale_ <= 0)
        return {};
    // Rounds to the nearest frame: 0.5 seconds at 30000/1001 is 14.985, so 15.
    return std::to_wstring(std::llround(static_cast<double>(rate_) * value / scale_));
}

void FrameLengthDialog::synchronise()
{
    if (!seconds_ || !frames_)
        return;
    QLineEdit* framesEdit = frames_->edit();
    QLineEdit* secondsEdit = seconds_->edit();
    const std::wstring framesNow = trimmed(framesEdit);
    const std::wstring secondsNow = trimmed(secondsEdit);
    // The stored texts start empty, so a filled frames field counts as changed on the first call.
    const bool framesChanged = framesNow != lastFrames_;
    const bool secondsChanged = secondsNow != lastSeconds_;
    lastFrames_ = framesNow;
    lastSeconds_ = secondsNow;
    if (framesChanged) {
        wchar_t* end = nullptr;
        const long long count = std::wcstoll(framesNow.c_str(), &end, 10);
        lastSeconds_ = end == framesNow.c_str() ? std::wstring() : secondsText(count);
        setField(secondsEdit, lastSeconds_);
    } else if (secondsChanged) {
        lastFrames_ = framesText(secondsNow);
        setField(framesEdit, lastFrames_);
    }
}

void FrameLengthDialog::procInitDialog()
{
    if (seconds_ && seconds_->edit())
        QObject::connect(seconds_->edit(), &QLineEdit::textChanged, seconds_->edit(), [this] { synchronise(); });
    if (frames_ && frames_->edit())
        QObject::connect(frames_->edit(), &QLineEdit::textChanged, frames_->edit(), [this] { synchronise(); });
    // The seconds field shows the time of the initial frame count at once.
    synchronise();
}

} // namespace Dialog
