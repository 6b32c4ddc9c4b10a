/*
 * Draws an image into the frame with whole-pixel offsets, zoom, transparency and blend mode.
 * outputVideo passes its image to outputKeptVideo, which pastes directly when isPlainPaste finds
 * no transform and otherwise takes the general object drawing. Both ways change context.view for
 * the duration of the drawing and restore it afterwards, also when the drawing throws.
 */
#include "effect/builtin/SimpleOutput.h"

#include "media/RenderBuffer.h"
#include "render/RenderObjectContext.h"
#include "system/BlendMode.h"

#include <algorithm>
#include <cmath>

namespace Effect {

namespace {

bool isWhole(float value)
{
    return std::trunc(value) == value;
}

// The layer's own whole-pixel offset, which the frame carries as a
// translation of the clip space.
void addLayerOffset(OutputView& view, const Media::RenderBuffer& target)
{
    if (!view.extraViewMatrix)
        return;
    // Clip space is 2 units wide and its Y points up, hence the half size and the sign: m[12] =
    // 0.5 on a width of 1920 moves by 480 pixels, m[13] = 0.5 on a height of 1080 by -270.
    const Matrix4& m = *view.extraViewMatrix;
    view.positionX += float(std::lround(m[12] * float(target.width) * 0.5f));
    view.positionY += float(std::lround(-m[13] * float(target.height) * 0.5f));
}

} // namespace

SimpleOutput::SimpleOutput() : EffectOf(Name, RoleOutput, MediaVideo, MediaVideo) {}

bool SimpleOutput::isPlainPaste(const Render::RenderObjectContext& context) const
{
    const OutputView& v = context.view;
    // The X and Y items need no test here because they are rounded before being added.
    return zoom.getValue(context) * 0.01 == 1.0 && v.scaleX == 1.0f && v.scaleY == 1.0f && v.scaleZ == 1.0f &&
           v.rotationX == 0.0f && v.rotationY == 0.0f && v.rotationZ == 0.0f && isWhole(v.positionX) &&
           isWhole(v.positionY) && isWhole(v.positionZ) && isWhole(v.centerX) && isWhole(v.centerY) &&
           isWhole(v.centerZ);
}

void SimpleOutput::outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target, ImagePointer image)
{
    outputKeptVideo(context, target, image.get());
}

void SimpleOutput::outputKeptVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                                   Media::ResourceBuffer* image)
{
    // The drawing reads the context's own view; it is put back afterwards
    // so that later calls of the chain see it unchanged.
    const OutputView saved = context.view;
    if (isPlainPaste(context)) {
        if (!context.skipPosition) {
            context.view.positionX += float(roundToInt(x.getValue(context)));
            context.view.positionY += float(roundToInt(y.getValue(context)));
        }
        addLayerOffset(context.view, target);
        try {
            drawSimple(context, target, image);
        } catch (...) {
            context.view = saved;
            throw;
        }
    } else {
        // Dropping both objects keeps a camera or group control from moving the image; the saved
        // view brings them back.
        context.view.cameraObject.reset();
        context.view.groupObject.reset();
        try {
            drawObject(context, target, image);
        } catch (...) {
            context.view = saved;
            throw;
        }
    }
    context.view = saved;
}

OutputView SimpleOutput::getOutputView(Render::RenderObjectContext& context)
{
    OutputView v = context.view;
    if (!context.skipPosition) {
        v.positionX += float(roundToInt(x.getValue(context)));
        v.positionY += float(roundToInt(y.getValue(context)));
    }
    const double s = zoom.getValue(context) * 0.01;
    if (s != 1.0) {
        v.scaleX *= float(s);
        v.scaleY *= float(s);
        v.scaleZ *= float(s);
    }
    // A transparency of 25 multiplies alpha by 0.75. A normal blend item leaves the blend mode the
    // view already has.
    v.alpha *= 1.0f - float(transparency.getValue(context) * 0.01);
    if (!System::isNormalBlend(blend.value))
        v.blendMode = System::clampBlendMode(blend.value);
    return v;
}

} // namespace Effect
