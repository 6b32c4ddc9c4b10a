// The `obj` function `load`: a new object image from an image file, a
// plain rectangle, part of the frame or part of the scratch image.
#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/InputService.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "render/RenderObjectContext.h"
#include "render/ResourceCache.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace Plugin {

namespace {

constexpr uint32_t ColorMask = 0xff;
constexpr float ColorScale = 255.0f;
constexpr int RangeArguments = 4;

enum class Kind { Image, Plane, Frame, Temp, Unknown };

Kind kindNamed(const char* name)
{
    if (std::strcmp(name, "image") == 0)
        return Kind::Image;
    if (std::strcmp(name, "plane") == 0)
        return Kind::Plane;
    if (std::strcmp(name, "framebuffer") == 0)
        return Kind::Frame;
    if (std::strcmp(name, "tempbuffer") == 0)
        return Kind::Temp;
    return Kind::Unknown;
}

// The kind a path or text stands for: "image" for an image extension the
// input service reads; the other kinds of a path are not loaded here.
Kind kindOfPath(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return Kind::Unknown;
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    InputService* inputs = InputService::instance();
    if (!inputs)
        return Kind::Unknown;
    const std::wstring wide = System::fromUtf8(extension);
    const auto& images = inputs->imageMap();
    return images.count(wide) || images.count(L"." + wide) ? Kind::Image : Kind::Unknown;
}

LuaInstance& instance()
{
    LuaInstance* current = LuaInstance::current();
    if (!current)
        throw std::runtime_error("Plugin::load: no script is running.");
    return *current;
}

struct LoadArguments {
    Kind kind = Kind::Unknown;
    std::string path;
    int count = 0; // arguments after the kind
    Lua::Integer numbers[RangeArguments] = {};
    bool colored = false;
    uint32_t color = 0;
    bool keepAlpha = false;
};

// Clamps a range to the source and says whether anything is left.
bool clampRange(Lua::Integer (&range)[RangeArguments], uint32_t width, uint32_t height)
{
    range[0] = std::clamp<Lua::Integer>(range[0], 0, width);
    range[1] = std::clamp<Lua::Integer>(range[1], 0, height);
    range[2] = std::clamp<Lua::Integer>(range[2], 0, width - range[0]);
    range[3] = std::clamp<Lua::Integer>(range[3], 0, height - range[1]);
    return range[2] > 0 && range[3] > 0;
}

std::unique_ptr<Media::ResourceBuffer> cropped(Media::ResourceBuffer& source, const Lua::Integer (&range)[RangeArguments])
{
    auto image = std::make_unique<Media::ResourceBuffer>(uint32_t(range[2]), uint32_t(range[3]));
    image->copyRegion(source, uint32_t(range[0]), uint32_t(range[1]), uint32_t(range[2]), uint32_t(range[3]));
    return image;
}

// Runs the kind; false when "tempbuffer" has no entry.
bool runKind(LuaInstance& self, Render::RenderObjectContext& context, LoadArguments& arguments)
{
    switch (arguments.kind) {
    case Kind::Image: {
        if (arguments.path.empty())
            return true;
        Cache::CacheService* caches = Cache::CacheService::instance();
        auto image = caches ? caches->imageCache().getImageFile(resolveScriptPath(arguments.path)) : nullptr;
        self.setObjectBuffer(image ? Media::ResourceBuffer::ResourceBufferFromImage(*image) : nullptr);
        return true;
    }
    case Kind::Plane: {
        const Lua::Integer width = arguments.numbers[0], height = arguments.numbers[1];
        if (width < 1 || height < 1) {
            self.setObjectBuffer(nullptr);
            return true;
        }
        auto image = std::make_unique<Media::ResourceBuffer>(uint32_t(width), uint32_t(height));
        float color[4] = {0, 0, 0, 0};
        if (arguments.colored) {
            color[0] = ((arguments.color >> 16) & ColorMask) / ColorScale;
            color[1] = ((arguments.color >> 8) & ColorMask) / ColorScale;
            color[2] = (arguments.color & ColorMask) / ColorScale;
            color[3] = 1.0f;
        }
        image->clear(color);
        self.setObjectBuffer(std::move(image));
        return true;
    }
    case Kind::Frame: {
        auto* frame = const_cast<Media::RenderBuffer*>(context.view.frameSizeSource);
        if (!frame)
            return true;
        std::unique_ptr<Media::ResourceBuffer> copy = frame->createResourceBuffer(arguments.keepAlpha);
        if (arguments.count < RangeArguments) {
            self.setObjectBuffer(std::move(copy));
            return true;
        }
        if (!clampRange(arguments.numbers, copy->width, copy->height)) {
            System::Log::script(self.scriptName().c_str(), "invalid framebuffer range");
            return true;
        }
        self.setObjectBuffer(cropped(*copy, arguments.numbers));
        return true;
    }
    case Kind::Temp: {
        std::shared_ptr<Media::ResourceBuffer> entry =
            context.resourceCache ? context.resourceCache->find("tempbuffer") : nullptr;
        if (!entry)
            return false;
        if (arguments.count == 0) {
            arguments.numbers[0] = arguments.numbers[1] = 0;
            arguments.numbers[2] = entry->width;
            arguments.numbers[3] = entry->height;
        }
        if (!clampRange(arguments.numbers, entry->width, entry->height)) {
            System::Log::script(self.scriptName().c_str(), "invalid tempbuffer range");
            return true;
        }
        self.setObjectBuffer(cropped(*entry, arguments.numbers));
        return true;
    }
    case Kind::Unknown: break;
    }
    return true;
}

enum class LoadResult { Done, InvalidType, NoTempBuffer };

LoadResult load(LoadArguments& arguments)
{
    if (arguments.kind == Kind::Unknown)
        return LoadResult::InvalidType;
    LuaInstance& self = instance();
    Render::RenderObjectContext& context = self.getRenderVideoTarget();
    Effect::OutputView& view = context.view;
    view.positionX = view.positionY = view.positionZ = 0;
    view.rotationX = view.rotationY = view.rotationZ = 0;
    view.centerX = view.centerY = view.centerZ = 0;
    view.scaleX = view.scaleY = view.scaleZ = 1;
    view.alpha = 1;
    const bool found = runKind(self, context, arguments);
    self.setObjectVariables();
    return found ? LoadResult::Done : LoadResult::NoTempBuffer;
}

int luaLoad(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    const char* first = lua.luaL_checklstring(L, 1, nullptr);
    LoadArguments arguments;
    arguments.kind = kindNamed(first);
    int next = 2;
    if (arguments.kind == Kind::Unknown) {
        arguments.kind = kindOfPath(first);
        next = 1;
    }
    arguments.count = count - next + 1;
    switch (arguments.kind) {
    case Kind::Image: arguments.path = lua.luaL_checklstring(L, next, nullptr); break;
    case Kind::Plane:
        arguments.numbers[0] = lua.luaL_checkinteger(L, next);
        arguments.numbers[1] = lua.luaL_checkinteger(L, next + 1);
        if (arguments.count >= 3) {
            arguments.colored = true;
            arguments.color = static_cast<uint32_t>(lua.luaL_checkinteger(L, next + 2));
        }
        break;
    case Kind::Frame:
        if (arguments.count >= RangeArguments)
            for (int i = 0; i < RangeArguments; ++i)
                arguments.numbers[i] = lua.luaL_checkinteger(L, next + i);
        if (arguments.count == 1 || arguments.count == RangeArguments + 1)
            arguments.keepAlpha = lua.lua_toboolean(L, count) != 0;
        break;
    case Kind::Temp:
        if (arguments.count > 0)
            for (int i = 0; i < RangeArguments; ++i)
                arguments.numbers[i] = lua.luaL_checkinteger(L, next + i);
        break;
    case Kind::Unknown: break;
    }
    switch (load(arguments)) {
    case LoadResult::Done: return 0;
    case LoadResult::InvalidType: return lua.luaL_error(L, "%s", "invalid load type");
    case LoadResult::NoTempBuffer: break;
    }
    return lua.luaL_error(L, "%s", "tempbuffer not exist");
}

} // namespace

void ScriptApi::registerLoading(LuaFunctions& functions)
{
    functions.define("load", luaFunction<luaLoad>);
}

} // namespace Plugin
