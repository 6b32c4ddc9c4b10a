#pragma once

#include "dialog/DialogItemListView.h"
#include "dialog/DialogTemplate.h"
#include "effect/EffectPresetLink.h"

#include <string>
#include <vector>

namespace Dialog {
class DialogItemListBox;
}

namespace Dialog {

// The name, menu label and range of a new effect preset, and the items it
// stores: one checked row per item, the following filters' items listed
// only while the range includes them (their choices kept meanwhile). The
// check boxes change the target list at once; OK writes back the name,
// label and range. Built anew for each showing.
class EffectPresetDialog : public DialogTemplate {
public:
    static constexpr int listHeight = 480;
    static constexpr int itemColumnWidth = 400;
    static constexpr int effectColumnWidth = 200;
    static constexpr int minimumDialogWidth = 640;

    // One row: an item of a target effect; its check box is the item's
    // included flag in the caller's target list.
    class EffectPresetItem : public DialogItemListViewBase::Item {
    public:
        EffectPresetItem(Effect::EffectPresetTargetList::Target& target, size_t item) : target(target), item(item) {}
        std::wstring getText(int column) override;
        void beginEdit(int, DialogItem*) override {}
        void endEdit(int, DialogItem*) override {}
        void setCheck(bool checked) override { target.selection[item].second = checked; }
        bool getCheck() override { return target.selection[item].second; }

        // The caller's list outlives the dialog.
        Effect::EffectPresetTargetList::Target& target;
        size_t item = 0;
    };
    using ListView = DialogItemListView<EffectPresetItem>;

    using DialogTemplate::DialogTemplate;

    bool open(std::wstring& name, std::wstring& label, bool& includeFollowing, Effect::EffectPresetTargetList& targets,
              const std::vector<std::wstring>& labels);

    // Builds the rows again for the range (0 the effect's own items, 1 the
    // following filters' too).
    void fillRows(int range);
    void procInitDialog() override;

private:
    DialogItemListBox* range_ = nullptr;
    Effect::EffectPresetTargetList* targets_ = nullptr;
    ListView* list_ = nullptr;
};

// The preset menu and dialog for the effect framework, registered at
// start-up.
class EffectPresetWindows : public Effect::EffectPresetLink {
public:
    int showPresetMenu(const Effect::PresetMenu& menu) override;
    bool openPresetDialog(const std::wstring& title, std::wstring& name, std::wstring& group, int& targetAll,
                          Effect::EffectPresetTargetList& targets,
                          const std::vector<std::wstring>& groupChoices) override;
};

} // namespace Dialog
