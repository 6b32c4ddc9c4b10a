#pragma once

namespace Render {

// A result that an effect's pre-input step (or a nested render) leaves for
// the later steps of the same object: it outlives the request that made it
// and is freed with the last context copy that holds it.
class PreInputBuffer {
public:
    virtual ~PreInputBuffer() = default;
};

} // namespace Render
