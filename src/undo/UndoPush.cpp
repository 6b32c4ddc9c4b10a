// The typed pushes: one item per element a command is about to change.
#include "undo/UndoService.h"

#include "edit/LayerUndo.h"
#include "edit/ObjectUndo.h"
#include "effect/EffectBase.h"
#include "effect/EffectUndoUpdate.h"
#include "undo/UndoItemTemplate.h"

namespace Undo {

namespace {

// An item whose before record is captured now and whose after record starts
// as the record type's defaults.
template <typename T, typename D>
std::unique_ptr<UndoItem> captured(const std::shared_ptr<T>& target)
{
    // The target must not be null, as it is read at once. The after record here is a placeholder
    // that the item's commit captures over.
    D before;
    before.capture(*target);
    return std::make_unique<UndoItemTemplate<T, D>>(target, std::move(before), D{});
}

// For records whose before state the caller gives instead of reading it from the target; the after
// state is still captured at commit.
template <typename T, typename D>
std::unique_ptr<UndoItem> withBefore(const std::shared_ptr<T>& target, D before)
{
    return std::make_unique<UndoItemTemplate<T, D>>(target, std::move(before), D{});
}

} // namespace

void UndoService::pushObjectUpdate(const std::shared_ptr<Edit::Object>& object)
{
    push(captured<Edit::Object, Edit::ObjectUndoUpdate>(object));
}

// Passes -1 where a delete passes the object's layer, so one record type serves both directions.
void UndoService::pushObjectCreate(const std::shared_ptr<Edit::Object>& object)
{
    push(withBefore(object, Edit::ObjectUndoCreateDelete{-1}));
}

// Reads the layer now, so it must be called while that field still holds the object's layer.
void UndoService::pushObjectDelete(const std::shared_ptr<Edit::Object>& object)
{
    push(withBefore(object, Edit::ObjectUndoCreateDelete{object->layer}));
}

void UndoService::pushObjectSection(const std::shared_ptr<Edit::Object>& object)
{
    // Order counts: undo restores a step's items last to first, redo first to last. With two
    // effects, undo restores the second, the first, then the section list; redo starts with the
    // section list.
    push(captured<Edit::Object, Edit::ObjectUndoSection>(object));
    for (const auto& effect : object->effects)
        pushEffectUpdate(effect);
}

void UndoService::pushObjectGroup(const std::shared_ptr<Edit::Object>& object)
{
    push(captured<Edit::Object, Edit::ObjectUndoGroup>(object));
}

void UndoService::pushObjectEffect(const std::shared_ptr<Edit::Object>& object)
{
    push(captured<Edit::Object, Edit::ObjectUndoEffect>(object));
}

void UndoService::pushObjectFlag(const std::shared_ptr<Edit::Object>& object)
{
    push(captured<Edit::Object, Edit::ObjectUndoFlag>(object));
}

void UndoService::pushObjectLayerRange(const std::shared_ptr<Edit::Object>& object)
{
    push(captured<Edit::Object, Edit::ObjectUndoLayerRange>(object));
}

// undoText and redoText take only a step left with one such item; a second retained item makes
// them refuse it.
void UndoService::pushEffectUpdate(const std::shared_ptr<Effect::EffectBase>& effect)
{
    push(captured<Effect::EffectBase, Effect::EffectUndoUpdate>(effect));
}

void UndoService::pushLayerUpdate(const std::shared_ptr<Edit::Layer>& layer)
{
    push(captured<Edit::Layer, Edit::LayerUndoUpdate>(layer));
}

void UndoService::pushLayerMove(const std::shared_ptr<Edit::Layer>& layer)
{
    push(captured<Edit::Layer, Edit::LayerUndoMove>(layer));
}

void UndoService::pushLayerCreate(const std::shared_ptr<Edit::Layer>& layer)
{
    push(withBefore(layer, Edit::LayerUndoCreateDelete{-1}));
}

// The index is read at the call, so push before anything renumbers the layer.
void UndoService::pushLayerDelete(const std::shared_ptr<Edit::Layer>& layer)
{
    push(withBefore(layer, Edit::LayerUndoCreateDelete{layer->index}));
}

} // namespace Undo
