#pragma once

// The undo records of layers (the settings record of a slot).
#include "edit/Layer.h"

#include <memory>
#include <string>

namespace Edit {

class UpdateSection;

struct LayerUndoUpdate {
    int x = 0;
    int y = 0;
    float volume = 100.0f;
    float balance = 0.0f;
    bool hide = false;
    bool lock = false;
    std::wstring name;

    void capture(const Layer& layer);
    static bool commit(LayerUndoUpdate& before, LayerUndoUpdate& after);
    void restore(const std::shared_ptr<Layer>& layer, UpdateSection& edit) const;
};

struct LayerUndoMove {
    int index = -1;

    void capture(const Layer& layer) { index = layer.index; }
    static bool commit(LayerUndoMove& before, LayerUndoMove& after) { return before.index != after.index; }
    void restore(const std::shared_ptr<Layer>& layer, UpdateSection& edit) const;
};

// The slot the record stands in, or -1 when it stands in none.
struct LayerUndoCreateDelete {
    int index = -1;

    void capture(const Layer& layer) { index = layer.index; }
    static bool commit(LayerUndoCreateDelete& before, LayerUndoCreateDelete& after)
    {
        return before.index != after.index;
    }
    void restore(const std::shared_ptr<Layer>& layer, UpdateSection& edit) const;
};

} // namespace Edit
