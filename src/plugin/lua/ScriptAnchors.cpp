// The `obj` function `setanchor`: draggable handles in the edit preview for
// a list of 2-D or 3-D points held in one of the script's parameters (or
// its first tracks), and lines between them.
#include "anchor/AnchorList.h"
#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "effect/ViewMatrix.h"
#include "effect/script/ScriptEffect.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "plugin/lua/ScriptArguments.h"
#include "render/RenderObjectContext.h"
#include "media/Color.h"
#include "setting/SettingService.h"
#include "system/Singleton.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace Plugin {

namespace {

// Argument 1 with this exact text selects the effect's tracks as the source; other strings are
// taken as a parameter name.
constexpr const char* TrackName = "track";
// The most points one call publishes: a script asking for more gets this
// many, so a hostile count never sizes a list.
constexpr Lua::Integer MaxAnchorPoints = 4096;
// A handle carries one of the two value flags, chosen by call.dimensions. SideIn or SideOut is
// added to it only when the points form two groups.
constexpr uint32_t FlagTwoValues = 0x800000;
constexpr uint32_t FlagThreeValues = 0x1000000;
constexpr uint32_t SideIn = 1;
constexpr uint32_t SideOut = 2;
constexpr float ColorUnit = 1.0f / 255.0f;

enum class LineMode { None, Line, Loop, Star, Arm };

// Exactly one source is set: `name` stays null when argument 1 is a table, and later code tests
// that null to leave out handles. `name` points into the Lua string at stack index 1, so that
// argument must stay on the stack during the call. setAnchor may replace `count`, and the script
// gets the final value back.
struct AnchorCall {
    // The source: a parameter name ("track" for the tracks), or a table.
    const char* name = nullptr;
    bool table = false;
    Lua::Integer count = 0;
    int dimensions = 2;
    int groups = 1;
    std::array<float, 4> color{1, 1, 1, 1};
    LineMode lines = LineMode::None;
};

LuaInstance& instance()
{
    return LuaInstance::running("Plugin::setanchor");
}

// Options start at argument 3 and may come in any order. Unknown words are ignored, and of several
// line modes the last one wins.
void readOptions(lua_State* L, const LuaModule& lua, AnchorCall& call)
{
    const int count = lua.lua_gettop(L);
    for (int i = 3; i <= count; ++i) {
        // Testing the type first also keeps lua_tolstring from turning a number argument into a
        // string in place.
        if (lua.lua_type(L, i) != Lua::typeString)
            continue;
        const char* option = lua.lua_tolstring(L, i, nullptr);
        if (std::strcmp(option, "xyz") == 0) {
            call.dimensions = 3;
        } else if (std::strcmp(option, "inout") == 0) {
            call.groups = 2;
        } else if (std::strcmp(option, "color") == 0) {
            // "color" consumes the argument after it, and as the last argument it has no effect.
            // 0xff8000 gives red 1, green 128/255 (about 0.5) and blue 0, with alpha fixed at 1.
            if (i < count) {
                const auto rgb = static_cast<uint32_t>(lua.luaL_checkinteger(L, ++i));
                call.color = {((rgb >> 16) & 0xff) * ColorUnit, ((rgb >> 8) & 0xff) * ColorUnit, (rgb & 0xff) * ColorUnit,
                              1.0f};
            }
        } else if (std::strcmp(option, "line") == 0) {
            call.lines = LineMode::Line;
        } else if (std::strcmp(option, "loop") == 0) {
            call.lines = LineMode::Loop;
        } else if (std::strcmp(option, "star") == 0) {
            call.lines = LineMode::Star;
        } else if (std::strcmp(option, "arm") == 0) {
            call.lines = LineMode::Arm;
        }
    }
}

// The global table of that name receives the values.
void writeGlobalTable(lua_State* L, const LuaModule& lua, const char* name, const std::vector<float>& values)
{
    const ScriptValueAccess access(lua, L);
    // The looked-up value is on the stack whether or not it is a table, so the settop(-2) at the
    // end pops it in both cases. Elements are written from Lua index 1, and a global that is no
    // table is left as it is.
    access.getField(Lua::globalsIndex, name);
    if (access.isTable(-1))
        for (size_t i = 0; i < values.size(); ++i) {
            lua.lua_pushnumber(L, values[i]);
            access.setElement(-2, static_cast<int>(i + 1));
        }
    lua.lua_settop(L, -2);
}

bool isFocusObject(const Render::RenderObjectContext& context)
{
    return context.scene && context.object && context.scene->focusObject == context.object;
}

bool layerLocked(const Render::RenderObjectContext& context)
{
    // A missing scene or object counts as unlocked here; setAnchor still stops in that case,
    // because isFocusObject then gives false.
    if (!context.scene || !context.object)
        return false;
    const Edit::LayerObjectList& layer = context.scene->getLayer(context.object->layer);
    return layer.layer && layer.layer->lock;
}

std::array<float, 4> styleColor(const char* key)
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return {1, 1, 1, 1};
    // Runs on the render thread: a read that leaves the style file alone;
    // a missing or broken colour draws the lines white.
    Media::ColorRGBA c{1, 1, 1, 1};
    settings->color.findColor(key, c);
    return {c.r, c.g, c.b, c.a};
}

