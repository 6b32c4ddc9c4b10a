#include "undo/UndoService.h"

#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "effect/EffectUndoUpdate.h"
#include "undo/UndoItemTemplate.h"

#include <algorithm>

namespace Undo {

UndoService::UndoService()
{
    if (System::Singleton<System::GlobalSetting>::instance()) {
        System::IniFile& file = System::GlobalSetting::get();
        binding_.emplace(section_, file);
        section_.load(file);
    }
}

UndoService::~UndoService() = default;

UndoService* UndoService::instance()
{
    return System::Singleton<UndoService>::instance();
}

void UndoService::openStep()
{
    stepOpen_ = true;
    stepOwner_ = nullptr;
    clearPendingItems();
}

void UndoService::clearPendingItems()
{
    pending_.clear();
}

void UndoService::push(std::unique_ptr<UndoItem> item)
{
    if (item)
        pending_.push_back(std::move(item));
}

bool UndoService::commit()
{
    stepOpen_ = false;
    stepOwner_ = nullptr;
    UndoStep retained;
    retained.reserve(pending_.size());
    // Move the pending list out first: an item that throws during its commit
    // must not leave half-committed items in the pending step.
    UndoStep items = std::move(pending_);
    pending_.clear();
    for (auto& item : items)
        if (item->commit())
            retained.push_back(std::move(item));
    if (retained.empty() || !history_)
        return false;
    history_->steps.erase(history_->steps.begin(), history_->steps.begin() + history_->cursor);
    history_->cursor = 0;
    history_->steps.push_front(std::move(retained));
    const size_t max = static_cast<size_t>(std::max(undoMax_, 0));
    while (history_->steps.size() > max)
        history_->steps.pop_back();
    modified_ = true;
    return true;
}

bool UndoService::canUndo() const
{
    return history_ && history_->cursor < static_cast<int>(history_->steps.size());
}

bool UndoService::canRedo() const
{
    return history_ && history_->cursor > 0;
}

void UndoService::restoreStep(UndoStep& step, Walk walk)
{
    Edit::EditService* service = Edit::EditService::instance();
    if (!service)
        return;
    // The transaction records nothing: restoring makes no new step.
    Edit::UpdateSection edit(service);
    edit.notifyObject = edit.refreshTimeSetting = true;
    if (walk == Walk::Undo || walk == Walk::UndoText) {
        for (auto it = step.rbegin(); it != step.rend(); ++it)
            (*it)->restoreBefore(edit);
    } else {
        for (auto& item : step)
            item->restoreAfter(edit);
    }
    if (walk == Walk::UndoText || walk == Walk::RedoText) {
        // The text box being typed in keeps its editor; the rows are
        // refreshed in place instead, so that it shows the restored text.
        edit.rebuildSetting = edit.refreshTimeSetting = edit.refreshColorSetting = false;
        edit.refreshSetting = true;
    }
}

void UndoService::undo()
{
    // Text typed just before is newer than any step the walk would take: it
    // goes into the history first, as the steps its keys make.
    Edit::TypedEdits::settleCurrent();
    if (!canUndo())
        return;
    UndoStep& step = history_->steps[history_->cursor++];
    System::Log::info("Undo::UndoService::undo", "Undo: %d", static_cast<int>(step.size()));
    restoreStep(step, Walk::Undo);
}

void UndoService::redo()
{
    // Text typed just before is newer than any step the walk would take: it
    // goes into the history first, as the steps its keys make.
    Edit::TypedEdits::settleCurrent();
    if (!canRedo())
        return;
    UndoStep& step = history_->steps[--history_->cursor];
    System::Log::info("Undo::UndoService::redo", "Redo: %d", static_cast<int>(step.size()));
    restoreStep(step, Walk::Redo);
}

bool UndoService::isTextStep(const UndoStep& step, const Effect::EffectItem* item)
{
    using EffectItem = UndoItemTemplate<Effect::EffectBase, Effect::EffectUndoUpdate>;
    if (step.size() != 1)
        return false;
    const auto* record = dynamic_cast<const EffectItem*>(step.front().get());
    if (!record)
        return false;
    const Effect::EffectItemList& items = record->target()->items;
    return record->before().hasOnlyEffectItem(items, item) && record->after().hasOnlyEffectItem(items, item);
}

void UndoService::undoText(const Effect::EffectItem* item)
{
    // Text typed just before is newer than any step the walk would take: it
    // goes into the history first, as the steps its keys make.
    Edit::TypedEdits::settleCurrent();
    if (!canUndo() || !isTextStep(history_->steps[history_->cursor], item))
        return;
    UndoStep& step = history_->steps[history_->cursor++];
    System::Log::info("Undo::UndoService::undoText", "UndoText: %d", static_cast<int>(step.size()));
    restoreStep(step, Walk::UndoText);
}

void UndoService::redoText(const Effect::EffectItem* item)
{
    // Text typed just before is newer than any step the walk would take: it
    // goes into the history first, as the steps its keys make.
    Edit::TypedEdits::settleCurrent();
    if (!canRedo())
        return;
    UndoStep& step = history_->steps[--history_->cursor];
    if (!isTextStep(step, item)) {
        ++history_->cursor;
        return;
    }
    System::Log::info("Undo::UndoService::redoText", "Redo: %d", static_cast<int>(step.size()));
    restoreStep(step, Walk::RedoText);
}

} // namespace Undo
