#pragma once

#include "undo/UndoHistory.h"

#include <memory>

namespace Edit {
class Object;
}

namespace Undo {

// Records the steps of editing commands into the current scene's history.
// A command opens a step inside its edit transaction, pushes items before it
// changes the model, and the end of the transaction commits the step.
class UndoService {
public:
    // The "UndoMax" default: the number of steps a history keeps.
    static constexpr int defaultUndoMax = 100;

    UndoService();
    ~UndoService();
    UndoService(const UndoService&) = delete;
    UndoService& operator=(const UndoService&) = delete;

    static UndoService* instance();

    // Points the service at the history of the scene made current (null: none).
    void setHistory(UndoHistory* history) { history_ = history; }
    UndoHistory* history() const { return history_; }

    // Starts recording a step: the step-open flag is set and pending items
    // from an earlier, abandoned step are dropped.
    void openStep();
    void clearPendingItems();
    void push(std::unique_ptr<UndoItem> item);
    // Records the layer-range value of a control object before a change.
    void pushObjectLayerRange(const std::shared_ptr<Edit::Object>& object);
    // Closes the pending step into the current history.
    void commit();

    bool isStepOpen() const { return stepOpen_; }
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }
    int undoMax() const { return undoMax_; }
    void setUndoMax(int max) { undoMax_ = max; }
    size_t pendingCount() const { return pending_.size(); }

    bool canUndo() const;
    bool canRedo() const;

private:
    UndoHistory* history_ = nullptr;
    UndoStep pending_;
    bool stepOpen_ = false;
    bool modified_ = false;
    int undoMax_ = defaultUndoMax;
};

// The mix-in that reaches the undo service; holds only its pointer.
class UndoInstance {
public:
    UndoInstance() : undoService_(UndoService::instance()) {}

protected:
    UndoService* undoService_;
};

} // namespace Undo