// Segments within each group of points (clip space); star and arm lines
// end at the origin.
void publishLines(Anchor::AnchorList& anchors, const void* owner, const AnchorCall& call,
                  const std::vector<Anchor::Vector4>& points, const Anchor::Vector4& origin)
{
    if (call.lines == LineMode::None)
        return;
    // Points lie group after group in one list: 6 points in two groups give 3 each, the second
    // starting at index 3.
    const size_t perGroup = points.size() / static_cast<size_t>(call.groups);
    for (int g = 0; g < call.groups; ++g) {
        std::array<float, 4> color = call.color;
        // With two groups the style colours replace the script's "color" option, so that the two
        // sides can be told apart.
        if (call.groups == 2)
            color = styleColor(g == 0 ? "AnchorIn" : "AnchorOut");
        const size_t first = static_cast<size_t>(g) * perGroup;
        const auto segment = [&](const Anchor::Vector4& a, const Anchor::Vector4& b) {
            Anchor::pushPolylineAnchors(anchors, owner, {a, b}, color.data());
        };
        for (size_t k = 0; k < perGroup; ++k) {
            const Anchor::Vector4& p = points[first + k];
            const bool last = k + 1 == perGroup;
            // For three points p0, p1, p2, Line draws p0-p1 and p1-p2. Loop adds p2-p0, Arm adds
            // p2-origin instead, and Star draws only the three segments from each point to the
            // origin.
            switch (call.lines) {
            case LineMode::Line:
                // The last point has no successor in its group; without this test the index would
                // reach into the next group or past the end of the list.
                if (!last)
                    segment(p, points[first + k + 1]);
                break;
            case LineMode::Loop:
                segment(p, last ? points[first] : points[first + k + 1]);
                break;
            case LineMode::Star: segment(p, origin); break;
            case LineMode::Arm:
                segment(p, last ? origin : points[first + k + 1]);
                break;
            case LineMode::None: break;
            }
        }
    }
}

// Count returns the point count to the script, Nothing returns no value, and BadTable makes
// luaSetAnchor raise the error. Raising it there means that setAnchor's vectors and shared pointer
// are already destroyed.
enum class Outcome { Count, Nothing, BadTable };

