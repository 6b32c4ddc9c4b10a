#pragma once

#include "media/ComResource.h"
#include "platform/gpu/Objects.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace Shader {

// The fixed lists of pipeline states every draw picks from by index.
// Entries are made on first use; effects and scripts rely on the order.
template <typename T, size_t N>
class StateList {
public:
    Media::ComResource<T>& operator[](size_t index) { return entries_[index]; }
    static constexpr size_t size() { return N; }

protected:
    Media::ComResource<T> entries_[N];
};

// 22 blend states: 0 premultiplied over ("draw"), 4 no blending ("copy"),
// 8 mask ("mask"), 12 add ("add"), the dual-source mixes 5 to 7, ...
class BlendStateList : public StateList<Platform::Gpu::BlendState, 22> {
public:
    BlendStateList();
    // The entry a script names ("draw", "copy", "mask", "add"); none for
    // another name.
    static std::optional<size_t> indexOfName(std::string_view name);
};

// 8 sampler states: 0 "clip", 1 "clamp", 2 "loop", 3 "mirror", 5 "dot",
// 7 opaque-white border.
class SamplerStateList : public StateList<Platform::Gpu::SamplerState, 8> {
public:
    SamplerStateList();
    // The entry a script names ("clip", "clamp", "loop", "mirror", "dot");
    // none for another name.
    static std::optional<size_t> indexOfName(std::string_view name);
};

// 3 rasterizer states: 0 solid without culling, 1 back faces culled,
// 2 wireframe.
class RasterizerStateList : public StateList<Platform::Gpu::RasterizerState, 3> {
public:
    RasterizerStateList();
};

} // namespace Shader
