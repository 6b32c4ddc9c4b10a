// The `obj` functions `draw` and `drawpoly`: the object image drawn once
// more with offsets, or over polygons the script gives, into the frame
// through the object's own output.
#include "edit/Object.h"
#include "effect/OutputShaderEffect.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "render/RenderObjectContext.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace Plugin {

namespace {

// Turns the arguments of the script calls `draw` and `drawpoly` into one more drawing of the
// object's image. Both split on `drawTarget`: with a target set, targetView builds a fresh view
// and drawIntoTarget draws it; without one, a copy of the render context is changed and goes to
// drawIntoFrame, which also sets `drawn`. For `drawpoly` a vertex list is built first, from flat
// numbers or a table of tables, and drawList makes that split. The luaL_check calls come before
// any object with a destructor exists, since a Lua error may jump past destructors.
constexpr const char* ArgumentNotTable = "argument not table";
constexpr const char* InvalidArgumentCount = "invalid number of argument";
constexpr int FlatCorners = 12;
constexpr int FlatTextureCoordinates = 8;
// Alpha follows the 12 corner values and 8 texture coordinates, so it is argument 21 and can only
// be given together with the coordinates.
constexpr int FlatAlphaArgument = FlatCorners + FlatTextureCoordinates + 1;
// Elements with more components than this are whole quads, not vertices.
constexpr size_t LargestVertexElement = 19;

LuaInstance& instance()
{
    return LuaInstance::running("Plugin::draw");
}

// Null stands for a missing image and for one without area, so a caller holding a pointer may
// divide by its width and height.
Media::ResourceBuffer* drawableImage(const LuaInstance& self)
{
    Media::ResourceBuffer* image = self.objectBuffer();
    return image && image->width > 0 && image->height > 0 ? image : nullptr;
}

// Draws into the frame with the copied context: through the control
// effect's own drawing when the object is a filter object or a scene
// change, else through the object's output. Marks the object as drawn by
// the script.
void drawIntoFrame(LuaInstance& self, Render::RenderObjectContext& copy, Media::ResourceBuffer* image)
{
    // Only the first effect decides the way. A context without an object, or an object without
    // effects, goes to outputKeptVideo.
    Effect::EffectBase* first =
        copy.object && !copy.object->effects.empty() ? copy.object->effects.front().get() : nullptr;
    if (first && first->role == Effect::RoleControl) {
        auto* drawing = dynamic_cast<Effect::OutputShaderEffect*>(first);
        if (drawing && copy.view.frameSizeSource)
            drawing->drawObject(copy, const_cast<Media::RenderBuffer&>(*copy.view.frameSizeSource), image);
    } else {
        copy.outputKeptVideo(image);
    }
    self.drawn = true;
}

// Draws into the draw target through the script-object drawing of the
// object's control effect (filter object, scene change) or else of its
// output. The draw flag is left as it is: the object is still drawn.
void drawIntoTarget(LuaInstance& self, const Effect::OutputView& view, Media::ResourceBuffer* image,
                    Media::VertexList* vertexList)
{
    const Render::RenderObjectContext& context = self.getRenderVideoTarget();
    // Stays null when there is no object, no effect, or the chosen effect is not an
    // OutputShaderEffect; the call then draws nothing and raises no error.
    Effect::OutputShaderEffect* drawing = nullptr;
    if (context.object && !context.object->effects.empty()) {
        const auto& effects = context.object->effects;
        // A control effect in first place draws itself. Otherwise the second effect is tried, so
        // the size is checked before index 1 is read.
        if (effects.front()->role == Effect::RoleControl)
            drawing = dynamic_cast<Effect::OutputShaderEffect*>(effects.front().get());
        else if (effects.size() > 1)
            drawing = dynamic_cast<Effect::OutputShaderEffect*>(effects[1].get());
    }
    if (drawing)
        drawing->drawScriptObject(view, *self.drawTarget, image, vertexList);
}

// The view of a drawing into the draw target: the given offsets over
// nothing of the object's own, with the context's blend and sampler.
Effect::OutputView targetView(const LuaInstance& self)
{
    const Render::RenderObjectContext& context = self.getRenderVideoTarget();
    // Apart from the two fields copied below, the view keeps its defaults until the caller fills
    // it in.
    Effect::OutputView view;
    view.blendMode = context.view.blendMode;
    view.sampler = context.view.sampler;
    return view;
}

// Plain data, so luaL_checknumber may raise while it is half filled. Only the first `count` values
// were given by the script; a 0 after them means "absent", not "zero".
struct DrawArguments {
    int count = 0;
    double values[8] = {};
};

int luaDraw(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    DrawArguments arguments;
    // Arguments after the eighth are ignored, which keeps the loop inside `values`. A missing tail
    // is allowed, but a nil before the last argument still raises in luaL_checknumber.
    arguments.count = std::min(lua.lua_gettop(L), 8);
    for (int i = 0; i < arguments.count; ++i)
        arguments.values[i] = lua.luaL_checknumber(L, i + 1);
    LuaInstance& self = instance();
    Media::ResourceBuffer* image = drawableImage(self);
    if (!image)
        return 0;
    // Gives the argument or, past the end, its neutral value: `draw(10)` yields positionX 10,
    // scale 1 and alpha 1.
    const auto value = [&](int i, double fallback) { return static_cast<float>(i < arguments.count ? arguments.values[i] : fallback); };
    // For a draw target the arguments are the whole transform and are assigned; for the frame,
    // further down, they are combined with the object's own view.
    if (self.drawTarget) {
        Effect::OutputView view = targetView(self);
        view.positionX = value(0, 0);
        view.positionY = value(1, 0);
        view.positionZ = value(2, 0);
        view.scaleX = view.scaleY = view.scaleZ = value(3, 1);
        view.alpha = value(4, 1);
        view.rotationX = value(5, 0);
        view.rotationY = value(6, 0);
        view.rotationZ = value(7, 0);
        drawIntoTarget(self, view, image, nullptr);
        return 0;
    }
    self.getObjectVariables();
    // Copied by value, so the offsets hold for this call only and a second `draw` does not pile up
    // on the first.
    Render::RenderObjectContext copy = self.getRenderVideoTarget();
    // Drops a vertex list the context may carry, so that this drawing does not take over polygons;
    // the original context keeps its own.
    copy.vertexList.reset();
    const auto given = [&](int i) { return i < arguments.count; };
    Effect::OutputView& view = copy.view;
    // Leaves the field alone when the argument is absent. With positionX at 100, `draw(20)` draws
    // at 120.
    const auto add = [&](int i, float& field) {
        if (given(i))
            field += static_cast<float>(arguments.values[i]);
    };
    add(0, view.positionX);
    add(1, view.positionY);
    add(2, view.positionZ);
    add(5, view.rotationX);
    add(6, view.rotationY);
    add(7, view.rotationZ);
    // Zoom multiplies each axis, so uneven scales keep their proportion: scales 2 and 1 with zoom
    // 0.5 become 1 and 0.5.
    if (given(3)) {
        const float zoom = static_cast<float>(arguments.values[3]);
        view.scaleX *= zoom;
        view.scaleY *= zoom;
        view.scaleZ *= zoom;
    }
    if (given(4))
        view.alpha *= static_cast<float>(arguments.values[4]);
    drawIntoFrame(self, copy, image);
    return 0;
}

// --- drawpoly ---

enum class Layout { PosUv, PosColor, PosUvNorm, PosColorNorm };

// `layout` tells what a vertex holds, `wholeQuads` whether one table element carries four vertices
// or one, and `triangles` which family of lists takes them. shapeOf never sets both flags.
struct PolyShape {
    Layout layout = Layout::PosUv;
    bool wholeQuads = false;
    bool triangles = false;
};

// Finds the layout from the component count alone: 3 for the position, plus 2 for texture
// coordinates or 4 for a colour, plus 3 for a normal. A count that fits no layout gives false, and
// `shape` must not be used then.
bool shapeOf(size_t components, bool triangles, PolyShape& shape)
{
    shape.triangles = triangles;
    switch (components) {
    case 5: shape.layout = Layout::PosUv; return true;
    case 7: shape.layout = Layout::PosColor; return true;
    case 8: shape.layout = Layout::PosUvNorm; return true;
    case 10: shape.layout = Layout::PosColorNorm; return true;
    }
    if (triangles)
        return false;
    // Four vertices in one element: 20 is 4 * (3 + 2), 28 is 4 * (3 + 4), 32 is 4 * (3 + 2 + 3)
    // and 40 is 4 * (3 + 4 + 3).
    shape.wholeQuads = true;
    switch (components) {
    case 20: shape.layout = Layout::PosUv; return true;
    case 28: shape.layout = Layout::PosColor; return true;
    case 32: shape.layout = Layout::PosUvNorm; return true;
    case 40: shape.layout = Layout::PosColorNorm; return true;
    }
    return false;
}

bool textured(Layout layout) { return layout == Layout::PosUv || layout == Layout::PosUvNorm; }

// The vertex type chosen here must agree with the cast appendElement makes for the same layout. A
// new layout has to be added to both, and to shapeOf.
std::shared_ptr<Media::VertexList> emptyList(const PolyShape& shape)
{
    if (shape.triangles)
        switch (shape.layout) {
        case Layout::PosUv: return std::make_shared<Media::VertexListTrianglePosUv>();
        case Layout::PosColor: return std::make_shared<Media::VertexListTrianglePosColor>();
        case Layout::PosUvNorm: return std::make_shared<Media::VertexListTrianglePosUvNorm>();
        case Layout::PosColorNorm: return std::make_shared<Media::VertexListTrianglePosColorNorm>();
        }
    switch (shape.layout) {
    case Layout::PosUv: return std::make_shared<Media::VertexListQuadPosUv>();
    case Layout::PosColor: return std::make_shared<Media::VertexListQuadPosColor>();
    case Layout::PosUvNorm: return std::make_shared<Media::VertexListQuadPosUvNorm>();
    case Layout::PosColorNorm: return std::make_shared<Media::VertexListQuadPosColorNorm>();
    }
    return nullptr;
}

// Appends the vertices of one element's components `c` to the list.
void appendElement(Media::VertexList& list, const PolyShape& shape, const float* c, float width, float height)
{
    const int corners = shape.wholeQuads ? 4 : 1;
    for (int k = 0; k < corners; ++k) {
        // Positions, then texture coordinates or colours, then normals.
        const float* p = shape.wholeQuads ? c + 3 * k : c;
        // A whole quad groups its data by kind, all four positions first, while a single vertex
        // has its own attributes right after its position.
        const int tail = shape.wholeQuads ? 12 : 3;
        const bool uv = textured(shape.layout);
        const int attributeSize = uv ? 2 : 4;
        const float* a = c + tail + (shape.wholeQuads ? attributeSize * k : 0);
        // Normals come after all attributes. In a 32-component quad the third corner (k = 2) has
        // its position at 6, its texture coordinates at 12 + 4 = 16 and its normal at 12 + 8 + 6 =
        // 26.
        const float* n = c + tail + (shape.wholeQuads ? attributeSize * 4 + 3 * k : attributeSize);
        // Whole quads give texture coordinates in pixels, which are divided by the image size
        // here; single vertices give them ready to use. Unlike in drawFlatQuad, nothing is
        // clamped.
        const float u = shape.wholeQuads && uv ? a[0] / width : a[0];
        const float v = shape.wholeQuads && uv ? a[1] / height : a[1];
        // The casts are unchecked: `list` must come from emptyList with this same shape.
        switch (shape.layout) {
        case Layout::PosUv:
            static_cast<Media::VertexListTemplate<Media::XYZ_UV>&>(list).vertices.push_back(
                {p[0], p[1], p[2], u, v, 1.0f, 0});
            break;
        case Layout::PosColor:
            static_cast<Media::VertexListTemplate<Media::XYZ_COL>&>(list).vertices.push_back(
                {p[0], p[1], p[2], a[0], a[1], a[2], a[3]});
            break;
        case Layout::PosUvNorm:
            static_cast<Media::VertexListTemplate<Media::XYZ_UV_NORM>&>(list).vertices.push_back(
                {p[0], p[1], p[2], n[0], n[1], n[2], u, v, 1.0f, 0});
            break;
        case Layout::PosColorNorm:
            static_cast<Media::VertexListTemplate<Media::XYZ_COL_NORM>&>(list).vertices.push_back(
                {p[0], p[1], p[2], n[0], n[1], n[2], a[0], a[1], a[2], a[3]});
            break;
        }
    }
}

// Takes over the list. The target drawing borrows it as a raw pointer for the length of the call;
// the frame drawing moves it into the copied context.
void drawList(LuaInstance& self, std::shared_ptr<Media::VertexList> list, float alpha, Media::ResourceBuffer* image)
{
    if (self.drawTarget) {
        Effect::OutputView view = targetView(self);
        view.alpha = alpha;
        drawIntoTarget(self, view, image, list.get());
        return;
    }
    Render::RenderObjectContext copy = self.getRenderVideoTarget();
    copy.vertexList = std::move(list);
    // In the frame the script's alpha scales the object's own, while for a target it is the only
    // one.
    copy.view.alpha *= alpha;
    drawIntoFrame(self, copy, image);
}

int drawFlatQuad(lua_State* L, const LuaModule& lua, int count)
{
    float corners[FlatCorners];
    for (int i = 0; i < FlatCorners; ++i)
        corners[i] = static_cast<float>(lua.luaL_checknumber(L, i + 1));
    // The default corners run (0,0), (1,0), (1,1), (0,1), which spreads the whole image over the
    // quad.
    float uv[FlatTextureCoordinates] = {0, 0, 1, 0, 1, 1, 0, 1};
    const bool texture = count > FlatCorners;
    // Kept in pixels until the image is known. From a 13th argument on, all eight coordinates are
    // required, and a missing one raises in luaL_checknumber.
    float given[FlatTextureCoordinates] = {};
    if (texture)
        for (int i = 0; i < FlatTextureCoordinates; ++i)
            given[i] = static_cast<float>(lua.luaL_checknumber(L, FlatCorners + i + 1));
    const float alpha = count >= FlatAlphaArgument ? static_cast<float>(lua.luaL_checknumber(L, FlatAlphaArgument)) : 1.0f;
    LuaInstance& self = instance();
    self.getObjectVariables();
    self.getRenderVideoTarget();
    Media::ResourceBuffer* image = drawableImage(self);
    if (!image)
        return 0;
    // Even entries are divided by the width, odd ones by the height. On an image 200 wide, 50
    // becomes 0.25 and 300 is clamped to 1.
    if (texture)
        for (int i = 0; i < FlatTextureCoordinates; ++i)
            uv[i] = std::clamp(given[i] / static_cast<float>(i % 2 == 0 ? image->width : image->height), 0.0f, 1.0f);
    auto quad = std::make_shared<Media::VertexListQuadPosUv>();
    for (int k = 0; k < 4; ++k)
        quad->vertices.push_back({corners[3 * k], corners[3 * k + 1], corners[3 * k + 2], uv[2 * k], uv[2 * k + 1], 1.0f, 0});
    drawList(self, std::move(quad), alpha, image);
    return 0;
}

// Reads element `index` of the table at stack index 1 into `values`;
// false when it is not a table of exactly `components` numbers.
bool readElement(lua_State* L, const LuaModule& lua, int index, size_t components, std::vector<float>& values)
{
    ScriptValueAccess(lua, L).getElement(1, index);
    // The element's absolute index. Resetting the top to one below it drops the element with any
    // key and value still above it, so each exit leaves the stack as it was found.
    const int element = lua.lua_gettop(L);
    if (lua.lua_type(L, element) != Lua::typeTable) {
        lua.lua_settop(L, element - 1);
        return false;
    }
    values.clear();
    lua.lua_pushnil(L);
    while (lua.lua_next(L, element) != 0) {
        // The size test stops at the first surplus value, so `values` never outgrows the space
        // drawTable reserved. The type test also refuses strings that look like numbers.
        if (lua.lua_type(L, -1) != Lua::typeNumber || values.size() == components) {
            lua.lua_settop(L, element - 1);
            return false;
        }
        values.push_back(static_cast<float>(lua.lua_tonumber(L, -1)));
        // Pops the value but leaves the key, which lua_next needs to find the next entry.
        lua.lua_settop(L, -2);
    }
    lua.lua_settop(L, element - 1);
    return values.size() == components;
}

int drawTable(lua_State* L, const LuaModule& lua, int count)
{
    const size_t elements = lua.lua_objlen(L, 1);
    ScriptValueAccess(lua, L).getElement(1, 1);
    const bool firstIsTable = lua.lua_type(L, -1) == Lua::typeTable;
    // The first element sets the component count for the whole table; readElement holds every
    // later one to it. An empty table has no first element and ends in the error below.
    const size_t components = firstIsTable ? lua.lua_objlen(L, -1) : 0;
    lua.lua_settop(L, -2);
    if (!firstIsTable)
        return lua.luaL_error(L, "%s", ArgumentNotTable);
    float alpha = 1.0f;
    Lua::Integer perPolygon = 4;
    // The element size decides what argument 2 means: alpha for whole quads, vertices per polygon
    // for single vertices, where alpha moves to argument 3.
    if (components > LargestVertexElement) {
        if (count >= 2)
            alpha = static_cast<float>(lua.luaL_checknumber(L, 2));
    } else {
        if (count >= 2)
            perPolygon = lua.luaL_checkinteger(L, 2);
        if (count >= 3)
            alpha = static_cast<float>(lua.luaL_checknumber(L, 3));
        // The test for 3 or 4 comes first, so a count of 0 never reaches the remainder. Six
        // vertices pass with 3 but fail with 4, as 6 % 4 is 2.
        if ((perPolygon != 3 && perPolygon != 4) || elements % static_cast<size_t>(perPolygon) != 0)
            return lua.luaL_error(L, "invalid vertex num (%d/%d)", static_cast<int>(elements), static_cast<int>(perPolygon));
    }
    PolyShape shape;
    if (!shapeOf(components, perPolygon == 3 && components <= LargestVertexElement, shape))
        return lua.luaL_error(L, "%s", InvalidArgumentCount);
    bool malformed = false;
    {
        LuaInstance& self = instance();
        self.getObjectVariables();
        self.getRenderVideoTarget();
        Media::ResourceBuffer* image = drawableImage(self);
        // Only textured layouts need an image; coloured polygons are drawn without one.
        if (textured(shape.layout) && !image)
            return 0;
        std::shared_ptr<Media::VertexList> list = emptyList(shape);
        const float width = image ? static_cast<float>(image->width) : 1.0f;
        const float height = image ? static_cast<float>(image->height) : 1.0f;
        std::vector<float> values;
        values.reserve(components);
        for (size_t i = 1; i <= elements && !malformed; ++i) {
            if (readElement(L, lua, static_cast<int>(i), components, values))
                appendElement(*list, shape, values.data(), width, height);
            else
                malformed = true;
        }
        // Drawn only once every element has been read, so one bad element means that no polygon of
        // the call appears.
        if (!malformed)
            drawList(self, std::move(list), alpha, image);
    }
    // Raised after every object with a destructor is gone.
    if (malformed)
        return lua.luaL_error(L, "%s", InvalidArgumentCount);
    return 0;
}

// The type of the first argument picks the form. A call without arguments takes the flat one,
// whose first luaL_checknumber raises the error.
int luaDrawPoly(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    if (lua.lua_type(L, 1) == Lua::typeTable)
        return drawTable(L, lua, count);
    return drawFlatQuad(L, lua, count);
}

} // namespace

void ScriptApi::registerDrawing(LuaFunctions& functions)
{
    functions.define("draw", luaFunction<luaDraw>);
    functions.define("drawpoly", luaFunction<luaDrawPoly>);
}

} // namespace Plugin
