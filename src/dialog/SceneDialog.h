#pragma once

#include "dialog/DialogTemplate.h"
#include "media/Color.h"

#include <string>

namespace Dialog {

class DialogItemColor;

// The settings of a scene: name, resolution, frame rate, sampling rate and
// background colour; an item is asked only for a value that is given. The
// colour preview follows the typing.
class SceneDialog : public DialogTemplate {
public:
    // 32 to 16384 pixels each way may be typed. Stored projects with smaller
    // scenes still load (the project file takes any positive size); their
    // size has to be raised only when their settings are confirmed here.
    static constexpr int minimumSize = 32;
    static constexpr int maximumSize = 16384;
    static constexpr double minimumFrameRate = 0.001;
    static constexpr double maximumFrameRate = 1000.0;
    static constexpr int minimumAudioRate = 1;
    static constexpr int maximumAudioRate = 3072000;

    explicit SceneDialog(const wchar_t* title) : DialogTemplate(title) {}

    // True when confirmed; then every given value is replaced.
    bool open(std::wstring* name, int* width, int* height, int* videoRate, int* videoScale, int* audioRate,
              Media::ColorRGBA* background);

    // The preview square: the colour, or light grey crossed by a diagonal
    // when the colour is empty.
    static void paintPreview(QWidget* swatch, const Media::ColorRGBA& color);

    void procInitDialog() override;

private:
    DialogItemColor* color_ = nullptr;
};

// One line of text under a title; true when confirmed.
bool inputString(const wchar_t* title, std::wstring& text);

} // namespace Dialog
