// The `obj` function `load`: a new object image from a movie frame, an
// image file, a figure, a text, a plain rectangle, part of the frame or of
// the scratch image, another layer's object or the object drawn before;
// and `setfont`, the font of the text kind.
#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "edit/Layer.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/ObjectQueries.h"
#include "edit/Scene.h"
#include "effect/PaletteManager.h"
#include "media/Color.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/SvgDocument.h"
#include "media/TextDecoration.h"
#include "media/TextDraw.h"
#include "plugin/InputFile.h"
#include "plugin/InputService.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "render/RenderObjectContext.h"
#include "render/ResourceCache.h"
#include "resource/FigureList.h"
#include "resource/ResourceService.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/ScriptKeywords.h"
#include "system/Singleton.h"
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
// A range is x, y, width and height, in that order, as clampRange and cropped read it.
constexpr int RangeArguments = 4;
// The largest side of an image a script makes.
constexpr Lua::Integer MaxImageSide = Media::ResourceBuffer::MaxSide;
// These two defaults hold when the script leaves the figure's size or line width out or passes
// nil.
constexpr double DefaultFigureSize = 100.0;
constexpr double DefaultFigureLineWidth = 4000.0;

// The load targets of the script keyword table, and Unknown for a keyword
// that is not in it.
using Target = System::ScriptKeyword::LoadTarget;
// Every named value repeats the number of its target in the keyword table, so kindNamed can cast a
// found entry directly. Unknown has no number of its own and takes the one after Before.
enum class Kind : int32_t {
    Movie = int32_t(Target::Movie),
    Image = int32_t(Target::Image),
    Figure = int32_t(Target::Figure),
    Text = int32_t(Target::Text),
    Plane = int32_t(Target::Plane),
    Frame = int32_t(Target::FrameBuffer),
    Temp = int32_t(Target::TempBuffer),
    Layer = int32_t(Target::Layer),
    Before = int32_t(Target::Before),
    Unknown,
};
// Stops the build if a reordering of the list gives Unknown a number that is not above Before's.
static_assert(int32_t(Kind::Unknown) > int32_t(Target::Before));

// Unknown is not yet an error here: luaLoad then treats the string as a path or text and asks
// kindOfPath.
Kind kindNamed(const char* name)
{
    const auto& targets = System::ScriptKeyword::loadTarget();
    const auto found = targets.find(name);
    return found == targets.end() ? Kind::Unknown : Kind(int32_t(found->second));
}

// Null while the resource service has no instance, so callers check the pointer before they look a
// name up.
const Resource::FigureList* figureList()
{
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    return resources ? &resources->figures : nullptr;
}

// The kind a path or text stands for: an image or video extension the
// input service reads, an SVG file, a figure of the figure list, or else a
// text.
Kind kindOfPath(const std::string& path)
{
    // The last dot starts an extension only if it lies behind the last slash. In "a.b/c" the dot
    // is at 1 and the slash at 3, so the name has no extension.
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        // Lower case makes "PNG" and "png" find the same entry. The lambda takes unsigned char
        // because tolower is undefined for negative values, which bytes of UTF-8 text can be as
        // plain char.
        std::string extension = path.substr(dot + 1);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::wstring wide = System::fromUtf8(extension);
        if (InputService* inputs = InputService::instance()) {
            // Matches an extension whether the map stores it with or without its leading dot.
            const auto listed = [&](const InputService::ExtensionMap& map) {
                return map.count(wide) != 0 || map.count(L"." + wide) != 0;
            };
            // Images are asked first, so an extension that stands in both maps loads as an image.
            if (listed(inputs->imageMap()))
                return Kind::Image;
            if (listed(inputs->videoMap()))
                return Kind::Movie;
        }
        // Reached only if neither map lists the extension; an input that reads SVG files itself
        // would take precedence.
        if (extension == "svg")
            return Kind::Figure;
    }
    // The whole string is the figure name here, dots and slashes included.
    const Resource::FigureList* figures = figureList();
    if (figures && figures->list.contains(System::fromUtf8(path)))
        return Kind::Figure;
    // Nothing is rejected at this point: a misspelled figure name without a known extension is
    // drawn as text.
    return Kind::Text;
}

