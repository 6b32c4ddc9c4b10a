#pragma once

#include "dialog/DialogTemplate.h"

#include <string>

namespace Dialog {

class DialogItemInteger;
class DialogItemNumber;

// A length or a time typed either in seconds or in frames of a scene; each
// field follows the other as the user types. The caller adds the seconds
// item, then the frames item, runs the dialog and reads the frames.
class FrameLengthDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* framesLabel = L"フレーム数指定";
    static constexpr const wchar_t* secondsLabel = L"秒数指定";

    FrameLengthDialog(const wchar_t* title, int videoRate, int videoScale);

    DialogItemNumber* addSeconds(double value, double minimum, double maximum);
    DialogItemInteger* addFrames(int value, int minimum, int maximum);
    int frames() const;

    // Takes the fields' texts and, when one of them changed, writes the
    // other from it (the frames field wins when both changed).
    void synchronise();
    void procInitDialog() override;

    // The seconds text of a frame count: "%f" without trailing zeros.
    std::wstring secondsText(long long frames) const;
    // The frames text of a time; empty for a text that is no number.
    std::wstring framesText(const std::wstring& seconds) const;

private:
    int rate_;
    int scale_;
    DialogItemNumber* seconds_ = nullptr;
    DialogItemInteger* frames_ = nullptr;
    std::wstring lastFrames_;
    std::wstring lastSeconds_;
};

} // namespace Dialog
