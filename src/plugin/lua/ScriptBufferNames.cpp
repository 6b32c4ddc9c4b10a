/*
 * Turns image names from scripts into handles on the object image, a cache entry or the frame.
 * Reading takes what exists, while writing may first replace the image to get the requested size.
 * Both ways end in the same check, so an unknown name and an absent image give the same logged,
 * empty handle.
 */
#include "plugin/lua/ScriptBufferNames.h"

#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/lua/LuaInstance.h"
#include "render/RenderObjectContext.h"
#include "render/ResourceCache.h"
#include "system/Log.h"

namespace Plugin {

namespace {

using ScriptBufferName::Frame;
using ScriptBufferName::Object;

ScriptBufferHandle invalid(const LuaInstance& self, const std::string& name)
{
    System::Log::script(self.scriptName().c_str(), "invalid buffer type. name=%s", name.empty() ? "unknown" : name.c_str());
    return {};
}

} // namespace

// rfind from position 0 matches only at the start: "cache:a" is a cache name, "mycache:a" is not.
bool ScriptBufferName::isCache(const std::string& name) { return name == Temp || name.rfind(CachePrefix, 0) == 0; }

Media::RenderBuffer* frameBufferOf(const Render::RenderObjectContext& context)
{
    return const_cast<Media::RenderBuffer*>(context.view.frameSizeSource);
}

uint32_t ScriptBufferHandle::width() const
{
    // An empty handle measures 0 by 0.
    return image ? image->width : frame ? static_cast<uint32_t>(frame->width) : 0;
}

uint32_t ScriptBufferHandle::height() const
{
    return image ? image->height : frame ? static_cast<uint32_t>(frame->height) : 0;
}

// Call this only on a valid handle: with neither pointer set, `image` would be dereferenced as
// null.
const std::shared_ptr<Platform::Gpu::View>& ScriptBufferHandle::shaderView() const
{
    if (frame)
        return frame->createShaderResourceView();
    if (!image->shaderResourceView)
        image->createShaderResourceView();
    return image->shaderResourceView;
}

ScriptBufferHandle openReadBuffer(LuaInstance& self, const std::string& name)
{
    ScriptBufferHandle handle;
    if (name == Object) {
        handle.image = self.objectBuffer();
    } else if (ScriptBufferName::isCache(name)) {
        Render::RenderObjectContext& context = self.getRenderVideoTarget();
        if (context.resourceCache)
            handle.kept = context.resourceCache->find(name);
        // The raw pointer borrows from `kept`, so it lasts only as long as a handle holding the
        // entry.
        handle.image = handle.kept.get();
    } else if (name == Frame) {
        handle.frame = frameBufferOf(self.getRenderVideoTarget());
    }
    return handle ? handle : invalid(self, name);
}

ScriptBufferHandle openWriteBuffer(LuaInstance& self, const std::string& name, uint32_t width, uint32_t height)
{
    ScriptBufferHandle handle;
    if (name == Object) {
        Media::ResourceBuffer* image = self.objectBuffer();
        // An image that already has the right size is reused with its old pixels.
        if (!image || image->width != width || image->height != height) {
            self.setObjectBuffer(std::make_unique<Media::ResourceBuffer>(width, height));
            // Ownership has passed to the instance, so the pointer is fetched again.
            image = self.objectBuffer();
        }
        handle.image = image;
    } else if (ScriptBufferName::isCache(name)) {
        Render::RenderObjectContext& context = self.getRenderVideoTarget();
        if (!context.resourceCache)
            return invalid(self, name);
        handle.kept = context.resourceCache->find(name);
        if (!handle.kept || handle.kept->width != width || handle.kept->height != height) {
            handle.kept = std::make_shared<Media::ResourceBuffer>(width, height);
            // The cost is the pixel count, widened first because 70000 * 70000 does not fit in 32
            // bits.
            context.resourceCache->add(name, handle.kept, int64_t(width) * height);
        }
        handle.image = handle.kept.get();
    } else if (name == Frame) {
        Media::RenderBuffer* frame = frameBufferOf(self.getRenderVideoTarget());
        if (!frame)
            return invalid(self, name);
        // The frame is never remade here, so another size ends the call.
        if (static_cast<uint32_t>(frame->width) != width || static_cast<uint32_t>(frame->height) != height) {
            System::Log::script(self.scriptName().c_str(), "%s", "different buffer size");
            return {};
        }
        handle.frame = frame;
    }
    return handle ? handle : invalid(self, name);
}

} // namespace Plugin
