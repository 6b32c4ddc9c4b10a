#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class RenderBuffer;
class ResourceBuffer;
} // namespace Media
namespace Render {
class RenderObjectContext;
}

namespace Platform::Gpu {
class View;
}

namespace Plugin {

class LuaInstance;

// The names of the images a script reads or writes whole.
namespace ScriptBufferName {
inline constexpr const char* Object = "object";
inline constexpr const char* Temp = "tempbuffer";
inline constexpr const char* Frame = "framebuffer";
// Entries of the per-render cache: "tempbuffer" and this prefix.
inline constexpr const char* CachePrefix = "cache:";
bool isCache(const std::string& name);
} // namespace ScriptBufferName

// The frame being rendered in the context, or null.
Media::RenderBuffer* frameBufferOf(const Render::RenderObjectContext& context);

// An image a script names for reading or writing whole pixels: "object"
// (the object image), "tempbuffer" and names beginning with "cache:"
// (images of the per-render cache), "framebuffer" (the frame being
// rendered). Exactly one of `image` and `frame` is set in a valid handle.
struct ScriptBufferHandle {
    Media::ResourceBuffer* image = nullptr;
    Media::RenderBuffer* frame = nullptr;
    // Keeps a cache entry alive while the handle is used.
    std::shared_ptr<Media::ResourceBuffer> kept;

    explicit operator bool() const { return image || frame; }
    uint32_t width() const;
    uint32_t height() const;
    // The view through which shaders read the image, made on first use.
    const std::shared_ptr<Platform::Gpu::View>& shaderView() const;
};

// The named image as it is; an unknown name or an absent image is logged
// ("invalid buffer type. name=%s") and gives an empty handle.
ScriptBufferHandle openReadBuffer(LuaInstance& self, const std::string& name);
// The named image at exactly width x height: the object image and cache
// entries are made anew at that size when they have another; the frame
// must have it ("different buffer size" is logged otherwise).
ScriptBufferHandle openWriteBuffer(LuaInstance& self, const std::string& name, uint32_t width, uint32_t height);

} // namespace Plugin
