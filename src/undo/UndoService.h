#pragma once

#include "system/Config.h"
#include "undo/UndoHistory.h"

#include <memory>
#include <optional>

namespace Edit {
class Object;
struct Layer;
} // namespace Edit
namespace Effect {
class EffectBase;
class EffectItem;
} // namespace Effect

namespace Undo {

// Records the steps of editing commands into the current scene's history
// and walks back and forth through them. A command opens a step inside its
// edit transaction, pushes items before it changes the model, and the end
// of the transaction commits the step.
class UndoService {
public:
    // The "UndoMax" default: the number of steps a history keeps.
    static constexpr int defaultUndoMax = 100;

    // Reads the section "Undo" from the global settings file when that file
    // exists, and writes it back when the service goes.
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

    // --- typed pushes: each captures the before state at once ---
    void pushObjectUpdate(const std::shared_ptr<Edit::Object>& object);
    void pushObjectCreate(const std::shared_ptr<Edit::Object>& object);
    void pushObjectDelete(const std::shared_ptr<Edit::Object>& object);
    // The section list, then every effect of the chain.
    void pushObjectSection(const std::shared_ptr<Edit::Object>& object);
    void pushObjectGroup(const std::shared_ptr<Edit::Object>& object);
    void pushObjectEffect(const std::shared_ptr<Edit::Object>& object);
    void pushObjectFlag(const std::shared_ptr<Edit::Object>& object);
    // Records the layer-range value of a control object before a change.
    void pushObjectLayerRange(const std::shared_ptr<Edit::Object>& object);
    void pushEffectUpdate(const std::shared_ptr<Effect::EffectBase>& effect);
    void pushLayerUpdate(const std::shared_ptr<Edit::Layer>& layer);
    // The timeline's layer header records moved, inserted and deleted layers.
    void pushLayerMove(const std::shared_ptr<Edit::Layer>& layer);
    void pushLayerCreate(const std::shared_ptr<Edit::Layer>& layer);
    void pushLayerDelete(const std::shared_ptr<Edit::Layer>& layer);

    // Closes the pending step into the current history; true when it held a
    // change and went into the history.
    bool commit();
    // Walk one step back or forth in the current history, in a transaction
    // of their own.
    void undo();
    void redo();
    // Undo or redo the next step only when it is a single change of the
    // given parameter item (typing in a text box).
    void undoText(const Effect::EffectItem* item);
    void redoText(const Effect::EffectItem* item);

    bool isStepOpen() const { return stepOpen_; }
    // The gesture that holds the open step (a control, a press), so that
    // only its own end closes it; null when no step is open or no gesture
    // opened it. Opening and committing a step clear it.
    const void* stepOwner() const { return stepOwner_; }
    void setStepOwner(const void* owner) { stepOwner_ = stepOpen_ ? owner : nullptr; }
    bool isModified() const { return modified_; }
    void setModified(bool modified) { modified_ = modified; }
    int undoMax() const { return undoMax_; }
    void setUndoMax(int max) { undoMax_ = max; }
    size_t pendingCount() const { return pending_.size(); }

    bool canUndo() const;
    bool canRedo() const;

private:
    // Whether the step is one effect-value item touching only `item`.
    static bool isTextStep(const UndoStep& step, const Effect::EffectItem* item);
    enum class Walk { Undo, Redo, UndoText, RedoText };
    void restoreStep(UndoStep& step, Walk walk);

    UndoHistory* history_ = nullptr;
    UndoStep pending_;
    bool stepOpen_ = false;
    const void* stepOwner_ = nullptr;
    bool modified_ = false;
    int undoMax_ = defaultUndoMax;

    System::Config::Section section_{"Undo"};
    System::Config::Int undoMaxParameter_{section_, "UndoMax", &undoMax_, defaultUndoMax};
    // Last: destroyed first, so the section is saved while the parameter
    // still exists.
    std::optional<System::Config::SectionBinding> binding_;
};

// The mix-in that reaches the undo service; holds only its pointer.
class UndoInstance {
public:
    UndoInstance() : undoService_(UndoService::instance()) {}

protected:
    UndoService* undoService_;
};

} // namespace Undo
