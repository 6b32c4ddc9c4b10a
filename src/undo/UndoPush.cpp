#include "undo/UndoService.h"

#include "edit/ObjectUndo.h"
#include "undo/UndoItemTemplate.h"

namespace Undo {

void UndoService::pushObjectLayerRange(const std::shared_ptr<Edit::Object>& object)
{
    Edit::ObjectUndoLayerRange before;
    before.capture(*object);
    push(std::make_unique<UndoItemTemplate<Edit::Object, Edit::ObjectUndoLayerRange>>(object, before,
                                                                                    Edit::ObjectUndoLayerRange{}));
}

} // namespace Undo