// Finds the running effect, settles the count, gathers a flat list of coordinates, and then
// publishes handles and lines from it. `call.count` is final before any of the returns that report
// it.
Outcome setAnchor(lua_State* L, const LuaModule& lua, AnchorCall& call)
{
    LuaInstance& self = instance();
    Render::RenderObjectContext& context = self.getRenderVideoTarget();
    Effect::ScriptEffect& effect = self.getEffect();
    // pushPointAnchor6 takes shared ownership, while the instance gives only a reference, so the
    // owning pointer is looked up by address among the object's effects. An effect that is not in
    // that list publishes nothing.
    std::shared_ptr<Effect::EffectBase> shared;
    if (context.object)
        for (const auto& candidate : context.object->effects)
            if (candidate.get() == &effect)
                shared = candidate;
    if (!shared)
        return Outcome::Nothing;
    const bool tracks = call.name && std::strcmp(call.name, TrackName) == 0;
    if (tracks) {
        // For tracks the script's count is replaced by the longest value list among the tracks
        // used: lists of 2 and 4 values give 4 points.
        size_t points = 0;
        for (int d = 0; d < call.dimensions; ++d)
            if (const Effect::EffectItemNumber* item = effect.getTrackItem(d))
                points = std::max(points, item->values.size());
        call.count = static_cast<Lua::Integer>(points);
    }
    // This must come before the conversions to size_t below, where a negative count would turn
    // into a huge size.
    call.count = std::clamp<Lua::Integer>(call.count, 0, MaxAnchorPoints);
    // The count is still returned when no handles can be shown, so the script's result does not
    // depend on focus or locks. The global table is not rewritten in that case.
    if (!context.anchors || effect.locked || layerLocked(context) || !isFocusObject(context))
        return Outcome::Count;

    // After the clamp this is at most 3 * 4096 = 12288 numbers.
    const size_t wanted = static_cast<size_t>(call.dimensions) * static_cast<size_t>(call.count);
    std::vector<float> values;
    if (tracks) {
        for (Lua::Integer k = 0; k < call.count; ++k)
            for (int d = 0; d < call.dimensions; ++d) {
                // A missing or empty track adds 0 rather than being skipped, which keeps the x, y,
                // z order of the flat list intact.
                const Effect::EffectItemNumber* item = effect.getTrackItem(d);
                values.push_back(item && !item->values.empty() ? static_cast<float>(item->getPointValue(int32_t(k))) : 0.0f);
            }
    } else if (call.table) {
        if (!readNumberTable(L, lua, 1, values))
            return Outcome::BadTable;
    } else {
        values = effect.getParamArray(call.name);
    }
    // The list ends at exactly `wanted` numbers, because the loop below indexes it unchecked. With
    // 6 wanted, a list of 4 gains two zeros and a list of 9 loses its last three.
    values.resize(std::max(values.size(), wanted), 0.0f);
    values.resize(wanted);
    if (call.name && !tracks)
        writeGlobalTable(L, lua, call.name, values);

    // An object rendered inside another context takes its view from the direct parent.
    const Render::RenderObjectContext& viewContext = context.parent ? *context.parent : context;
    const Effect::OutputView view = const_cast<Render::RenderObjectContext&>(viewContext).getOutputView();
    const Effect::Matrix4 matrix = Effect::ViewMatrix::multiply(view.getWorldMatrix(), view.getCameraMatrix());
    std::vector<Anchor::Vector4> points;
    for (Lua::Integer k = 0; k < call.count; ++k) {
        // Point k starts at dimensions * k: in 3-D, point 2 uses values 6, 7 and 8.
        const size_t at = static_cast<size_t>(call.dimensions * k);
        const float x = values[at], y = values[at + 1], z = call.dimensions == 3 ? values[at + 2] : 0.0f;
        points.push_back(Anchor::transform(matrix, x, y, z));
        // A table source has no parameter behind it, so its points serve only the lines and get no
        // handles.
        if (!call.name)
            continue;
        uint32_t flags = call.dimensions == 2 ? FlagTwoValues : FlagThreeValues;
        // The first half of the points is the "in" side: with a count of 4, points 0 and 1 get
        // SideIn, and 2 and 3 get SideOut.
        if (call.groups == 2)
            flags += 2 * k < call.count ? SideIn : SideOut;
        Anchor::AnchorItem& item =
            Anchor::pushPointAnchor6(*context.anchors, context.object, shared, int32_t(k), x, y, z, matrix, flags);
        item.matrix = matrix;
        item.position = item.currentPosition = {x, y, z, 1.0f};
        item.name = call.name;
        // `index` receives the total number of values, not the point's number; that one went in as
        // `k` above.
        item.index = static_cast<int32_t>(wanted);
    }
    // The matrix is applied to the origin too, so star and arm lines end in the same space as the
    // points.
    publishLines(*context.anchors, &effect, call, points, Anchor::transform(matrix, 0, 0, 0));
    return Outcome::Count;
}

int luaSetAnchor(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    AnchorCall call;
    if (lua.lua_type(L, 1) == Lua::typeTable)
        call.table = true;
    else
        call.name = lua.luaL_checklstring(L, 1, nullptr);
    // The count is required even for "track", where setAnchor then replaces it.
    call.count = lua.luaL_checkinteger(L, 2);
    readOptions(L, lua, call);
    const Outcome outcome = setAnchor(L, lua, call);
    if (outcome == Outcome::BadTable)
        return lua.luaL_error(L, "%s", "bad argument #1 to 'setanchor' (number expected in table)");
    if (outcome == Outcome::Nothing)
        return 0;
    // Read after setAnchor, so the script sees the clamped or track-derived count and not its own
    // argument.
    lua.lua_pushinteger(L, call.count);
    return 1;
}

} // namespace

void ScriptApi::registerAnchors(LuaFunctions& functions)
{
    functions.define("setanchor", luaFunction<luaSetAnchor>);
}

} // namespace Plugin
