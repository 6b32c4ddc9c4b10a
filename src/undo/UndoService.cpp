#include "undo/UndoService.h"

#include "system/Singleton.h"

#include <algorithm>

namespace Undo {

UndoService::UndoService() = default;
UndoService::~UndoService() = default;

UndoService* UndoService::instance()
{
    return System::Singleton<UndoService>::instance();
}

void UndoService::openStep()
{
    stepOpen_ = true;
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

void UndoService::commit()
{
    stepOpen_ = false;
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
        return;
    history_->steps.erase(history_->steps.begin(), history_->steps.begin() + history_->cursor);
    history_->cursor = 0;
    history_->steps.push_front(std::move(retained));
    const size_t max = static_cast<size_t>(std::max(undoMax_, 0));
    while (history_->steps.size() > max)
        history_->steps.pop_back();
    modified_ = true;
}

bool UndoService::canUndo() const
{
    return history_ && history_->cursor < static_cast<int>(history_->steps.size());
}

bool UndoService::canRedo() const
{
    return history_ && history_->cursor > 0;
}

} // namespace Undo
