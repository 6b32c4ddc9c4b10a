// The `obj` function `getaudio`: samples, a spectrum or the Fourier
// magnitudes of a sound file or of the scene's own sound at the frame.
#include "cache/AudioCache.h"
#include "cache/CacheService.h"
#include "edit/Scene.h"
#include "media/AudioBuffer.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Plugin {

namespace {

constexpr Lua::Integer DefaultValueCount = 65536;
constexpr float SampleScale = 32768.0f;
constexpr const char* SceneSound = "audiobuffer";
constexpr const char* TableExpected = "bad argument #1 to 'getaudio' (table or nil expected)";

// The sound of the frame, and what keeps it alive.
struct FrameSound {
    // Holds the scene's own sound; set only when the source is "audiobuffer".
    std::shared_ptr<Render::RenderAudioWorker::RenderingBuffer> rendered;
    std::unique_ptr<Media::AudioBuffer> read;
    // Points into `rendered` or `read`, so it must not outlive this record; null means there is no
    // sound to give.
    Media::AudioBuffer* buffer = nullptr;
};

// Takes the scene's sound from the render service, or treats any other source name as a path and
// reads it through the audio cache over the frame's sample range. Without the needed service or
// scene `buffer` stays null, which the caller answers with no results.
FrameSound readFrameSound(const std::string& source, const Render::RenderObjectContext& context)
{
    FrameSound sound;
    if (source == SceneSound) {
        auto* render = System::Singleton<Render::RenderService>::instance();
        if (!render || !context.scene)
            return sound;
        sound.rendered = render->audio.requestRenderingBuffer(*context.scene, context.frame);
        // The audio worker runs movement scripts, which need the global
        // Lua lock: waiting while holding it would never end.
        LuaInstance::waitWithoutLuaLock([&]() { sound.rendered->done.wait(); });
        // The worker's buffer is taken only after the wait on `done`, so this line has to stay
        // behind it.
        sound.buffer = &sound.rendered->buffer;
    } else {
        Cache::CacheService* caches = Cache::CacheService::instance();
        if (!caches)
            return sound;
        const Render::AudioSampleRange range = context.getFrameAudioRange();
        sound.read = caches->audioCache().readAudio(resolveScriptPath(source), 0, range, range.sampleCount, 0.0, 1.0);
        sound.buffer = sound.read.get();
    }
    // An empty buffer is reported like a missing one, so the caller has a single case to test.
    if (sound.buffer && sound.buffer->empty())
        sound.buffer = nullptr;
    return sound;
}

void silence(Media::AudioBuffer& buffer, bool second)
{
    std::fill_n(buffer.getChannel(second), buffer.samples, 0.0f);
}

// Takes a trailing ".l" / ".r" off the type and silences the other channel.
void chooseChannel(Media::AudioBuffer& buffer, std::string& type)
{
    const auto endsWith = [&](const char* ending) {
        return type.size() >= 2 && type.compare(type.size() - 2, 2, ending) == 0;
    };
    if (endsWith(".l")) {
        silence(buffer, buffer.channels == 2);
        type.resize(type.size() - 2);
    } else if (endsWith(".r")) {
        silence(buffer, false);
        type.resize(type.size() - 2);
    }
}

// Any type other than "spectrum" and "fourier" gives plain samples. `size` limits the spectrum and
// the samples, but not the Fourier values, which come back at their full count.
std::vector<float> valuesOf(const Media::AudioBuffer& buffer, const std::string& type, Lua::Integer size)
{
    if (type == "spectrum")
        return buffer.getSpectrum(static_cast<uint32_t>(std::min<Lua::Integer>(size, Media::AudioBuffer::SpectrumBins)));
    if (type == "fourier")
        return buffer.getSpectrumFrame();
    const size_t count = static_cast<size_t>(std::min<Lua::Integer>(buffer.samples, size));
    const float* left = buffer.getChannel(false);
    const float* right = buffer.channels == 2 ? buffer.getChannel(true) : left;
    std::vector<float> values(count);
    // The channels are added, not averaged, and a mono channel is added to itself, so the same
    // sound gives the same values from mono and stereo: 0.25 on both sides becomes (0.25 + 0.25) *
    // 32768 = 16384.
    for (size_t i = 0; i < count; ++i)
        values[i] = (left[i] + right[i]) * SampleScale;
    return values;
}

int luaGetAudio(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    // All arguments are checked before `sound`, `type` and `values` exist: a Lua error may leave
    // by longjmp, which would not run their destructors.
    const char* source = lua.luaL_checklstring(L, 2, nullptr);
    const char* typeText = lua.luaL_checklstring(L, 3, nullptr);
    const Lua::Integer size = count >= 4 ? lua.luaL_checkinteger(L, 4) : DefaultValueCount;
    // Values are stored into a given table only; anything else but nil
    // is refused rather than written through.
    const int given = lua.lua_type(L, 1);
    const bool fillGiven = given != Lua::typeNil && given != Lua::typeNone;
    if (fillGiven && given != Lua::typeTable)
        return lua.luaL_error(L, "%s", TableExpected);
    // `valuesOf` converts the size to unsigned types, where a negative one would turn into a huge
    // count.
    if (size < 1)
        return 0;
    const Render::RenderObjectContext& context = LuaInstance::running("Plugin::getaudio").evaluationContext();
    FrameSound sound = readFrameSound(source, context);
    if (!sound.buffer)
        return 0;
    // A copy, because `chooseChannel` cuts the channel ending off: "fourier.l" reaches `valuesOf`
    // as "fourier".
    std::string type = typeText;
    chooseChannel(*sound.buffer, type);
    const std::vector<float> values = valuesOf(*sound.buffer, type, size);
    const Lua::Integer rate = context.scene ? context.scene->audioRate : 0;
    const auto fill = [&](int table) {
        // Lua tables count from 1, so values[0] goes to element 1. In a given table the elements
        // past the last value keep what they held.
        for (size_t k = 0; k < values.size(); ++k) {
            lua.lua_pushnumber(L, values[k]);
            ScriptValueAccess(lua, L).setElement(table, static_cast<int>(k + 1));
        }
    };
    // With a given table the script gets the count and the rate; without one it gets a new table
    // as a third result.
    if (fillGiven) {
        fill(1);
        lua.lua_pushinteger(L, static_cast<Lua::Integer>(values.size()));
        lua.lua_pushinteger(L, rate);
        return 2;
    }
    lua.lua_pushinteger(L, static_cast<Lua::Integer>(values.size()));
    lua.lua_pushinteger(L, rate);
    lua.lua_createtable(L, static_cast<int>(values.size()), 0);
    // The new table is on top of the stack here, and its index from the bottom stays right while
    // `fill` pushes values above it.
    fill(lua.lua_gettop(L));
    return 3;
}

} // namespace

void ScriptApi::registerAudioReading(LuaFunctions& functions)
{
    functions.define("getaudio", luaFunction<luaGetAudio>);
}

} // namespace Plugin
