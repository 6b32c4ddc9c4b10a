#pragma once

#include "undo/UndoItem.h"

#include <memory>

namespace Undo {

// The one kind of undo item: a shared owner of the target (so a deleted
// element stays alive while a step refers to it) with a before and an after
// record. The record type D supplies:
//   void capture(const T& target);
//   static bool commit(D& before, D& after);   // still records a change?
//   void restore(const std::shared_ptr<T>& target, Edit::UpdateSection& edit) const;
template <typename T, typename D>
class UndoItemTemplate : public UndoItem {
public:
    UndoItemTemplate(std::shared_ptr<T> target, D before, D after)
        : target_(std::move(target)), before_(std::move(before)), after_(std::move(after))
    {
    }

    bool commit() override
    {
        captureAfter();
        return D::commit(before_, after_);
    }
    void captureBefore() override { before_.capture(*target_); }
    void captureAfter() override { after_.capture(*target_); }
    void restoreBefore(Edit::UpdateSection& edit) override { before_.restore(target_, edit); }
    void restoreAfter(Edit::UpdateSection& edit) override { after_.restore(target_, edit); }

    const std::shared_ptr<T>& target() const { return target_; }
    const D& before() const { return before_; }
    const D& after() const { return after_; }

private:
    std::shared_ptr<T> target_;
    D before_;
    D after_;
};

} // namespace Undo
