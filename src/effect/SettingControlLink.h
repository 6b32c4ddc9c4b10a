#pragma once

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

} // namespace Effect
