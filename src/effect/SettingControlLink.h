#pragma once

#include <functional>
#include <string>

namespace Component {
class EffectSetting;
}

namespace Effect {

class EffectItem;
class EffectItemYUV;

// What effects may do to the item controls of their block in the object
// settings window when they customise them (EffectBase::setupControl). The
// block lives in the window libraries, which register their implementation
// while the settings window exists; without one the controls stay as they
// were built. Main thread only.
class SettingControlLink {
public:
    virtual ~SettingControlLink() = default;
    // Makes a press on the row of `item` in `block` send the block's effect
    // its file action (EffectEvent::FileAction). False when the block shows
    // no row for the item (a folded group, or no such item).
    virtual bool bindEffectCallback(Component::EffectSetting& block, const EffectItem& item) = 0;
    // Makes the number row of `item` show its values through `toDisplay`
    // and take typed values back through `fromDisplay`, in shown steps of
    // `step`. Both receive the flag the row's slider passes (true for the
    // slider of the object's last value). False when the block shows no
    // number row for the item.
    virtual bool setValueConverter(Component::EffectSetting& block, const EffectItem& item,
                                   std::function<double(double, bool)> toDisplay,
                                   std::function<double(double, bool)> fromDisplay, double step) = 0;
    // Gives the file row of `file` an icon button with the tooltip
    // "YUVの設定" that opens the menu of `yuv`: its colour space and its
    // range (greyed when `rangeFixed`). A choice is one undoable edit of
    // the block's effect. False when the block shows no file row for it.
    virtual bool addYuvButton(Component::EffectSetting& block, const EffectItem& file, EffectItemYUV& yuv,
                              bool rangeFixed) = 0;
    // Whether the settings window shows play positions as frame numbers.
    virtual bool displayPositionByFrame(const Component::EffectSetting& block) const = 0;
};

void setSettingControlLink(SettingControlLink* link);
SettingControlLink* getSettingControlLink();

// The customisation the effects with a file row share: a press on the row
// of `item` sends the effect its file action. Nothing happens (false)
// without an item, without a registered settings window, or when the block
// shows no row for the item.
bool bindFileAction(Component::EffectSetting& block, const EffectItem* item);

// Shows the play position `item` as frame numbers of media at `frameRate`
// frames per second when the settings window asks for frame numbers: frame
// n + 1 for a value of n / rate seconds (frames count from 1), n frames for
// a difference (the converters' flag). Nothing happens (false) without an
// item, a registered settings window or a usable rate, when the option is
// off, or when the block shows no number row for the item.
bool showPositionAsFrames(Component::EffectSetting& block, const EffectItem* item, double frameRate);

// What a file action shows: the text in the shared tooltip at the mouse,
// one cursor height below it, kept until the mouse moves away. Nothing is
// shown without the window side's dialog link (a program without windows).
void showFileActionTip(const std::wstring& text);

} // namespace Effect
