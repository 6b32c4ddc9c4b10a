// The global helper functions of scripts: bit operations, colours,
// interpolation, rotation and the message texts.
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemNumber.h"
#include "media/Color.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "render/RenderObjectContext.h"
#include "system/HashRandom.h"
#include "system/Interpolation.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace Plugin {

namespace {

// Serves both as the top of a channel's range and, being eight set bits, as the mask that cuts one
// channel out of a packed colour.
constexpr int32_t ChannelMax = 255;
constexpr double DegreesPerTurn = 360.0;
constexpr double Percent = 100.0;
constexpr float RadiansPerDegree = 0.017453292f;
// RGB and HSV take one colour with fewer than 3 arguments, a colour's
// three parts with 3 to 5, and two colours to blend with 6 or more.
constexpr int OneColorArguments = 3;
constexpr int GradientArguments = 6;
// Four corner points of two coordinates each, then the zoom and the angle.
constexpr int RotationArguments = 10;

int32_t int32Argument(const LuaModule& lua, lua_State* L, int index)
{
    // A value beyond 32 bits keeps its low 32 bits and is not clamped, so 4294967295 becomes -1.
    // An argument that is not a number raises a Lua error here.
    return static_cast<int32_t>(lua.luaL_checkinteger(L, index));
}

int32_t clampChannel(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, ChannelMax)); }

// Infinity and NaN give 0. The inner clamp comes before the cast because converting a double
// outside the integer's range is undefined. Halves round away from zero, so 127.5 becomes 128.
int32_t roundChannel(double value)
{
    if (!std::isfinite(value))
        return 0;
    return clampChannel(static_cast<int64_t>(std::round(std::clamp(value, -1e9, 1e9))));
}

// Each part must already lie in 0 to 255, or its bits spill into the neighbouring channel. 255,
// 128, 0 packs to 0xFF8000.
int32_t packColor(int32_t r, int32_t g, int32_t b) { return r << 16 | g << 8 | b; }

// How far the object of the running script is through its length, 0 to 1.
double objectProgress()
{
    LuaInstance* instance = LuaInstance::current();
    if (!instance)
        return 0.0;
    const Render::RenderObjectContext& context = instance->evaluationContext();
    if (!context.object)
        return 0.0;
    // The end frame belongs to the object, hence the + 1: with start 10 and end 19 the length is
    // 10, so time 15 gives 0.5 and time 19 gives 0.9. The cast comes first so that the subtraction
    // cannot overflow an int.
    const double length = static_cast<double>(context.object->end) - context.object->start + 1;
    return length > 0 ? (context.time - context.object->start) / length : 0.0;
}

template <typename Op>
int bitOperation(lua_State* L, Op op)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const auto a = static_cast<uint32_t>(lua.luaL_checkinteger(L, 1));
    const auto b = static_cast<uint32_t>(lua.luaL_checkinteger(L, 2));
    // Pushed from an unsigned value, so the result is never negative: OR(-1, 0) gives 4294967295.
    lua.lua_pushnumber(L, static_cast<double>(op(a, b)));
    return 1;
}

int luaOr(lua_State* L)
{
    return bitOperation(L, [](uint32_t a, uint32_t b) { return a | b; });
}
int luaAnd(lua_State* L)
{
    return bitOperation(L, [](uint32_t a, uint32_t b) { return a & b; });
}
int luaXor(lua_State* L)
{
    return bitOperation(L, [](uint32_t a, uint32_t b) { return a ^ b; });
}

// A positive count shifts left and a negative one shifts right, keeping the sign: SHIFT(1, 4) is
// 16 and SHIFT(-8, -1) is -4.
int luaShift(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int32_t a = int32Argument(lua, L, 1);
    const int32_t n = int32Argument(lua, L, 2);
    int64_t result = 0;
    if (n >= 0) {
        // The count wraps at 32, so SHIFT(1, 32) is 1 again. The result is read as signed 32 bits,
        // so SHIFT(1, 31) is -2147483648.
        result = static_cast<int32_t>(static_cast<uint32_t>(a) << (n % 32));
    } else {
        // Negated in 64 bits: -(-2^31) has no 32-bit form.
        const int64_t count = -static_cast<int64_t>(n) % 64;
        // The value is widened first so that counts from 32 to 63 are defined; they leave 0, or -1
        // for a negative value. A count of -64 wraps to 0 and returns the value unchanged.
        result = static_cast<int64_t>(a) >> count;
    }
    lua.lua_pushnumber(L, static_cast<double>(result));
    return 1;
}

