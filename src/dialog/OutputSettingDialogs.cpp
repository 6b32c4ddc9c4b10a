/*
 * Asks for writer settings in small modal dialogs. Each open method adds its items filled with the
 * caller's values, runs the dialog through create, and copies the results back after OK. Items are
 * added on every call, so a dialog object is meant for a single open.
 */
#include "dialog/OutputSettingDialogs.h"

#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemNumber.h"

namespace Dialog {

namespace {

// The list's choice, or an empty text when it has none.
std::wstring chosenText(const DialogItemListBox& list)
{
    // Index -1 means no choice; the upper check keeps an index past the end from reading outside
    // the list.
    if (list.selected < 0 || list.selected >= static_cast<int>(list.choices.size()))
        return {};
    return list.choices[static_cast<size_t>(list.selected)];
}

} // namespace

bool AviFileSaveDialog::open(QWidget* owner, const std::vector<std::wstring>& videoTypes, std::wstring& videoType,
                             const std::vector<std::wstring>& audioTypes, std::wstring& audioType)
{
    constexpr int noChoice = -1;
    DialogItemListBox* video = addListBox(VideoLabel, noChoice);
    video->choices = videoTypes;
    // The list starts at -1, so a current text that is not offered does not silently become the
    // first entry.
    video->selectString(videoType);
    DialogItemListBox* audio = addListBox(AudioLabel, noChoice);
    audio->choices = audioTypes;
    audio->selectString(audioType);
    if (!create(0, owner))
        return false;
    videoType = chosenText(*video);
    audioType = chosenText(*audio);
    return true;
}

bool ImageSaveSettingDialog::open(QWidget* owner, int& transparent, int& quality)
{
    // Any nonzero value preselects index 1, and OK writes back the index itself: 5 comes in as
    // "あり" and leaves as 1.
    DialogItemListBox* alpha = addListBox(TransparentLabel, transparent != 0 ? 1 : 0);
    alpha->addString(L"なし");
    alpha->addString(L"あり");
    DialogItemInteger* level = addInteger(QualityLabel, quality, MinimumQuality, MaximumQuality);
    if (!create(0, owner))
        return false;
    transparent = alpha->selected;
    quality = level->value;
    return true;
}

bool InputIntegerDialog::open(QWidget* owner, const std::wstring& label, int& value, int minimum, int maximum)
{
    DialogItemInteger* item = addInteger(label.c_str(), value, minimum, maximum);
    if (!create(0, owner))
        return false;
    value = item->value;
    return true;
}

} // namespace Dialog
