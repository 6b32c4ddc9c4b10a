#pragma once

#include "effect/EffectBase.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Media {
class ComputeShader;
class PixelShader;
class ResourceBuffer;
} // namespace Media
namespace Platform::Gpu {
class Buffer;
}
namespace Render {
class RenderObjectContext;
}
namespace Menu {
class OptionList;
}

namespace Effect {

class EffectItemCheck;
class EffectItemNumber;

// What the shader filters share: one set of GPU resources per class (its
// CommonResource, made on the registered prototype and shared by every
// instance), images allocated per pass, pixel and compute passes over
// whole images.
namespace ShaderFilter {

// A compiled built-in shader by its file name; throws when the program
// lacks it or the device refuses it.
void load(Media::PixelShader& shader, const char* name);
void load(Media::ComputeShader& shader, const char* name);

// A new image in the pipeline's pixel format, each side cut to the largest
// image side.
ImagePointer newImage(uint32_t width, uint32_t height);

// Whether the object being rendered is a filter object: its first effect
// is the registered "フィルタオブジェクト".
bool isFilterObject(const Render::RenderObjectContext& context);

// Filters with a "サイズ固定" check keep the image's size when it is on
// or when they work on a filter object.
bool keepsSize(const Render::RenderObjectContext& context, const EffectItemCheck& fixedSize);

// An item's value at the context's time held to the item's range (its
// default when not finite): a movement or an edited project file may
// carry any number, and sizes, radii and loop bounds must stay bounded.
double clampedValue(const EffectItemNumber& item, const Render::RenderObjectContext& context);
// The same rounded to a whole number, halves away from zero.
int32_t clampedInt(const EffectItemNumber& item, const Render::RenderObjectContext& context);

// Whether there is no image or it has no pixels: filters hand such an
// image on as it is.
bool isEmpty(const Media::ResourceBuffer* image);

// Binds an entry of the registry's sampler list as pixel sampler 0, unless
// it is bound already.
void bindPixelSampler(size_t index);

// Writes a whole constant block into its buffer.
void upload(const std::shared_ptr<Platform::Gpu::Buffer>& buffer, const void* data);

// The storage-image slots of a compute pass: it writes `target` at u0 and
// reads `source` at u1 (software devices load storage images with less
// work per texel than sampled ones).
constexpr uint32_t TargetSlot = 0;
constexpr uint32_t SourceSlot = 1;

// Whether the image can be bound to a storage slot (its format can).
bool canBindStorage(const Media::ResourceBuffer& image);

// One compute pass from `source` (u1) into `target` (u0) with the
// constants in b0, over groups x by y; both images can bind storage, and
// the pass only reads `source`.
void computePass(Media::ComputeShader& shader, const std::shared_ptr<Platform::Gpu::Buffer>& constants,
                 Media::ResourceBuffer& source, Media::ResourceBuffer& target, uint32_t groupsX, uint32_t groupsY);

// The image reduced by the whole factor t on both axes: each texel the mean
// of a t × t block, edges repeated (the registry's two box-reduction
// passes). Needs the registry's shader list.
ImagePointer reduce(Media::ResourceBuffer& image, int32_t t);

// The options of the registry's figure list (empty without the registry),
// for the mask and map items.
const Menu::OptionList* figureOptions();

// The seconds since the object's start at the context's time (its frame
// position with the sub-frame part); 0 without an object or a frame rate.
double elapsedSeconds(const Render::RenderObjectContext& context);

} // namespace ShaderFilter

} // namespace Effect