int luaRgb(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    if (count < OneColorArguments) {
        const int32_t c = int32Argument(lua, L, 1);
        // The shift binds tighter than the mask, so this is (c >> 16) & 255; the mask also removes
        // the sign bits of a negative colour. 0xFF8000 comes apart as 255, 128, 0.
        lua.lua_pushinteger(L, c >> 16 & ChannelMax);
        lua.lua_pushinteger(L, c >> 8 & ChannelMax);
        lua.lua_pushinteger(L, c & ChannelMax);
        return 3;
    }
    if (count < GradientArguments) {
        // Out-of-range parts are clamped, so RGB(300, -5, 0) gives 0xFF0000. A fourth or fifth
        // argument is ignored.
        const int32_t r = clampChannel(int32Argument(lua, L, 1));
        const int32_t g = clampChannel(int32Argument(lua, L, 2));
        const int32_t b = clampChannel(int32Argument(lua, L, 3));
        lua.lua_pushinteger(L, packColor(r, g, b));
        return 1;
    }
    // Arguments 1 to 3 are the colour at the object's start and 4 to 6 the one it moves towards.
    // Only the mixed value is clamped: red going from 0 to 255 is 127.5 halfway, which rounds to
    // 128.
    const double p = objectProgress();
    const double q = 1.0 - p;
    int32_t channels[3];
    for (int i = 0; i < 3; ++i)
        channels[i] = roundChannel(int32Argument(lua, L, i + 1) * q + int32Argument(lua, L, i + 4) * p);
    lua.lua_pushinteger(L, packColor(channels[0], channels[1], channels[2]));
    return 1;
}

int luaHsv(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    if (count < OneColorArguments) {
        const int32_t c = int32Argument(lua, L, 1);
        const Media::ColorRGB rgb{static_cast<float>(c >> 16 & ChannelMax) / ChannelMax,
                                  static_cast<float>(c >> 8 & ChannelMax) / ChannelMax,
                                  static_cast<float>(c & ChannelMax) / ChannelMax};
        const Media::ColorHSV hsv = rgb.toHSV();
        // Scripts see hue in degrees and the other two in percent, while the media types work with
        // fractions; the other direction divides by the same constants.
        lua.lua_pushnumber(L, hsv.h * DegreesPerTurn);
        lua.lua_pushnumber(L, hsv.s * Percent);
        lua.lua_pushnumber(L, hsv.v * Percent);
        return 3;
    }
    double h = lua.luaL_checknumber(L, 1);
    double s = lua.luaL_checknumber(L, 2);
    double v = lua.luaL_checknumber(L, 3);
    if (count >= GradientArguments) {
        const double p = objectProgress();
        const double q = 1.0 - p;
        // Hue is mixed as a plain number and does not take the shorter way round the circle: from
        // 350 to 10 it passes through 180 halfway.
        h = h * q + lua.luaL_checknumber(L, 4) * p;
        s = s * q + lua.luaL_checknumber(L, 5) * p;
        v = v * q + lua.luaL_checknumber(L, 6) * p;
    }
    const Media::ColorHSV hsv{static_cast<float>(h / DegreesPerTurn), static_cast<float>(s / Percent),
                              static_cast<float>(v / Percent)};
    const Media::ColorRGBA rgb = hsv.toRGB();
    lua.lua_pushinteger(L, packColor(roundChannel(rgb.r * ChannelMax), roundChannel(rgb.g * ChannelMax),
                                     roundChannel(rgb.b * ChannelMax)));
    return 1;
}

