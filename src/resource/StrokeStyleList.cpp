/*
 * Describes the shared stroke styles up front and leaves their creation to generators, so building
 * the list does not touch the Direct2D service; that service must exist once a style is asked for.
 */
#include "resource/StrokeStyleList.h"

#include "media/Direct2DService.h"

namespace Resource {
namespace {

using namespace Platform::Draw2D;

StrokeStyleProperties properties(CapStyle cap, LineJoin join, float miterLimit, DashStyle dash)
{
    StrokeStyleProperties p;
    p.startCap = p.endCap = p.dashCap = cap;
    p.lineJoin = join;
    p.miterLimit = miterLimit;
    p.dashStyle = dash;
    p.dashOffset = 0;
    return p;
}

} // namespace

StrokeStyleList::StrokeStyleList()
{
    struct Definition {
        StrokeStyleProperties properties;
        std::vector<float> dashes;
    };
    // The order must match the Index enum: Dot, Dash, Round, Bevel. Only the custom style brings
    // its own dash lengths.
    const Definition definitions[4] = {
        {properties(CapStyle::Flat, LineJoin::Miter, 10, DashStyle::Custom), {3, 3}},
        {properties(CapStyle::Flat, LineJoin::Miter, 10, DashStyle::Dash), {}},
        {properties(CapStyle::Round, LineJoin::Round, 1, DashStyle::Solid), {}},
        {properties(CapStyle::Flat, LineJoin::Bevel, 1, DashStyle::Solid), {}},
    };
    for (size_t i = 0; i < styles.size(); ++i) {
        // Each generator captures a copy of its definition, because the local table is gone when
        // it runs.
        styles[i].generator = [definition = definitions[i]](std::shared_ptr<StrokeStyle>* out) {
            *out = Media::Direct2DService::Get().factory->createStrokeStyle(definition.properties, definition.dashes);
        };
    }
}

} // namespace Resource
