#pragma once

#include "effect/OutputView.h"

namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media
namespace Render {
class RenderObjectContext;
}

namespace Effect {

class EffectBase;
class OutputShaderEffect;

// The two drawing slots of the standard outputs, over the output's own
// items ("X", "Y", "Z", "中心X".., "X軸回転".., "拡大率", "縦横比",
// "透明度", "合成モード"); an item the effect lacks changes nothing.
namespace BasicOutputDrawing {

// The context's own view moved, turned, scaled and faded by the items at
// the context's frame.
OutputView getOutputView(const EffectBase& effect, Render::RenderObjectContext& context);

// Pastes at whole pixels when a filter already drew the transform (the
// context's simple-draw flag), else draws the object.
void outputVideo(OutputShaderEffect& drawing, Render::RenderObjectContext& context, Media::RenderBuffer& target,
                 Media::ResourceBuffer* image);

} // namespace BasicOutputDrawing

} // namespace Effect