LuaInstance& instance()
{
    return LuaInstance::running("Plugin::load");
}

// Filled by readArguments and used up by runKind. Which fields count depends on the kind, and the
// initial values stand for the arguments a script left out.
struct LoadArguments {
    Kind kind = Kind::Unknown;
    // The path, figure name or text: a string of the Lua stack, which holds
    // it for the call. The record has no destructor, so a Lua error raised
    // while it is read skips nothing.
    const char* path = "";
    int count = 0; // arguments after the kind
    // A range for Frame and Temp, width and height in the first two for Plane, and the layer
    // number, counted from 1, in the first for Layer.
    Lua::Integer numbers[RangeArguments] = {};
    // When false, a figure is drawn in white and a plane is fully transparent.
    bool colored = false;
    uint32_t color = 0;
    bool keepAlpha = false;
    // The movie's and text's time, the figure's size and line width, the
    // text's speed.
    bool timed = false;
    double time = 0.0;
    double size = DefaultFigureSize;
    double lineWidth = DefaultFigureLineWidth;
    double speed = 0.0;
    bool flag = false; // round corners; with filters
    // What the kind returns.
    bool returnsNumber = false;
    // Stays 0 if the movie has no path or cannot be opened; the script still receives that number.
    double result = 0.0;
};

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and ignores higher bits.
// For example 0xff8000 gives 1.0, 128 / 255 = 0.502 and 0.
Media::ColorRGBA opaque(uint32_t rgb)
{
    return {((rgb >> 16) & ColorMask) / ColorScale, ((rgb >> 8) & ColorMask) / ColorScale, (rgb & ColorMask) / ColorScale,
            1.0f};
}

// Clamps a range to the source and says whether anything is left.
bool clampRange(Lua::Integer (&range)[RangeArguments], uint32_t width, uint32_t height)
{
    // The start must be clamped before the size: the upper bounds below are then never negative,
    // as std::clamp requires. With a source 100 wide, x 80 and width 50 become 80 and 20. A
    // negative start is moved to 0 without shortening the size, so x -10 and width 50 become 0 and
    // 50.
    range[0] = std::clamp<Lua::Integer>(range[0], 0, width);
    range[1] = std::clamp<Lua::Integer>(range[1], 0, height);
    range[2] = std::clamp<Lua::Integer>(range[2], 0, width - range[0]);
    range[3] = std::clamp<Lua::Integer>(range[3], 0, height - range[1]);
    return range[2] > 0 && range[3] > 0;
}

// Expects a range that clampRange has accepted; otherwise the casts to unsigned could turn a
// negative number into a huge size or offset.
std::unique_ptr<Media::ResourceBuffer> cropped(Media::ResourceBuffer& source, const Lua::Integer (&range)[RangeArguments])
{
    auto image = std::make_unique<Media::ResourceBuffer>(uint32_t(range[2]), uint32_t(range[3]));
    image->copyRegion(source, uint32_t(range[0]), uint32_t(range[1]), uint32_t(range[2]), uint32_t(range[3]));
    return image;
}

// Passes a missing image on as null, so the loaders can hand a cache miss directly to
// setObjectBuffer.
std::unique_ptr<Media::ResourceBuffer> toGpuImage(const std::shared_ptr<Media::ImageBuffer>& image)
{
    return image ? Media::ResourceBuffer::ResourceBufferFromImage(*image) : nullptr;
}

