/*
 * Lets filters place, scale, fade and turn an object by editing the view in the render context,
 * and lets one filter enlarge the image itself. The view filters apply their changes on top of
 * what is already there, so earlier effects stay in force, and return the image untouched. The
 * move filter also supplies anchors: it takes its own shift out of the view, then builds handles
 * from local copies of the view with the position of the wanted moment added.
 */
#include "effect/builtin/BasicTransforms.h"

#include "anchor/AnchorList.h"
#include "edit/Object.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "system/Exception.h"

#include <algorithm>

namespace Effect {

namespace {

constexpr const wchar_t* Category = L"基本効果";

} // namespace

BasicMove::BasicMove() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, Category)
{
    positionGroup = &position;
}

ImagePointer BasicMove::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    context.view.positionX += float(x.getValue(context));
    context.view.positionY += float(y.getValue(context));
    context.view.positionZ += float(z.getValue(context));
    return image;
}

// Expects this effect's shift to be still in context.view. The anchor methods below add X, Y and Z
// to a copy of the view themselves, so leaving the shift in would count it twice. The current
// anchor comes first, before setSectionAnchor calls moveContextTo on the same context.
void BasicMove::addAnchors(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                           int32_t width, int32_t height)
{
    // The filter had added its values: the handles start from where the
    // object was before it.
    context.view.positionX -= float(x.getValue(context));
    context.view.positionY -= float(y.getValue(context));
    context.view.positionZ -= float(z.getValue(context));
    setCurrentAnchor(context, effect, Anchor::TargetPosition, 0);
    if (!isFocusObject(context) || !positionMoves())
        return;
    // One more section than the listed starts, and one more point than sections: two starts give
    // three sections and points 0 to 3.
    const auto sections = int32_t(context.object->sectionStarts.size()) + 1;
    for (int32_t point = 0; point <= sections; ++point)
        setSectionAnchor(context, effect, point, FlagSectionPoint);
    drawTrajectory(context);
}

void BasicMove::setCurrentAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                                 int32_t id, uint32_t flags)
{
    OutputView view = context.getOutputView();
    // The centre offset is dropped so that the handle sits at the object's position, not shifted
    // by its centre.
    view.centerX = view.centerY = view.centerZ = 0;
    view.positionX += float(x.getValue(context));
    view.positionY += float(y.getValue(context));
    view.positionZ += float(z.getValue(context));
    const Matrix4 matrix = getObjectMatrix(view);
    // Only a focus object whose position stays put gets a visible handle and a centre mark;
    // otherwise the anchor is added but flagged as not drawn.
    const bool still = isFocusObject(context) && !positionMoves();
    if (!still)
        flags |= FlagNotDrawn;
    Anchor::AnchorItem& item = addPointAnchor(*context.anchors, context.object, effect, id, {0, 0, 0, 1}, matrix, flags);
    item.matrix = view.getCameraWorldMatrix();
    item.position = item.currentPosition = {view.positionX, view.positionY, view.positionZ, 1};
    if (still)
        addCenterAnchor(*context.anchors, {0, 0, 0, 1}, matrix);
}

void BasicMove::setSectionAnchor(Render::RenderObjectContext& context, const std::shared_ptr<EffectBase>& effect,
                                 int32_t point, uint32_t flags)
{
    std::array<int32_t, 3> indices;
    // A point without value indices for the axes adds no anchor, and the context is not moved.
    if (!sectionValueIndices(context, point, indices))
        return;
    moveContextTo(context, getPointFrame(*context.object, point));
    OutputView view = context.getOutputView();
    view.centerX = view.centerY = view.centerZ = 0;
    view.positionX += float(x.getPointValue(indices[0]));
    view.positionY += float(y.getPointValue(indices[1]));
    view.positionZ += float(z.getPointValue(indices[2]));
    Anchor::AnchorItem& item =
        addPointAnchor(*context.anchors, context.object, effect, point, {0, 0, 0, 1}, getObjectMatrix(view), flags);
    item.matrix = view.getCameraWorldMatrix();
    item.position = item.currentPosition = {view.positionX, view.positionY, view.positionZ, 1};
}

BasicMove::Vector4 BasicMove::getAnchorPosition(Render::RenderObjectContext& context, double time)
{
    moveContextTo(context, time);
    OutputView view = context.getOutputView();
    view.centerX = view.centerY = view.centerZ = 0;
    // The values and the view are both taken at the asked time, and the object's origin through
    // the matrix gives the point.
    view.positionX += float(x.getValueAtPosition(context, time));
    view.positionY += float(y.getValueAtPosition(context, time));
    view.positionZ += float(z.getValueAtPosition(context, time));
    return Anchor::transform(getObjectMatrix(view), 0, 0, 0);
}

BasicScale::BasicScale() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, Category) {}

ImagePointer BasicScale::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    // Zoom 200 with X 50 leaves the width factor at 2 * 0.5 = 1, while Y and Z at 100 double.
    const auto s = float(zoom.getValue(context) * 0.01);
    OutputView& view = context.view;
    view.scaleX *= s;
    view.scaleY *= s;
    view.scaleZ *= s;
    view.scaleX *= float(x.getValue(context) * 0.01);
    view.scaleY *= float(y.getValue(context) * 0.01);
    view.scaleZ *= float(z.getValue(context) * 0.01);
    return image;
}

BasicAlpha::BasicAlpha() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, Category) {}

ImagePointer BasicAlpha::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    // Transparency 25 on an alpha of 0.8 gives 0.75 * 0.8 = 0.6.
    context.view.alpha = (1.0f - float(transparency.getValue(context) * 0.01)) * context.view.alpha;
    return image;
}

BasicAngle::BasicAngle() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, Category) {}

ImagePointer BasicAngle::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    context.view.rotationX += float(x.getValue(context));
    context.view.rotationY += float(y.getValue(context));
    context.view.rotationZ += float(z.getValue(context));
    return image;
}

BasicExpand::BasicExpand() : EffectOf(Name, RoleFilter, MediaVideo, MediaVideo, Category) {}

ImagePointer BasicExpand::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    if (!image)
        return image;
    // Negative margins count as 0, which keeps the unsigned size sums below from wrapping.
    const int32_t t = std::max(roundToInt(top.getValue(context)), 0);
    const int32_t b = std::max(roundToInt(bottom.getValue(context)), 0);
    const int32_t l = std::max(roundToInt(left.getValue(context)), 0);
    const int32_t r = std::max(roundToInt(right.getValue(context)), 0);
    if (t == 0 && b == 0 && l == 0 && r == 0)
        return image;
    Shader::ShaderList* shaders = Resource::ShaderResource().shaderList;
    if (!shaders)
        throw System::Exception::message("Effect::BasicExpand::filterVideo", "shader list not available.");
    ImagePointer output = ShaderFilter::newImage(image->width + uint32_t(l + r), image->height + uint32_t(t + b));
    // With margins of 10 left and 20 right a 100-wide image becomes 130 wide, and the offset of
    // -10 puts its first column at output column 10.
    const int32_t offset[2] = {-l, -t};
    shaders->setConstants(offset, sizeof(offset));
    const auto shader = fill.value ? Shader::CopyOffsetClamp : Shader::CopyOffset;
    shaders->pixelShaders[shader].drawTextureWithConstants(*output, *image, shaders->constantBuffer);
    return output;
}

} // namespace Effect