int luaInterpolation(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    // A full call has one argument for t and four points, which makes 5, 9 or 13 arguments for
    // one, two or three dimensions. A count in between falls to the lower dimension.
    const int dimensions = count < 9 ? 1 : count < 13 ? 2 : 3;
    const double t = lua.luaL_checknumber(L, 1);
    System::Interpolation::Point points[4];
    for (int p = 0; p < 4; ++p) {
        double* coordinates[3] = {&points[p].x, &points[p].y, &points[p].z};
        for (int d = 0; d < dimensions; ++d) {
            // Points lie one after another behind t: in two dimensions the second point's x is
            // argument 2 + 1 * 2 + 0 = 4. Coordinates past the last argument count as 0.
            const int index = 2 + p * dimensions + d;
            *coordinates[d] = index <= count ? lua.lua_tonumber(L, index) : 0.0;
        }
    }
    const System::Interpolation::Point result =
        System::Interpolation::splinePoint(t, points[0], points[1], points[2], points[3]);
    const double values[3] = {result.x, result.y, result.z};
    for (int d = 0; d < dimensions; ++d)
        lua.lua_pushnumber(L, values[d]);
    return dimensions;
}

int luaRotation(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    // Any other number of arguments returns no values and raises no error.
    if (lua.lua_gettop(L) != RotationArguments)
        return 0;
    const float zoom = static_cast<float>(lua.luaL_checknumber(L, 9));
    const float angle = static_cast<float>(lua.luaL_checknumber(L, 10)) * RadiansPerDegree;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // The results are pushed while later points are still being read, which works because the
    // arguments are addressed from the bottom of the stack.
    for (int i = 0; i < 4; ++i) {
        const auto x = static_cast<float>(lua.luaL_checknumber(L, 1 + i * 2));
        const auto y = static_cast<float>(lua.luaL_checknumber(L, 2 + i * 2));
        // Turns the point about the origin and then scales it: (1, 0) with zoom 2 and 90 degrees
        // becomes about (0, 2).
        lua.lua_pushnumber(L, zoom * (x * c - y * s));
        lua.lua_pushnumber(L, zoom * (x * s + y * c));
    }
    return 8;
}

// Seeds of `rand` and `rand1`: the object's layer, the piece drawn and the
// movement's item, so that each gets numbers of its own.
constexpr int64_t LayerSeedFactor = 1913;
constexpr int64_t PieceSeedFactor = 757;
constexpr double UnitFromLow32 = 1.0 / 4294967296.0;

// The generator's seeding with a seed that may lie outside 32 bits (the
// negation of the smallest 32-bit seed, or a sum): the same formula on the
// 64-bit value.
uint64_t seedingWide(int64_t seed, int64_t position)
{
    using namespace System::HashRandom;
    // Unsigned arithmetic makes the overflow in the steps below wrap in a defined way. Changing a
    // constant or the order of the steps changes the numbers scripts get for the same seed and
    // frame.
    const auto s = static_cast<uint64_t>(seed);
    const auto n = static_cast<uint64_t>(position);
    uint64_t h = s * 135829u + n * 97553u;
    h = (h ^ (h << 17) ^ K1) + s;
    h = (h ^ (h >> 19) ^ K2) + n;
    h = (h ^ (h << 41) ^ K3) + s;
    return (h ^ (h >> 47) ^ K4) + n;
}