void loadMovie(LuaInstance& self, LoadArguments& arguments)
{
    // Set before the first return, so a movie load yields a number on every path through this
    // function.
    arguments.returnsNumber = true;
    if (!*arguments.path)
        return;
    const std::wstring path = resolveScriptPath(arguments.path);
    // Without a time from the script the movie follows the object's own clock.
    const double seconds = arguments.timed ? arguments.time : self.objectSeconds();
    Cache::CacheService* caches = Cache::CacheService::instance();
    self.setObjectBuffer(caches ? toGpuImage(caches->imageCache().getVideoFrame(path, 0, seconds)) : nullptr);
    InputService* inputs = InputService::instance();
    std::shared_ptr<InputFile> file = inputs ? inputs->getInputFile(path, InputService::TypeVideo) : nullptr;
    // The length in seconds is frames times scale over rate: 300 frames at rate 30000 and scale
    // 1001 give 10.01. The cast comes first so that the product is formed in double and cannot
    // overflow an integer. The length does not depend on whether the frame above was found.
    if (file && file->rate > 0)
        arguments.result = static_cast<double>(file->frameCount) * file->scale / file->rate;
}

// Failures travel back as values instead of being raised on the spot, because a Lua error could
// jump over the destructors of the strings and buffers in these functions. luaLoad turns them into
// messages.
enum class LoadResult { Done, InvalidType, NoTempBuffer, NoFigure, BadFigure };

LoadResult loadFigure(LuaInstance& self, const Render::RenderObjectContext& context, const LoadArguments& arguments)
{
    if (!*arguments.path)
        return LoadResult::Done;
    // Written as a negation so that NaN is caught too; it fails every comparison and would be
    // undefined in the cast below.
    if (!(arguments.size > 0.0)) {
        self.setObjectBuffer(nullptr);
        return LoadResult::Done;
    }
    // Rounds up, so 0.3 still gives one pixel and 99.2 gives 100. The limit is applied before the
    // cast, which keeps huge and infinite sizes within the range of uint32_t.
    const auto side = static_cast<uint32_t>(std::min<double>(std::ceil(arguments.size), MaxImageSide));
    const Media::ColorRGBA color = arguments.colored ? opaque(arguments.color) : Media::ColorRGBA{1, 1, 1, 1};
    const std::wstring name = System::fromUtf8(std::string(arguments.path));
    const Resource::FigureList* figures = figureList();
    // The figure list comes first, so a listed name wins over a file of the same name.
    if (figures && figures->list.contains(name)) {
        const Resource::SceneSize scene = context.scene ? Resource::SceneSize{context.scene->width, context.scene->height}
                                                        : Resource::SceneSize{};
        // The scene's size is passed only if there is a scene; otherwise the function gets null
        // instead of an empty size.
        self.setObjectBuffer(figures->createFigureImage(figures->list.findValue(name), context.scene ? &scene : nullptr,
                                                        side, side, color, static_cast<float>(arguments.lineWidth),
                                                        arguments.flag));
        return LoadResult::Done;
    }
    // A name outside the list is taken as the path of an SVG file. Line width and round corners
    // have no effect on this branch.
    const std::wstring path = resolveScriptPath(arguments.path);
    if (!System::FileName::isFile(path))
        return LoadResult::NoFigure;
    std::unique_ptr<Media::ResourceBuffer> image = Media::SvgDocument::render(path, side, side, color, 0);
    if (!image)
        return LoadResult::BadFigure;
    self.setObjectBuffer(std::move(image));
    return LoadResult::Done;
}

