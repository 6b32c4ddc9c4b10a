// The `obj` pixel functions: single pixels of the object image or the
// frame read through a kept CPU copy and written by one-thread compute
// passes, and whole images exchanged with scripts as straight-alpha 8-bit
// userdata ("rgba" or "bgra").
#include "media/ConstantBufferCommon.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/PixelShader.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Types.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "plugin/lua/ScriptBufferNames.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "system/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace Plugin {

namespace {

constexpr const char* Unsupported = "unsupported";
constexpr const char* InvalidUserdata = "invalid userdata";
constexpr uint32_t FormatRgba = Platform::Gpu::Format::R8G8B8A8_UNORM;
constexpr uint32_t FormatBgra = Platform::Gpu::Format::B8G8R8A8_UNORM;
constexpr uint32_t BytesPerPixel = 4;
// The largest side of an image a script makes.
constexpr Lua::Integer MaxImageSide = Media::ResourceBuffer::MaxSide;
// "yc" values are on a 4096 scale: k = 4096 / 255 in single precision.
constexpr float YcScale = 16.062746f;
// The inverse of YcScale, kept in double for putpixel: 4096 gives 255 and 2048 gives 127.5.
constexpr double YcToByte = 255.0 / 4096.0;
constexpr double ColorUnit = 1.0 / 255.0;

// The compute shaders of the shader list, in its order.
enum PixelShaderIndex { DrawPixel = 0, CopyPixel = 1, CopyPixelFrom = 2 };

// The colour is premultiplied by alpha before it is stored here. The padding fills the second
// 16-byte row, as constant buffers are sized in multiples of 16 bytes.
struct PutPixelConstants {
    float color[4];
    int32_t position[2];
    int32_t blend;
    int32_t padding;
};
// Both positions share the first 16-byte row, and blend starts the second, which the padding
// fills. The field order must match what the shaders read.
struct CopyPixelConstants {
    int32_t destination[2];
    int32_t source[2];
    int32_t blend;
    int32_t padding[3];
};
static_assert(sizeof(PutPixelConstants) == 32 && sizeof(CopyPixelConstants) == 32);

LuaInstance& instance()
{
    return LuaInstance::running("Plugin::pixel");
}

Shader::ShaderList& shaders() { return Resource::ShaderResource::required("Plugin::pixel"); }

// The get or put target: the object image or the frame (which needs a
// render context: "not effect script." otherwise).
ScriptBufferHandle pixelTarget(LuaInstance& self, bool frame)
{
    ScriptBufferHandle handle;
    if (frame)
        handle.frame = frameBufferOf(self.getRenderVideoTarget());
    else
        handle.image = self.objectBuffer();
    // An empty target becomes an empty handle, which callers test with `!target`. Past that test
    // the width and height are at least 1, which getpixel relies on when it subtracts 1 from them.
    if (handle.width() == 0 || handle.height() == 0)
        return {};
    return handle;
}

// The address serves only for comparison: it tells whether two handles mean the same image and
// whether the kept read-back belongs to the target.
const void* identity(const ScriptBufferHandle& handle)
{
    return handle.image ? static_cast<const void*>(handle.image) : static_cast<const void*>(handle.frame);
}

// A single-sample 8-bit target of the image's size holding its colours
// divided by alpha.
std::unique_ptr<Media::RenderBuffer> straightCopy(const ScriptBufferHandle& handle, uint32_t format)
{
    auto target = std::make_unique<Media::RenderBuffer>(format, Media::SampleDesc{1, 0});
    target->createTexture2D(static_cast<int32_t>(handle.width()), static_cast<int32_t>(handle.height()));
    target->createRenderTargetView();
    // Images are held with colours multiplied by alpha, so this draw divides them again while it
    // converts to the requested format. The source is only read.
    shaders().pixelShaders[Shader::Unpremultiply].drawViewToRenderBuffer(*target, handle.shaderView());
    return target;
}

// The kept read-back of the get target, read anew when the target is
// another image or has another size.
const Media::ImageBuffer* readback(LuaInstance& self, const ScriptBufferHandle& handle)
{
    LuaInstance::PixelReadback& kept = self.pixelReadback;
    // The match is by address and size, not by content: while these stay the same, the kept copy
    // is returned as it was read. This makes a loop of getpixel calls cost one GPU read instead of
    // one per pixel.
    if (kept.image && kept.source == identity(handle) && kept.width == handle.width() && kept.height == handle.height())
        return kept.image.get();
    // Both branches ask for BGRA, the byte order in which getpixel picks its channels. Only the
    // object image goes through the division by alpha; the frame is read directly.
    kept.image = handle.frame ? handle.frame->createImageBuffer(FormatBgra, true)
                              : straightCopy(handle, FormatBgra)->readImageBuffer();
    // The key is stored after the new image is in place, so a read that throws leaves the old
    // image together with its old key.
    kept.source = identity(handle);
    kept.width = handle.width();
    kept.height = handle.height();
    return kept.image.get();
}

// The comparison is exact and there is no error for unknown text: "RGB" in capitals, for example,
// selects PixelColor.
int typeFromText(const char* text)
{
    if (std::strcmp(text, "rgb") == 0)
        return LuaInstance::PixelRgb;
    if (std::strcmp(text, "yc") == 0)
        return LuaInstance::PixelYc;
    return LuaInstance::PixelColor;
}

// Any text other than these two spellings selects the object image.
bool namesFrame(const char* text) { return std::strcmp(text, "framebuffer") == 0 || std::strcmp(text, "frm") == 0; }

// Saturates instead of wrapping. With a 64-bit Lua::Integer, 4294967296 becomes 2147483647,
// whereas a plain cast would give 0, a coordinate inside the image.
int32_t toInt32(Lua::Integer value)
{
    return static_cast<int32_t>(std::clamp<Lua::Integer>(value, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
}

// Changes one of the settings held in the LuaInstance, which getpixel, putpixel and copypixel
// consult on later calls. Argument 1 names the setting and argument 2 is its value.
int luaPixelOption(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* name = lua.luaL_checklstring(L, 1, nullptr);
    LuaInstance::PixelOptions& options = instance().pixelOptions;
    if (std::strcmp(name, "type") == 0) {
        options.type = typeFromText(lua.luaL_checklstring(L, 2, nullptr));
    } else if (std::strcmp(name, "get") == 0) {
        options.getFrame = namesFrame(lua.luaL_checklstring(L, 2, nullptr));
        // This happens even when the text names the target already in use, so repeating the option
        // makes the next getpixel read anew.
        instance().dropPixelReadback();
    } else if (std::strcmp(name, "put") == 0) {
        options.putFrame = namesFrame(lua.luaL_checklstring(L, 2, nullptr));
    } else if (std::strcmp(name, "blend") == 0) {
        // Leaving out the value selects -1. An explicit nil counts as an argument and fails the
        // integer check instead. The number reaches the shaders without a range check.
        options.blend = lua.lua_gettop(L) >= 2 ? toInt32(lua.luaL_checkinteger(L, 2)) : -1;
    } else {
        return lua.luaL_error(L, "%s", Unsupported);
    }
    return 0;
}

int pushSize(lua_State* L, const LuaModule& lua, const ScriptBufferHandle& target)
{
    lua.lua_pushinteger(L, static_cast<Lua::Integer>(target.width()));
    lua.lua_pushinteger(L, static_cast<Lua::Integer>(target.height()));
    return 2;
}

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The negative case matters for the
// two signed yc components.
Lua::Integer nearest(double value) { return static_cast<Lua::Integer>(std::round(value)); }

// Without arguments it returns the width and height of the get target. Otherwise it returns four
// integers for rgb and yc, or a packed colour and an alpha from 0 to 1 for the default type. A
// script gets no values at all when there is no target.
int luaGetPixel(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    LuaInstance& self = instance();
    if (count == 0)
        return pushSize(L, lua, pixelTarget(self, self.pixelOptions.getFrame));
    const Lua::Integer x = lua.luaL_checkinteger(L, 1);
    const Lua::Integer y = lua.luaL_checkinteger(L, 2);
    int type = self.pixelOptions.type;
    // A third argument overrides the type for this call only; the stored option stays as it is.
    if (count >= 3)
        type = typeFromText(lua.luaL_checklstring(L, 3, nullptr));
    const ScriptBufferHandle target = pixelTarget(self, self.pixelOptions.getFrame);
    if (!target)
        return 0;
    const Media::ImageBuffer* image = readback(self, target);
    // Coordinates outside the image read the nearest edge pixel: at width 100, x = -5 reads column
    // 0 and x = 250 reads column 99.
    const auto column = static_cast<uint32_t>(std::clamp<Lua::Integer>(x, 0, target.width() - 1));
    const auto row = static_cast<uint32_t>(std::clamp<Lua::Integer>(y, 0, target.height() - 1));
    const uint8_t* p = image->row(row) + size_t(column) * BytesPerPixel;
    const uint8_t b = p[0], g = p[1], r = p[2], a = p[3];
    switch (type) {
    case LuaInstance::PixelRgb:
        for (const uint8_t v : {r, g, b, a})
            lua.lua_pushinteger(L, v);
        return 4;
    case LuaInstance::PixelYc: {
        // Channels are scaled before they are weighted, so luma runs from 0 to 4096 and the
        // differences run around 0. White gives 4096, 0, 0; pure red gives 1225, -692, 2048.
        const float rs = r * YcScale, gs = g * YcScale, bs = b * YcScale;
        lua.lua_pushinteger(L, nearest(0.299f * rs + 0.587f * gs + 0.114f * bs));
        lua.lua_pushinteger(L, nearest(-0.169f * rs - 0.331f * gs + 0.5f * bs));
        lua.lua_pushinteger(L, nearest(0.5f * rs - 0.419f * gs - 0.081f * bs));
        lua.lua_pushinteger(L, nearest(a * YcScale));
        return 4;
    }
    default:
        // Packs as 0xRRGGBB: r = 255, g = 128, b = 0 gives 0xFF8000. Alpha is returned separately,
        // so 128 becomes about 0.502.
        lua.lua_pushinteger(L, static_cast<Lua::Integer>(r) << 16 | static_cast<Lua::Integer>(g) << 8 | b);
        lua.lua_pushnumber(L, a * ColorUnit);
        return 2;
    }
}

// Binds the put target at compute slot `slot`.
void bindTarget(const ScriptBufferHandle& target, uint32_t slot)
{
    Media::Direct3DService* d3d = Media::Direct3DService::Get();
    if (target.frame) {
        // The frame's view is created on first use and stays with the frame, so later passes reuse
        // it.
        if (!target.frame->unorderedAccessView)
            target.frame->createUnorderedAccessView();
        d3d->context->csSetUnorderedAccessView(slot, target.frame->unorderedAccessView);
    } else {
        d3d->setComputeUnorderedAccessView(slot, *target.image);
    }
}

// Runs one compute pass: constants in slot 0, destination in slot 0 for writing and, if given, a
// second image in slot 1. A null `source` means that the shader works on the destination alone.
template <typename Constants>
void runPixelShader(PixelShaderIndex index, const Constants& constants, const ScriptBufferHandle& destination,
                    const ScriptBufferHandle* source)
{
    Media::Direct3DService* d3d = Media::Direct3DService::Get();
    std::shared_ptr<Platform::Gpu::Buffer> buffer;
    Media::ConstantBufferCommon::create(buffer, &constants, sizeof constants);
    d3d->context->setConstantBuffer(Platform::Gpu::ShaderStage::Compute, 0, buffer);
    bindTarget(destination, 0);
    if (source)
        bindTarget(*source, 1);
    shaders().computeShaders[index].dispatch(1, 1, 1);
    // The slots are cleared after the pass because Direct3D does not let a resource be read
    // through a shader view while it is still bound for unordered access. A later draw from this
    // image would otherwise lose its input.
    if (source)
        d3d->context->csSetUnorderedAccessView(1, nullptr);
    d3d->context->csSetUnorderedAccessView(0, nullptr);
    d3d->context->setConstantBuffer(Platform::Gpu::ShaderStage::Compute, 0, nullptr);
}

// Without arguments it returns the size of the put target. Otherwise the stored type decides how
// the arguments from the third on are read; unlike getpixel, no argument overrides it. Each case
// yields straight colour and alpha where 1.0 is full.
int luaPutPixel(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& self = instance();
    if (lua.lua_gettop(L) == 0)
        return pushSize(L, lua, pixelTarget(self, self.pixelOptions.putFrame));
    const Lua::Integer x = lua.luaL_checkinteger(L, 1);
    const Lua::Integer y = lua.luaL_checkinteger(L, 2);
    double r = 0, g = 0, b = 0, a = 0;
    switch (self.pixelOptions.type) {
    case LuaInstance::PixelRgb:
        r = lua.luaL_checkinteger(L, 3) * ColorUnit;
        g = lua.luaL_checkinteger(L, 4) * ColorUnit;
        b = lua.luaL_checkinteger(L, 5) * ColorUnit;
        a = lua.luaL_checkinteger(L, 6) * ColorUnit;
        break;
    case LuaInstance::PixelYc: {
        const double luma = static_cast<double>(lua.luaL_checkinteger(L, 3));
        const double cb = static_cast<double>(lua.luaL_checkinteger(L, 4));
        const double cr = static_cast<double>(lua.luaL_checkinteger(L, 5));
        const float alpha = static_cast<float>(lua.luaL_checkinteger(L, 6));
        // Alpha is snapped to an 8-bit step: 2048 gives 127.5, which rounds to 128 and becomes
        // 128/255.
        a = static_cast<double>(std::round(alpha * 255.0f / 4096.0f)) * ColorUnit;
        // Undoes the getpixel conversion, rounding to whole 8-bit steps so that its rounding
        // errors vanish. For 1225, -692, 2048, red comes to 255.02 and rounds to 255, while green
        // and blue round to 0.
        b = std::round((cb * 1.772 + luma) * YcToByte) * ColorUnit;
        g = std::round((luma - cb * 0.344 - cr * 0.714) * YcToByte) * ColorUnit;
        r = std::round((cr * 1.402 + luma) * YcToByte) * ColorUnit;
        break;
    }
    default: {
        // Bits above the lowest 24 are masked away, so 0x1FF8000 draws the same colour as
        // 0xFF8000.
        const auto rgb = static_cast<uint32_t>(lua.luaL_checkinteger(L, 3));
        r = ((rgb >> 16) & 0xff) * ColorUnit;
        g = ((rgb >> 8) & 0xff) * ColorUnit;
        b = (rgb & 0xff) * ColorUnit;
        a = lua.luaL_checknumber(L, 4);
        break;
    }
    }
    const ScriptBufferHandle target = pixelTarget(self, self.pixelOptions.putFrame);
    if (!target)
        return 0;
    // Colours are multiplied by alpha here, so full red at alpha 0.5 is sent as 0.5, 0, 0, 0.5.
    // The position is limited to the int32 range but not to the image, unlike in getpixel.
    const PutPixelConstants constants{{static_cast<float>(r * a), static_cast<float>(g * a), static_cast<float>(b * a),
                                       static_cast<float>(a)},
                                      {toInt32(x), toInt32(y)},
                                      self.pixelOptions.blend,
                                      0};
    runPixelShader(DrawPixel, constants, target, nullptr);
    return 0;
}

// The arguments are the destination x and y, then the source x and y. The put option chooses the
// destination and the get option the source; the copy stays on the GPU and needs no read-back.
int luaCopyPixel(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const Lua::Integer dx = lua.luaL_checkinteger(L, 1);
    const Lua::Integer dy = lua.luaL_checkinteger(L, 2);
    const Lua::Integer sx = lua.luaL_checkinteger(L, 3);
    const Lua::Integer sy = lua.luaL_checkinteger(L, 4);
    LuaInstance& self = instance();
    const ScriptBufferHandle destination = pixelTarget(self, self.pixelOptions.putFrame);
    const ScriptBufferHandle source = pixelTarget(self, self.pixelOptions.getFrame);
    if (!destination || !source)
        return 0;
    const CopyPixelConstants constants{{toInt32(dx), toInt32(dy)}, {toInt32(sx), toInt32(sy)}, self.pixelOptions.blend,
                                       {0, 0, 0}};
    // Direct3D does not allow one resource in two unordered access slots at once, so a copy within
    // one image uses a shader that needs only slot 0.
    if (identity(destination) == identity(source))
        runPixelShader(CopyPixel, constants, destination, nullptr);
    else
        runPixelShader(CopyPixelFrom, constants, destination, &source);
    return 0;
}

// The format argument at `index`: none means "rgba"; false (after a log
// line) for any other text.
bool pixelFormat(lua_State* L, const LuaModule& lua, int index, const LuaInstance& self, uint32_t& format)
{
    // Set before any check, so the caller has a valid format on each path that returns true.
    format = FormatRgba;
    if (lua.lua_gettop(L) < index || lua.lua_type(L, index) == Lua::typeNil)
        return true;
    const char* text = lua.luaL_checklstring(L, index, nullptr);
    if (std::strcmp(text, "rgba") == 0)
        return true;
    if (std::strcmp(text, "bgra") == 0) {
        format = FormatBgra;
        return true;
    }
    // This only logs and raises no Lua error: the callers then return no values and the script
    // runs on.
    System::Log::script(self.scriptName().c_str(), "invalid format type. name=%s", text);
    return false;
}

// Returns a userdata with the pixels, then the width and the height. An unknown format or a
// missing or empty buffer gives no values.
int luaGetPixelData(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const char* name = lua.luaL_checklstring(L, 1, nullptr);
    LuaInstance& self = instance();
    uint32_t format = FormatRgba;
    if (!pixelFormat(L, lua, 2, self, format))
        return 0;
    const ScriptBufferHandle source = openReadBuffer(self, std::string(name));
    if (!source || source.width() == 0 || source.height() == 0)
        return 0;
    const uint32_t width = source.width(), height = source.height();
    // Lua owns this memory and frees it once the script drops it. The product is formed in size_t,
    // since width * height * 4 could exceed 32 bits.
    void* data = lua.lua_newuserdata(L, size_t(width) * height * BytesPerPixel);
    // The channel order is settled by the format of the temporary target, as the copy itself is
    // not told the format.
    straightCopy(source, format)->copyToRGBA(data);
    lua.lua_pushinteger(L, width);
    lua.lua_pushinteger(L, height);
    return 3;
}

// Carries the failure out to luaPutPixelData, because luaL_error may leave by longjmp and skip
// destructors. Done also covers calls that wrote nothing, such as one with an unknown format.
enum class PutResult { Done, InvalidUserdata };

PutResult putPixelData(lua_State* L, const LuaModule& lua)
{
    // Only a full userdata knows its length; a light one could point
    // anywhere.
    if (lua.lua_type(L, 2) != Lua::typeUserdata)
        return PutResult::InvalidUserdata;
    const Lua::Integer width = lua.luaL_checkinteger(L, 3);
    const Lua::Integer height = lua.luaL_checkinteger(L, 4);
    LuaInstance& self = instance();
    uint32_t format = FormatRgba;
    if (!pixelFormat(L, lua, 5, self, format))
        return PutResult::Done;
    const char* name = lua.luaL_checklstring(L, 1, nullptr);
    // Checked before the byte count is formed: a negative side would turn into a huge unsigned
    // number.
    if (width <= 0 || height <= 0 || width > MaxImageSide || height > MaxImageSide)
        return PutResult::InvalidUserdata;
    // A 1920 x 1080 image needs 8294400 bytes. A longer userdata passes; a shorter one is refused,
    // as the upload would read past its end.
    const uint64_t needed = uint64_t(width) * uint64_t(height) * BytesPerPixel;
    if (static_cast<uint64_t>(lua.lua_objlen(L, 2)) < needed)
        return PutResult::InvalidUserdata;
    // The pointer stays valid during the upload because the userdata remains on the Lua stack as
    // argument 2.
    const void* bytes = lua.lua_touserdata(L, 2);
    const bool object = std::strcmp(name, "object") == 0;
    // This must come before openWriteBuffer, with setObjectVariables following only after the
    // draw. Other buffers need neither call.
    if (object)
        self.getObjectVariables();
    const ScriptBufferHandle target =
        openWriteBuffer(self, std::string(name), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    if (!target)
        return PutResult::Done;
    Media::ResourceBuffer upload(0, 0);
    upload.copyFromRGBA(format, bytes, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    // Scripts supply straight alpha, so the draw into the target multiplies the colours by it, the
    // reverse of the step in straightCopy.
    Media::PixelShader& premultiply = shaders().pixelShaders[Shader::Premultiply];
    if (target.frame)
        premultiply.drawTextureToRenderBuffer(*target.frame, upload);
    else
        premultiply.drawTexture(*target.image, upload);
    if (object) {
        self.setObjectVariables();
        // The new picture may have the same address and size as the old one, which readback would
        // take for a match.
        self.dropPixelReadback();
    }
    return PutResult::Done;
}

int luaPutPixelData(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    // Raised after every object with a destructor is gone.
    if (putPixelData(L, lua) == PutResult::InvalidUserdata)
        return lua.luaL_error(L, "%s", InvalidUserdata);
    return 0;
}

} // namespace

// These strings are the names scripts call, so changing one breaks existing scripts.
void ScriptApi::registerPixels(LuaFunctions& functions)
{
    functions.define("pixeloption", luaFunction<luaPixelOption>);
    functions.define("getpixel", luaFunction<luaGetPixel>);
    functions.define("putpixel", luaFunction<luaPutPixel>);
    functions.define("copypixel", luaFunction<luaCopyPixel>);
    functions.define("getpixeldata", luaFunction<luaGetPixelData>);
    functions.define("putpixeldata", luaFunction<luaPutPixelData>);
}

} // namespace Plugin
