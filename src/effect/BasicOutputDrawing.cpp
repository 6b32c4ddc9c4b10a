/*
 * Combines an output effect's items with the view the context already carries, then sends the
 * image to one of two drawing calls. getOutputView works on a copy of that view: offsets and
 * angles are added, scale and alpha multiplied. Each lookup passes the fallback that leaves the
 * view unchanged.
 */
#include "effect/BasicOutputDrawing.h"

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/OutputShaderEffect.h"
#include "render/RenderObjectContext.h"
#include "system/BlendMode.h"

#include <algorithm>

namespace Effect {

namespace BasicOutputDrawing {

namespace {

// The value of a number item at the context's frame, or the fallback when
// the effect has no such number.
double number(const EffectBase& effect, const wchar_t* name, const Render::RenderObjectContext& context,
              double fallback)
{
    // A missing item and an item of another type both end as null here, so both take the fallback.
    const auto* item = dynamic_cast<const EffectItemNumber*>(effect.findItem(name));
    return item ? item->getValue(context) : fallback;
}

} // namespace

OutputView getOutputView(const EffectBase& effect, Render::RenderObjectContext& context)
{
    OutputView v = context.view;
    if (!context.skipPosition) {
        v.positionX += float(number(effect, L"X", context, 0));
        v.positionY += float(number(effect, L"Y", context, 0));
        v.positionZ += float(number(effect, L"Z", context, 0));
    }
    v.rotationX += float(number(effect, L"X軸回転", context, 0));
    v.rotationY += float(number(effect, L"Y軸回転", context, 0));
    v.rotationZ += float(number(effect, L"Z軸回転", context, 0));
    v.centerX += float(number(effect, L"中心X", context, 0));
    v.centerY += float(number(effect, L"中心Y", context, 0));
    v.centerZ += float(number(effect, L"中心Z", context, 0));
    // Percent to factor: 150 becomes 1.5, applied on top of the scale already in the view.
    const float g = float(number(effect, L"拡大率", context, 100) * 0.01);
    if (g != 1.0f) {
        v.scaleX *= g;
        v.scaleY *= g;
        v.scaleZ *= g;
    }
    // The sign picks the axis to shrink: 50 multiplies scaleX by 0.5, -50 multiplies scaleY by
    // 0.5, and 0 touches neither.
    const double a = number(effect, L"縦横比", context, 0);
    if (a > 0)
        v.scaleX *= float((100 - a) * 0.01);
    else if (a < 0)
        v.scaleY *= float((a + 100) * 0.01);
    v.alpha *= 1.0f - float(number(effect, L"透明度", context, 0) * 0.01);
    if (const auto* blend = dynamic_cast<const EffectItemSelect*>(effect.findItem(L"合成モード"))) {
        // A normal blend choice keeps the mode the context's view came with.
        if (!System::isNormalBlend(blend->value))
            v.blendMode = System::clampBlendMode(blend->value);
    }
    return v;
}

void outputVideo(OutputShaderEffect& drawing, Render::RenderObjectContext& context, Media::RenderBuffer& target,
                 Media::ResourceBuffer* image)
{
    if (context.simpleDraw)
        drawing.drawSimple(context, target, image);
    else
        drawing.drawObject(context, target, image);
}

} // namespace BasicOutputDrawing

} // namespace Effect