// One stepped state for the running script; `seedIndex` and `frameIndex`
// are the argument positions of the optional seed and frame.
uint64_t scriptRandom(const LuaModule& lua, lua_State* L, int seedIndex, int frameIndex)
{
    const int count = lua.lua_gettop(L);
    // A nil counts as left out, so rand(1, 6, nil, 10) sets the frame alone. The count is checked
    // too, because a position past the top has a type other than nil.
    const bool hasSeed = count >= seedIndex && lua.lua_type(L, seedIndex) != Lua::typeNil;
    const bool hasFrame = count >= frameIndex && lua.lua_type(L, frameIndex) != Lua::typeNil;
    const int32_t seedArgument = hasSeed ? int32Argument(lua, L, seedIndex) : 0;
    const int32_t frameArgument = hasFrame ? int32Argument(lua, L, frameIndex) : 0;
    const LuaInstance* instance = LuaInstance::current();
    int64_t seed = 0;
    int64_t frame = 0;
    if (instance) {
        const Render::RenderObjectContext& context = instance->evaluationContext();
        const int layer = context.object ? context.object->layer : context.layer;
        // Multiplied in 64 bits and then cut to 32; layer 3 gives 5739.
        seed = static_cast<int32_t>(layer * LayerSeedFactor);
        if (instance->hasRenderContext())
            seed ^= static_cast<int32_t>(instance->getRenderVideoTarget().index * PieceSeedFactor);
        if (instance->hasEffectItem())
            seed ^= instance->getEffectItem().getRandomSeed();
        // The default frame is counted from the context's offset, so the number changes from frame
        // to frame unless the script passes a frame.
        frame = static_cast<int32_t>(context.frame - context.frameOffset);
    }
    if (hasSeed)
        seed = seedArgument < 0 ? -static_cast<int64_t>(seedArgument) : seed + seedArgument;
    if (hasFrame)
        frame = frameArgument;
    // No state is kept here between calls, so repeating a call with the same arguments at the same
    // frame starts from the same seeding.
    return System::HashRandom::step(seedingWide(seed, frame));
}

int luaRand(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    Lua::Integer low = lua.luaL_checkinteger(L, 1);
    Lua::Integer high = lua.luaL_checkinteger(L, 2);
    // The bounds may come in either order and both can be drawn: rand(6, 1) has a range of 6 and
    // offsets 0 to 5, giving 1 to 6.
    if (low > high)
        std::swap(low, high);
    const uint64_t y = scriptRandom(lua, L, 3, 4);
    // The range in 64 bits: the whole 64-bit span wraps to 0.
    const uint64_t range = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1u;
    const uint64_t offset = range == 0 ? y : y % range;
    // Added as unsigned so that a negative low bound wraps to the right sum: -3 with offset 5
    // gives 2.
    lua.lua_pushinteger(L, static_cast<Lua::Integer>(static_cast<uint64_t>(low) + offset));
    return 1;
}

int luaRand1(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const uint64_t y = scriptRandom(lua, L, 1, 2);
    // Only the low 32 bits are used; the largest, 4294967295, still gives less than 1.
    lua.lua_pushnumber(L, static_cast<double>(y & 0xffffffffu) * UnitFromLow32);
    return 1;
}

int luaMes(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* text = lua.luaL_checklstring(L, 1, nullptr);
    if (LuaInstance* instance = LuaInstance::current())
        instance->message += System::fromUtf8(std::string(text));
    return 0;
}

int luaDebugPrint(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* text = lua.luaL_checklstring(L, 1, nullptr);
    LuaInstance* instance = LuaInstance::current();
    // The text goes in as an argument of "%s", so a percent sign in it is printed and not read as
    // a format.
    System::Log::script(instance ? instance->scriptName().c_str() : L"", "%s", text);
    return 0;
}

} // namespace

void ScriptApi::registerGlobalHelpers(LuaFunctions& functions)
{
    // These names are the ones scripts call, so renaming one breaks the scripts that use it.
    functions.define("OR", luaFunction<luaOr>);
    functions.define("AND", luaFunction<luaAnd>);
    functions.define("XOR", luaFunction<luaXor>);
    functions.define("SHIFT", luaFunction<luaShift>);
    functions.define("RGB", luaFunction<luaRgb>);
    functions.define("HSV", luaFunction<luaHsv>);
    functions.define("interpolation", luaFunction<luaInterpolation>);
    functions.define("rotation", luaFunction<luaRotation>);
    functions.define("rand", luaFunction<luaRand>);
    functions.define("rand1", luaFunction<luaRand1>);
    functions.define("mes", luaFunction<luaMes>);
    functions.define("debug_print", luaFunction<luaDebugPrint>);
}

} // namespace Plugin
