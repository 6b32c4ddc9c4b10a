#pragma once

#include <string>

namespace Component {
class EffectSetting;
}

namespace Effect {

class EffectItem;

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
};

void setSettingControlLink(SettingControlLink* link);
SettingControlLink* getSettingControlLink();

// The customisation the effects with a file row share: a press on the row
// of `item` sends the effect its file action. Nothing happens (false)
// without an item, without a registered settings window, or when the block
// shows no row for the item.
bool bindFileAction(Component::EffectSetting& block, const EffectItem* item);

// What a file action shows: the text in the shared tooltip at the mouse,
// one cursor height below it, kept until the mouse moves away. Nothing is
// shown without the window side's dialog link (a program without windows).
void showFileActionTip(const std::wstring& text);

} // namespace Effect
