#pragma once

#include "dialog/DialogTemplate.h"
#include "plugin/AviFileSave.h"

#include <string>
#include <vector>

namespace Dialog {

// The settings dialogs of the built-in writers, each titled with the
// writer's name and run over the owner (the save dialog whose panel opened
// it, else the main window). Each returns true on OK with the chosen values
// written back; Cancel leaves them. Main thread only.

// The AVI writer's pixel and sample formats: a video and an audio list
// preselected by the current texts. A list left without a choice (a text
// that is not offered) gives an empty text.
class AviFileSaveDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* VideoLabel = Plugin::AviFileSave::VideoLabel;
    static constexpr const wchar_t* AudioLabel = Plugin::AviFileSave::AudioLabel;

    using DialogTemplate::DialogTemplate;

    bool open(QWidget* owner, const std::vector<std::wstring>& videoTypes, std::wstring& videoType,
              const std::vector<std::wstring>& audioTypes, std::wstring& audioType);
};

// The numbered image writer's PNG transparency ("なし" index 0, "あり" index
// 1) and JPEG quality (1 to 100).
class ImageSaveSettingDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* TransparentLabel = L"PNG透明色";
    static constexpr const wchar_t* QualityLabel = L"JPEG品質";
    static constexpr int MinimumQuality = 1;
    static constexpr int MaximumQuality = 100;

    using DialogTemplate::DialogTemplate;

    bool open(QWidget* owner, int& transparent, int& quality);
};

// One integer between the limits under the label.
class InputIntegerDialog : public DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;

    bool open(QWidget* owner, const std::wstring& label, int& value, int minimum, int maximum);
};

} // namespace Dialog