void loadText(LuaInstance& self, const LoadArguments& arguments)
{
    // The font is not an argument of the load: it is whatever luaSetFont stored last.
    const LuaInstance::FontState& font = LuaInstance::fontState();
    const std::wstring text = System::fromUtf8(std::string(arguments.path));
    const Media::TextDecoration& decoration = Media::TextDecoration::of(font.decoration);
    const auto color = [](const std::array<float, 4>& c) { return Media::ColorRGBA{c[0], c[1], c[2], c[3]}; };
    Media::TextDraw draw(text.c_str(), font.name.c_str(), font.size, decoration.outlineFactor, decoration.shadowAlpha,
                         decoration.rounded, false, false, false, 0.0f, 0.0f, 0.0f,
                         arguments.timed ? arguments.time : self.objectSeconds(), arguments.speed, color(font.color1),
                         color(font.color2));
    Effect::PaletteManager::attachTo(draw);
    // The lines must be laid out before the size is asked for, since the image below is made to
    // fit it.
    draw.layoutLines(nullptr);
    const int32_t width = draw.imageWidth(), height = draw.imageHeight();
    // Text without any extent leaves the object's image as it was; it does not clear it.
    if (width == 0 || height == 0)
        return;
    auto image = std::make_unique<Media::ResourceBuffer>(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    const float transparent[4] = {0, 0, 0, 0};
    // Pixels that no glyph covers have to be fully transparent, so the image is cleared before the
    // text is drawn into it.
    image->clear(transparent);
    draw.drawToResourceBuffer(*image);
    self.setObjectBuffer(std::move(image));
}

bool isVideoInput(const Effect::EffectBase& effect)
{
    return !effect.disabled && effect.role == Effect::RoleInput &&
           (effect.media == Effect::MediaVideo || effect.media == Effect::MediaVideoAudio);
}

void loadLayer(LuaInstance& self, const Render::RenderObjectContext& context, const LoadArguments& arguments)
{
    // Scripts count layers from 1 and the scene from 0, so layer 1 becomes index 0 below. The
    // range check has to come before getLayer. A layer that is out of range, hidden or empty at
    // this frame ends with a null image, not with a Lua error.
    const Lua::Integer layer = arguments.numbers[0];
    if (!context.scene || layer < 1 || layer > context.scene->layerCount()) {
        self.setObjectBuffer(nullptr);
        return;
    }
    const Edit::LayerObjectList& list = context.scene->getLayer(static_cast<int>(layer - 1));
    std::shared_ptr<Edit::Object> target =
        list.layer && list.layer->hide ? nullptr : list.getObjectAtFrame(context.frame);
    // An object whose output only plays its sound shows no image to take.
    if (!target || target->effects.empty() || !target->effects.front() || !isVideoInput(*target->effects.front()) ||
        !Edit::outputCarries(*target, Effect::MediaVideo)) {
        self.setObjectBuffer(nullptr);
        return;
    }
    // The target is bound to a copy, so the context of the object whose script is running keeps
    // its own layer and object. The previous image is cut off in the copy because it is a pointer
    // to shared storage: a load of the Before kind in the target would otherwise move out the
    // running object's image.
    Render::RenderObjectContext copy = context;
    copy.layer = static_cast<int32_t>(layer - 1);
    copy.bindObject(target);
    copy.previousObject = nullptr;
    Effect::ImagePointer image = target->effects.front()->inputVideo(copy);
    // Applies the target's filters in list order, each one taking over the image the last one
    // returned. Counting starts at 1 because effect 0 is the input already run, and a filter that
    // returns null ends the loop.
    if (arguments.flag)
        for (size_t i = 1; i < target->effects.size() && image; ++i) {
            Effect::EffectBase& filter = *target->effects[i];
            // Disabled effects, sound filters and entries that are not filters, such as the
            // output, are passed over.
            if (!filter.disabled && filter.role == Effect::RoleFilter &&
                (filter.media == Effect::MediaVideo || filter.media == Effect::MediaVideoAudio))
                image = filter.filterVideo(copy, std::move(image));
        }
    self.setObjectBuffer(std::move(image));
}

// Runs the kind.
LoadResult runKind(LuaInstance& self, Render::RenderObjectContext& context, LoadArguments& arguments)
{
    // A case that returns without calling setObjectBuffer keeps the object's present image. Empty
    // paths, empty ranges and a missing frame do that, while a file that cannot be read passes
    // null.
    switch (arguments.kind) {
    case Kind::Movie: loadMovie(self, arguments); return LoadResult::Done;
    case Kind::Image: {
        if (!*arguments.path)
            return LoadResult::Done;
        Cache::CacheService* caches = Cache::CacheService::instance();
        auto image = caches ? caches->imageCache().getImageFile(resolveScriptPath(arguments.path)) : nullptr;
        self.setObjectBuffer(toGpuImage(image));
        return LoadResult::Done;
    }
    case Kind::Figure: return loadFigure(self, context, arguments);
    case Kind::Text: loadText(self, arguments); return LoadResult::Done;
    case Kind::Plane: {
        const Lua::Integer width = arguments.numbers[0], height = arguments.numbers[1];
        if (width < 1 || height < 1) {
            self.setObjectBuffer(nullptr);
            return LoadResult::Done;
        }
        // Each side is limited on its own, so the proportions can change. The limit comes before
        // the cast, which would cut off the high bits of a large Lua integer.
        auto image = std::make_unique<Media::ResourceBuffer>(uint32_t(std::min(width, MaxImageSide)),
                                                             uint32_t(std::min(height, MaxImageSide)));
        // Remains fully transparent if the script gave no colour; a given colour is always opaque.
        float color[4] = {0, 0, 0, 0};
        if (arguments.colored) {
            const Media::ColorRGBA c = opaque(arguments.color);
            color[0] = c.r;
            color[1] = c.g;
            color[2] = c.b;
            color[3] = c.a;
        }
        image->clear(color);
        self.setObjectBuffer(std::move(image));
        return LoadResult::Done;
    }
    case Kind::Frame: {
        auto* frame = const_cast<Media::RenderBuffer*>(context.view.frameSizeSource);
        if (!frame)
            return LoadResult::Done;
        std::unique_ptr<Media::ResourceBuffer> copy = frame->createResourceBuffer(arguments.keepAlpha);
        // Fewer than four arguments mean the whole frame. A single one is the alpha flag, and two
        // or three are ignored.
        if (arguments.count < RangeArguments) {
            self.setObjectBuffer(std::move(copy));
            return LoadResult::Done;
        }
        // An empty range is only logged, and the script goes on with the image it had.
        if (!clampRange(arguments.numbers, copy->width, copy->height)) {
            System::Log::script(self.scriptName().c_str(), "invalid framebuffer range");
            return LoadResult::Done;
        }
        self.setObjectBuffer(cropped(*copy, arguments.numbers));
        return LoadResult::Done;
    }
    case Kind::Temp: {
        // Holding the shared pointer keeps the scratch image alive until the copy is made.
        std::shared_ptr<Media::ResourceBuffer> entry =
            context.resourceCache ? context.resourceCache->find("tempbuffer") : nullptr;
        if (!entry)
            return LoadResult::NoTempBuffer;
        // No arguments mean the whole image, written as a range so that both cases share the clamp
        // and the crop below.
        if (arguments.count == 0) {
            arguments.numbers[0] = arguments.numbers[1] = 0;
            arguments.numbers[2] = entry->width;
            arguments.numbers[3] = entry->height;
        }
        if (!clampRange(arguments.numbers, entry->width, entry->height)) {
            System::Log::script(self.scriptName().c_str(), "invalid tempbuffer range");
            return LoadResult::Done;
        }
        // The object gets a copy, so later changes to the scratch image do not show in it.
        self.setObjectBuffer(cropped(*entry, arguments.numbers));
        return LoadResult::Done;
    }
    case Kind::Layer: loadLayer(self, context, arguments); return LoadResult::Done;
    case Kind::Before: {
        std::unique_ptr<Media::ResourceBuffer> before;
        // The image is moved out, not copied: a second load of this kind finds the pointer empty
        // and passes null, unless the slot has been filled again.
        if (context.previousObject)
            before = std::move(*context.previousObject);
        self.setObjectBuffer(std::move(before));
        return LoadResult::Done;
    }
    case Kind::Unknown: break;
    }
    return LoadResult::InvalidType;
}

LoadResult load(LoadArguments& arguments)
{
    // Checked before the view is touched, so an unknown kind changes nothing.
    if (arguments.kind == Kind::Unknown)
        return LoadResult::InvalidType;
    LuaInstance& self = instance();
    Render::RenderObjectContext& context = self.getRenderVideoTarget();
    Effect::OutputView& view = context.view;
    // Every load starts from a neutral placement, with zero offsets and scale and alpha at 1. This
    // happens before the kind runs, so it also holds for a load that then fails or keeps the old
    // image.
    view.positionX = view.positionY = view.positionZ = 0;
    view.rotationX = view.rotationY = view.rotationZ = 0;
    view.centerX = view.centerY = view.centerZ = 0;
    view.scaleX = view.scaleY = view.scaleZ = 1;
    view.alpha = 1;
    const LoadResult result = runKind(self, context, arguments);
    // Both calls must come after runKind and run whatever its result, since the image may have
    // been replaced. Pixels read back earlier would belong to the old one.
    self.setObjectVariables();
    self.dropPixelReadback();
    return result;
}

// Nil counts as left out, so a script can skip an argument: nil for a figure's colour and 50 for
// its size keeps white and sets only the size.
bool given(lua_State* L, const LuaModule& lua, int index)
{
    return lua.lua_gettop(L) >= index && lua.lua_type(L, index) != Lua::typeNil;
}

// Reads the kind's arguments from `next` on; raises the library's argument
// errors, so nothing with a destructor may be alive in the caller's frame
// but `arguments`.
void readArguments(lua_State* L, const LuaModule& lua, int next, LoadArguments& arguments)
{
    const int count = lua.lua_gettop(L);
    // Counts trailing nils as well, because it comes from the stack top: with 5 values and `next`
    // 2 it is 4.
    arguments.count = count - next + 1;
    switch (arguments.kind) {
    case Kind::Movie:
        arguments.path = lua.luaL_checklstring(L, next, nullptr);
        if ((arguments.timed = given(L, lua, next + 1)))
            arguments.time = lua.luaL_checknumber(L, next + 1);
        if (given(L, lua, next + 2))
            lua.luaL_checkinteger(L, next + 2);
        break;
    case Kind::Image: arguments.path = lua.luaL_checklstring(L, next, nullptr); break;
    case Kind::Figure:
        arguments.path = lua.luaL_checklstring(L, next, nullptr);
        // The order after the name is colour, size, line width and round corners, each of which
        // may be nil.
        if ((arguments.colored = given(L, lua, next + 1)))
            arguments.color = static_cast<uint32_t>(lua.luaL_checkinteger(L, next + 1));
        if (given(L, lua, next + 2))
            arguments.size = lua.luaL_checknumber(L, next + 2);
        if (given(L, lua, next + 3))
            arguments.lineWidth = lua.luaL_checknumber(L, next + 3);
        if (given(L, lua, next + 4))
            arguments.flag = lua.lua_toboolean(L, next + 4) != 0;
        break;
    case Kind::Text:
        arguments.path = lua.luaL_checklstring(L, next, nullptr);
        // For a text the speed comes before the time, whereas a movie takes its time directly
        // after the path.
        if (given(L, lua, next + 1))
            arguments.speed = lua.luaL_checknumber(L, next + 1);
        if ((arguments.timed = given(L, lua, next + 2)))
            arguments.time = lua.luaL_checknumber(L, next + 2);
        break;
    case Kind::Plane:
        arguments.numbers[0] = lua.luaL_checkinteger(L, next);
        arguments.numbers[1] = lua.luaL_checkinteger(L, next + 1);
        // Goes by the count and not by given(), so an explicit nil as the colour raises an
        // argument error.
        if (arguments.count >= 3) {
            arguments.colored = true;
            arguments.color = static_cast<uint32_t>(lua.luaL_checkinteger(L, next + 2));
        }
        break;
    case Kind::Frame:
        if (arguments.count >= RangeArguments)
            for (int i = 0; i < RangeArguments; ++i)
                arguments.numbers[i] = lua.luaL_checkinteger(L, next + i);
        // The flag is the last argument, read from the stack top: alone, or fifth behind a range.
        // With exactly four arguments they are all range and alpha keeps its default.
        if (arguments.count == 1 || arguments.count == RangeArguments + 1)
            arguments.keepAlpha = lua.lua_toboolean(L, count) != 0;
        break;
    case Kind::Temp:
        // The range is all or nothing: one to three arguments raise the error for the first one
        // that is missing.
        if (arguments.count > 0)
            for (int i = 0; i < RangeArguments; ++i)
                arguments.numbers[i] = lua.luaL_checkinteger(L, next + i);
        break;
    case Kind::Layer:
        arguments.numbers[0] = lua.luaL_checkinteger(L, next);
        arguments.flag = given(L, lua, next + 1) && lua.lua_toboolean(L, next + 1) != 0;
        break;
    case Kind::Before:
    case Kind::Unknown: break;
    }
}

int luaLoad(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    // The pointer stays valid during the whole call, because the string remains in stack slot 1.
    const char* first = lua.luaL_checklstring(L, 1, nullptr);
    LoadResult result = LoadResult::Done;
    bool pushNumber = false;
    double number = 0.0;
    {
        LoadArguments arguments;
        arguments.kind = kindNamed(first);
        int next = 2;
        // A first argument that is no keyword is itself the path or text, so reading restarts at 1
        // and takes the same string again. kindOfPath returns only Image, Movie, Figure or Text,
        // and each of these begins with a string.
        if (arguments.kind == Kind::Unknown) {
            arguments.kind = kindOfPath(first);
            next = 1;
        }
        readArguments(L, lua, next, arguments);
        result = load(arguments);
        // The two values are copied out because `arguments` ends with this block.
        pushNumber = arguments.returnsNumber;
        number = arguments.result;
    }
    // Raised after every object with a destructor is gone.
    switch (result) {
    case LoadResult::Done: break;
    case LoadResult::InvalidType: return lua.luaL_error(L, "%s", "invalid load type");
    case LoadResult::NoTempBuffer: return lua.luaL_error(L, "%s", "tempbuffer not exist");
    case LoadResult::NoFigure: return lua.luaL_error(L, "%s", "figure not exist");
    case LoadResult::BadFigure: return lua.luaL_error(L, "%s", "not supported figure file");
    }
    // Only a movie load returns something to the script, namely its length in seconds.
    if (!pushNumber)
        return 0;
    lua.lua_pushnumber(L, number);
    return 1;
}

int luaSetFont(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const int count = lua.lua_gettop(L);
    if (count < 1)
        return 0;
    // All arguments are read before the font is touched. A wrong type raises its error here, so
    // the font never ends up half changed, and no object with a destructor is alive yet.
    const char* name = lua.luaL_checklstring(L, 1, nullptr);
    const bool sized = count >= 2;
    const double size = sized ? lua.luaL_checknumber(L, 2) : 0.0;
    const bool decorated = count >= 3;
    const Lua::Integer decoration = decorated ? lua.luaL_checkinteger(L, 3) : 0;
    const bool colored1 = count >= 4;
    const auto color1 = colored1 ? static_cast<uint32_t>(lua.luaL_checkinteger(L, 4)) : 0u;
    const bool colored2 = count >= 5;
    const auto color2 = colored2 ? static_cast<uint32_t>(lua.luaL_checkinteger(L, 5)) : 0u;
    LuaInstance::FontState& font = LuaInstance::fontState();
    font.name = System::fromUtf8(name);
    // From here on, settings the script left out keep the values of earlier calls; only the name
    // is replaced each time.
    if (sized)
        font.size = static_cast<float>(size);
    // Forces the number into the range of the decoration table, from which loadText picks an
    // entry: -1 becomes 0, and anything too large becomes the last entry.
    if (decorated)
        font.decoration = static_cast<int32_t>(std::clamp<Lua::Integer>(decoration, 0, Media::TextDecoration::Count - 1));
    const auto toArray = [](uint32_t rgb) {
        const Media::ColorRGBA c = opaque(rgb);
        return std::array<float, 4>{c.r, c.g, c.b, c.a};
    };
    if (colored1)
        font.color1 = toArray(color1);
    if (colored2)
        font.color2 = toArray(color2);
    return 0;
}

} // namespace

// The only way to the functions above from outside, as they have internal linkage. luaLoad and
// luaSetFont are registered through the luaFunction wrapper, not as bare functions.
void ScriptApi::registerLoading(LuaFunctions& functions)
{
    functions.define("load", luaFunction<luaLoad>);
    functions.define("setfont", luaFunction<luaSetFont>);
}

} // namespace Plugin
