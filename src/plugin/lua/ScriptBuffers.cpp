// The `obj` functions on whole buffers: `copybuffer` and `clearbuffer`.
// Buffers are named: "object" (the script's object image), "tempbuffer"
// and names beginning with "cache:" (images of the per-render cache),
// "framebuffer" (the frame being rendered) and, as a copy source only,
// "image:" and a file path.
#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "media/Direct3DService.h"
#include "platform/gpu/Context.h"
#include "media/ImageBuffer.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "plugin/lua/ScriptBufferNames.h"
#include "render/RenderObjectContext.h"
#include "render/ResourceCache.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace Plugin {

namespace {

constexpr const char* InvalidBufferType = "invalid buffer type";
constexpr const char* InvalidClearTarget = "invalid buffer type. target";
constexpr const char* DifferentBufferSize = "different buffer size";
constexpr const char* ObjectName = ScriptBufferName::Object;
constexpr const char* TempName = ScriptBufferName::Temp;
constexpr const char* FrameName = ScriptBufferName::Frame;
constexpr const char* ImagePrefix = "image:";
constexpr uint32_t ColorMask = 0xff;
constexpr float ColorScale = 255.0f;

// File can only be a copy source; Other is refused by both functions.
enum class Kind { Object, Cache, Frame, File, Other };

Kind kindOf(const std::string& name)
{
    if (name == ObjectName)
        return Kind::Object;
    if (ScriptBufferName::isCache(name))
        return Kind::Cache;
    if (name == FrameName)
        return Kind::Frame;
    if (name.rfind(ImagePrefix, 0) == 0)
        return Kind::File;
    return Kind::Other;
}

// Expands the short source names. A name that is not listed passes through and is judged later by
// kindOf.
std::string sourceName(const std::string& name)
{
    if (name == "frm")
        return FrameName;
    if (name == "tmp")
        return TempName;
    if (name == "obj")
        return ObjectName;
    return name;
}

// "frm" is not expanded here, so as a destination it ends up as Other and is refused; the frame
// has to be given by its full name.
std::string destinationName(const std::string& name)
{
    if (name == "tmp")
        return TempName;
    if (name == "obj")
        return ObjectName;
    return name;
}

LuaInstance& instance()
{
    return LuaInstance::running("Plugin::copybuffer");
}

Shader::ShaderList& shaders() { return Resource::ShaderResource::required("Plugin::copybuffer"); }

std::shared_ptr<Media::ResourceBuffer> findCached(const Render::RenderObjectContext& context, const std::string& name)
{
    // A context without a cache behaves like one that lacks the entry.
    return context.resourceCache ? context.resourceCache->find(name) : nullptr;
}

void storeCached(Render::RenderObjectContext& context, const std::string& name,
                 std::unique_ptr<Media::ResourceBuffer> image)
{
    if (!context.resourceCache || !image)
        return;
    // The cost is taken before the move below, which leaves `image` null.
    const int64_t cost = int64_t(image->width) * image->height;
    context.resourceCache->add(name, std::shared_ptr<Media::ResourceBuffer>(std::move(image)), cost);
}

bool sameSize(const Media::RenderBuffer& frame, const Media::ResourceBuffer& image)
{
    return uint32_t(frame.width) == image.width && uint32_t(frame.height) == image.height;
}

// The outcome of a copy: its Lua result or the error to raise.
enum class CopyResult { Copied, NothingToCopy, InvalidType, DifferentSize };

// Replaces the object image and lets the script see its new size.
void replaceObject(LuaInstance& self, std::unique_ptr<Media::ResourceBuffer> image)
{
    // The variables are fetched while the old image is still in place and set again only once the
    // new one is installed.
    self.getObjectVariables();
    self.setObjectBuffer(std::move(image));
    self.setObjectVariables();
}

// Takes ownership of the finished copy and puts it in its destination. `copy` must not be null,
// since the frame case dereferences it. The frame is drawn over in place, while the object image
// and cache entries are replaced.
CopyResult copyInto(LuaInstance& self, Render::RenderObjectContext& context, const std::string& destination,
                    std::unique_ptr<Media::ResourceBuffer> copy, bool frameAllowed)
{
    switch (kindOf(destination)) {
    case Kind::Object: replaceObject(self, std::move(copy)); return CopyResult::Copied;
    case Kind::Cache: storeCached(context, destination, std::move(copy)); return CopyResult::Copied;
    case Kind::Frame: {
        Media::RenderBuffer* frame = frameBufferOf(context);
        if (!frameAllowed || !frame)
            return CopyResult::InvalidType;
        // The copy is not scaled, so both sizes must match exactly.
        if (!sameSize(*frame, *copy))
            return CopyResult::DifferentSize;
        shaders().pixelShaders[Shader::Copy].drawTextureToRenderBuffer(*frame, *copy);
        return CopyResult::Copied;
    }
    default: return CopyResult::InvalidType;
    }
}

std::unique_ptr<Media::ResourceBuffer> readImageFile(const std::string& name)
{
    Cache::CacheService* caches = Cache::CacheService::instance();
    if (!caches)
        return nullptr;
    // Only the text after "image:" is resolved as a path. Null, here for a file that gives no
    // image and above for a missing cache service, becomes NothingToCopy in copyBuffer.
    auto image = caches->imageCache().getImageFile(resolveScriptPath(name.substr(std::string(ImagePrefix).size())));
    if (!image)
        return nullptr;
    return Media::ResourceBuffer::ResourceBufferFromImage(*image);
}

// Makes an independent copy of the source and then hands it to copyInto. Object to frame is the
// exception and is drawn directly. The order of the checks decides the result: a bad pairing
// raises an error, while an absent source only makes the script's call return false.
CopyResult copyBuffer(const std::string& destination, const std::string& source)
{
    LuaInstance& self = instance();
    Render::RenderObjectContext& context = self.getRenderVideoTarget();
    const Kind from = kindOf(source);
    if (kindOf(destination) == from && from == Kind::Object)
        return CopyResult::InvalidType;
    std::unique_ptr<Media::ResourceBuffer> copy;
    switch (from) {
    case Kind::Frame: {
        // The frame cannot be copied onto itself; this is tested before the frame is looked up, so
        // it is an error even when there is none.
        if (kindOf(destination) == Kind::Frame)
            return CopyResult::InvalidType;
        Media::RenderBuffer* frame = frameBufferOf(context);
        if (!frame)
            return CopyResult::NothingToCopy;
        copy = frame->createResourceBuffer(true);
        break;
    }
    case Kind::Object: {
        Media::ResourceBuffer* image = self.objectBuffer();
        // This comes before the destination is checked, so an empty object image gives false even
        // with an unusable destination name.
        if (!image || image->width == 0 || image->height == 0)
            return CopyResult::NothingToCopy;
        if (kindOf(destination) != Kind::Cache && kindOf(destination) != Kind::Frame)
            return CopyResult::InvalidType;
        if (kindOf(destination) == Kind::Frame) {
            Media::RenderBuffer* frame = frameBufferOf(context);
            if (!frame)
                return CopyResult::InvalidType;
            if (!sameSize(*frame, *image))
                return CopyResult::DifferentSize;
            // Drawing straight from the object image saves a clone. Returning here skips the draw
            // target update below, which matters only for "tempbuffer".
            shaders().pixelShaders[Shader::Copy].drawTextureToRenderBuffer(*frame, *image);
            return CopyResult::Copied;
        }
        copy = image->clone();
        break;
    }
    case Kind::Cache: {
        std::shared_ptr<Media::ResourceBuffer> entry = findCached(context, source);
        if (!entry)
            return CopyResult::NothingToCopy;
        // The clone keeps the stored entry separate, so later drawing into the destination does
        // not change the source.
        copy = entry->clone();
        break;
    }
    case Kind::File: {
        // Files go only to the object image or the cache. Testing this first avoids loading an
        // image that could not be used.
        if (kindOf(destination) != Kind::Object && kindOf(destination) != Kind::Cache)
            return CopyResult::InvalidType;
        copy = readImageFile(source);
        if (!copy)
            return CopyResult::NothingToCopy;
        break;
    }
    default: return CopyResult::InvalidType;
    }
    // A frame source rules out a frame destination; for the others, copyInto still checks that a
    // frame exists and has the same size.
    const CopyResult result = copyInto(self, context, destination, std::move(copy), from != Kind::Frame);
    // The copy may have replaced the entry the script draws into.
    if (result == CopyResult::Copied && destination == TempName && self.drawTarget)
        self.drawTarget = findCached(context, TempName);
    return result;
}

int luaCopyBuffer(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* destination = lua.luaL_checklstring(L, 1, nullptr);
    const char* source = lua.luaL_checklstring(L, 2, nullptr);
    // The short names are expanded only here, so copyBuffer and its helpers compare full names.
    const CopyResult result = copyBuffer(destinationName(destination), sourceName(source));
    if (result == CopyResult::InvalidType)
        return lua.luaL_error(L, "%s", InvalidBufferType);
    if (result == CopyResult::DifferentSize)
        return lua.luaL_error(L, "%s", DifferentBufferSize);
    // Only Copied and NothingToCopy get this far, so false means that the source was absent or
    // empty.
    lua.lua_pushboolean(L, result == CopyResult::Copied ? 1 : 0);
    return 1;
}

// Clears the named buffer; false for a name of no clearable kind.
bool clearBuffer(const std::string& name, const float color[4])
{
    // The name is used as given: the short forms "obj" and "tmp" are not expanded for clearing and
    // count as unknown. A known name whose image is absent still gives true, so the script gets no
    // error for it.
    LuaInstance& self = instance();
    switch (kindOf(name)) {
    case Kind::Object:
        if (Media::ResourceBuffer* image = self.objectBuffer())
            image->clear(color);
        return true;
    case Kind::Cache:
        if (auto entry = findCached(self.getRenderVideoTarget(), name))
            entry->clear(color);
        return true;
    case Kind::Frame:
        if (Media::RenderBuffer* frame = frameBufferOf(self.getRenderVideoTarget())) {
            // The view is made on first use, since the clear below works through it.
            if (!frame->renderTargetView)
                frame->createRenderTargetView();
            Media::Direct3DService::Get()->context->clearRenderTargetView(frame->renderTargetView, color);
        }
        return true;
    default: return false;
    }
}

int luaClearBuffer(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    // The number of arguments decides, not their value: an explicit nil as the second argument
    // raises the integer argument error.
    const bool colored = lua.lua_gettop(L) >= 2;
    const char* name = lua.luaL_checklstring(L, 1, nullptr);
    // Without a colour the buffer is cleared to transparent black. With one, alpha is 1, so
    // 0x000000 gives opaque black, and 0xff8000 gives 1, about 0.5, 0 and 1.
    float color[4] = {0, 0, 0, 0};
    if (colored) {
        const auto rgb = static_cast<uint32_t>(lua.luaL_checkinteger(L, 2));
        color[0] = ((rgb >> 16) & ColorMask) / ColorScale;
        color[1] = ((rgb >> 8) & ColorMask) / ColorScale;
        color[2] = (rgb & ColorMask) / ColorScale;
        color[3] = 1.0f;
    }
    if (!clearBuffer(name, color))
        return lua.luaL_error(L, "%s", InvalidClearTarget);
    return 0;
}

} // namespace

void ScriptApi::registerBuffers(LuaFunctions& functions)
{
    functions.define("copybuffer", luaFunction<luaCopyBuffer>);
    functions.define("clearbuffer", luaFunction<luaClearBuffer>);
}

} // namespace Plugin
