/*
 * Runs a filter plug-in's video or audio function on an effect's image or sound. The four public
 * entry points lead into runVideo or runAudio, which lock the plug-in, gather the item values,
 * fill the calling thread's call state and then enter the plug-in under the crash guard. While it
 * runs, the plug-in comes back through the plain functions of the call table, which find the image
 * or sound in that thread state. Afterwards a host error caught on the way is raised again, and
 * the result is moved out before the state is emptied.
 */
#include "plugin/FilterPluginEffect.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemData.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/SettingControlLink.h"
#include "media/AudioBuffer.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Types.h"
#include "plugin/FilterPlugin.h"
#include "plugin/PluginCall.h"
#include "render/RenderObjectContext.h"
#include "shader/ShaderList.h"
#include "shader/ShaderResource.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace Plugin {

namespace {

using Effect::AudioPointer;
using Effect::EffectItem;
using Effect::ImagePointer;
using Type = FilterItemRecord::Type;

constexpr uint32_t Rgba8Format = Platform::Gpu::Format::R8G8B8A8_UNORM;
constexpr int32_t StereoChannels = 2;

// One item's value as it is written into the plug-in's record.
struct ItemValue {
    void* record = nullptr;
    Type type = Type::Unknown;
    double number = 0.0;
    int32_t integer = 0;
    bool flag = false;
    // Borrowed from the effect's file or data item, never owned, so the item must stay unchanged
    // until the plug-in has returned.
    const void* pointer = nullptr;
};

// What one processing call works on. Each thread has its own, so calls on
// different render threads never share a table, a record or an image; the
// table functions the plug-in calls act on the calling thread's state.
struct VideoCall {
    FILTER_SCENE_INFO scene{};
    FILTER_OBJECT_INFO object{};
    FILTER_PROC_VIDEO table{};
    Render::RenderObjectContext* context = nullptr;
    ImagePointer image;
    // A host error inside a table function, raised again once the plug-in
    // has returned, so that it never unwinds through the plug-in's frames.
    std::exception_ptr error;
};

struct AudioCall {
    FILTER_SCENE_INFO scene{};
    FILTER_OBJECT_INFO object{};
    FILTER_PROC_AUDIO table{};
    Render::RenderObjectContext* context = nullptr;
    AudioPointer audio;
    std::exception_ptr error;
};

// The table functions take no handle that names their call, so thread storage is how they find it.
// They therefore have to be called on the thread that entered the plug-in. Calls on one thread
// must not nest, because the inner one would empty the outer one's state when it ends.
thread_local VideoCall videoCall;
thread_local AudioCall audioCall;

Shader::ShaderList& shaders()
{
    Shader::ShaderList* list = Resource::ShaderResource().shaderList;
    if (!list)
        throw System::Exception::message("Plugin::FilterPluginEffect", "shader list not available.");
    return *list;
}

// Wraps the body of a table function so that an exception is stored in the call. The first error
// is kept and later ones are dropped, since they often follow from it. The plug-in gets no sign of
// the failure and runs on until it returns.
template <typename Call, typename Work>
void hostFunction(Call& call, Work&& work)
{
    try {
        work();
    } catch (...) {
        if (!call.error)
            call.error = std::current_exception();
    }
}

// --- the video table ---

void getImageData(void* buffer)
{
    // The image is drawn into an RGBA8 target first, so the plug-in gets four bytes a pixel
    // whatever format the image has. The buffer needs room for the whole image: 1920 by 1080 takes
    // 8,294,400 bytes. Without an image the buffer is left untouched.
    hostFunction(videoCall, [&] {
        Media::ResourceBuffer* image = videoCall.image.get();
        if (!image || !buffer || image->width == 0 || image->height == 0)
            return;
        Media::RenderBuffer rgba(Rgba8Format, {1, 0});
        rgba.createTexture2D(int32_t(image->width), int32_t(image->height));
        shaders().pixelShaders[Shader::Copy].drawTextureToRenderBuffer(rgba, *image);
        rgba.copyToRGBA(buffer);
    });
}

void setImageData(const void* buffer, int32_t width, int32_t height)
{
    hostFunction(videoCall, [&] {
        // Sides the image cannot have are declined.
        if (width < 1 || height < 1)
            return;
        const uint32_t w = std::min<uint32_t>(uint32_t(width), Media::ResourceBuffer::MaxSide);
        const uint32_t h = std::min<uint32_t>(uint32_t(height), Media::ResourceBuffer::MaxSide);
        ImagePointer& image = videoCall.image;
        // An image of the right size is kept and drawn over. Otherwise a new transparent one takes
        // its place, and the object record follows, so a plug-in that reads its width and height
        // again sees the new size.
        if (!image || image->width != w || image->height != h) {
            image = std::make_unique<Media::ResourceBuffer>(w, h);
            const float clear[4] = {0, 0, 0, 0};
            image->clear(clear);
            videoCall.object.width = int32_t(w);
            videoCall.object.height = int32_t(h);
        }
        // A null buffer only sets the size. With a 640 by 360 image, asking for 800 by 600 leaves
        // a transparent image of that size, while asking for 640 by 360 changes nothing.
        if (!buffer)
            return;
        Media::ResourceBuffer upload(0, 0);
        upload.copyFromRGBA(Rgba8Format, buffer, w, h);
        shaders().pixelShaders[Shader::Copy].drawTexture(*image, upload);
    });
}

void* getImageTexture()
{
    // Direct3D does not let a texture be bound for reading and for writing at once, so the host's
    // bindings are dropped before the plug-in binds the texture its own way.
    if (auto* direct3D = Media::Direct3DService::Get())
        direct3D->clearBoundState();
    if (!videoCall.image)
        return nullptr;
    // The plug-in may write into the image.
    videoCall.image->ownTexture();
    // The pointer is borrowed from the call's image. A later setImageData with another size
    // replaces the image, so the plug-in has to ask for the texture again after that.
    return videoCall.image->texture.get();
}

void* getFramebufferTexture()
{
    if (auto* direct3D = Media::Direct3DService::Get())
        direct3D->clearBoundState();
    // An input has no image until it calls setImageData, so it gets null here before then.
    if (!videoCall.image || !videoCall.context || !videoCall.context->view.frameSizeSource)
        return nullptr;
    return videoCall.context->view.frameSizeSource->texture.get();
}

// --- the audio table ---

// The call's buffer: a new two-channel one of the context's sample count
// when the call has none.
Media::AudioBuffer& callAudio(bool silent)
{
    // The buffer is made on first use with both channels, and later calls for either channel share
    // it. `silent` matters only to the call that makes the buffer; samples already stored are not
    // cleared by a later read.
    AudioPointer& audio = audioCall.audio;
    if (!audio) {
        audio = std::make_unique<Media::AudioBuffer>();
        const int32_t count = audioCall.context ? std::max(audioCall.context->sampleCount, 0) : 0;
        audio->allocate(uint32_t(count), StereoChannels);
        if (silent)
            audio->clear();
    }
    return *audio;
}

// The plug-in holds a pointer to the object record and could change sample_num, so the copy length
// is also bounded by the buffer itself. A sample_num of -1 gives 0, and one larger than the buffer
// gives the buffer's own count.
uint32_t callSampleCount(const Media::AudioBuffer& audio)
{
    return std::min<uint32_t>(uint32_t(std::max(audioCall.object.sample_num, 0)), audio.samples);
}

void getSampleData(float* buffer, int32_t channel)
{
    hostFunction(audioCall, [&] {
        // This comes before the test of `buffer`, so even a null buffer makes an input's silent
        // sound. Channel 0 is the first channel and any other number the second.
        Media::AudioBuffer& audio = callAudio(true);
        if (buffer)
            std::memcpy(buffer, audio.getChannel(channel != 0), size_t(callSampleCount(audio)) * sizeof(float));
    });
}

void setSampleData(const float* buffer, int32_t channel)
{
    hostFunction(audioCall, [&] {
        Media::AudioBuffer& audio = callAudio(false);
        if (buffer)
            std::memcpy(audio.getChannel(channel != 0), buffer, size_t(callSampleCount(audio)) * sizeof(float));
    });
}

// --- the records ---

int64_t nearest(double value) { return int64_t(std::llround(value)); }

void fillScene(FILTER_SCENE_INFO& scene, const Render::RenderObjectContext& context)
{
    // The record lives as long as the thread, so it is zeroed first; otherwise a call without a
    // scene would show the values of the call before it.
    scene = {};
    if (const Edit::Scene* s = context.scene) {
        scene.width = s->width;
        scene.height = s->height;
        scene.rate = s->videoRate;
        scene.scale = s->videoScale;
        scene.sample_rate = s->audioRate;
    }
}

// Resets the whole record, so it has to run before the image size or the audio fields are filled
// in. Without a target object only effect_id is set.
void fillObject(FILTER_OBJECT_INFO& object, const Render::RenderObjectContext& context, uint64_t effectId)
{
    object = {};
    object.effect_id = int64_t(effectId);
    const Edit::Object* target = context.object.get();
    if (!target)
        return;
    object.id = int64_t(target->serial);
    // Frames count from the object's start plus the offset, and the end frame is included. With
    // start 100, end 159 and offset 0, frame 130 gives frame 30 of 60; with offset 10 it gives
    // frame 20 of 50.
    object.frame = context.frame - target->start - context.frameOffset;
    object.frame_total = target->end - context.frameOffset - target->start + 1;
    const Edit::Scene* scene = context.scene;
    // A rate of 0 would divide by zero, so both times then stay 0. At rate 30 and scale 1, 60
    // frames give a time_total of 2 seconds.
    if (scene && scene->videoRate > 0) {
        const double secondsPerFrame = double(scene->videoScale) / scene->videoRate;
        object.time = (context.time - target->start - context.frameOffset) * secondsPerFrame;
        object.time_total = secondsPerFrame * object.frame_total;
    }
}

// Adds the sound fields to a record that fillObject has already filled; in the other order they
// would be wiped.
void fillAudioObject(FILTER_OBJECT_INFO& object, const Render::RenderObjectContext& context,
                     const Media::AudioBuffer* input)
{
    object.sample_index = context.samplePosition;
    const Edit::Scene* scene = context.scene;
    const Edit::Object* target = context.object.get();
    if (scene && target && scene->videoRate > 0) {
        // Both edges are rounded as positions on the timeline and then subtracted, so adjoining
        // objects share an edge and no sample is lost or counted twice. At 44100 Hz and 30000/1001
        // frames a second a frame has 1471.47 samples: an object on frame 0 gets 1471, one on
        // frame 1 gets 2943 - 1471 = 1472.
        const double samplesPerFrame = double(scene->audioRate) * scene->videoScale / scene->videoRate;
        object.sample_total = nearest(samplesPerFrame * (double(target->end) + 1)) -
                              nearest(samplesPerFrame * double(target->start));
    }
    if (input) {
        object.sample_num = int32_t(input->samples);
        object.channel_num = input->channels;
    } else {
        // An input has no buffer yet, so these are the count and channels callAudio will use if it
        // has to make one.
        object.sample_num = std::max(context.sampleCount, 0);
        object.channel_num = StereoChannels;
    }
}

std::runtime_error invalidItemType(const char* place) { return System::Exception::message(place, "invalid item type"); }

// Checks the item's real class against what its kind promises, so a mismatch throws instead of
// reading the wrong fields.
template <typename T>
const T& itemAs(const EffectItem& item)
{
    const T* typed = dynamic_cast<const T*>(&item);
    if (!typed)
        throw System::Exception::message("Effect::EffectItem::to", "invalid effect item type.");
    return *typed;
}

// The values to write back, read from the effect's items at the context.
std::vector<ItemValue> collectItemValues(const Effect::EffectBase& effect, const FilterPlugin& plugin,
                                         const Render::RenderObjectContext& context)
{
    constexpr const char* place = "Plugin::FilterPluginEffect::updateTableItems";
    std::vector<ItemValue> values;
    // Items and records are paired by index. This holds because the constructor makes one item per
    // record in the same order; the smaller count keeps the loop inside both lists.
    const size_t count = std::min(effect.items.size(), plugin.items.size());
    values.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const EffectItem& item = *effect.items[i];
        ItemValue value;
        value.record = plugin.items[i].record;
        value.type = plugin.items[i].type;
        switch (item.kind) {
        // For example, 0.1 reaches the plug-in as about 0.1000000015.
        case EffectItem::KindNumber:
            // Handed over at single precision, as the item is shown.
            value.number = double(float(itemAs<Effect::EffectItemNumber>(item).getValue(context)));
            break;
        case EffectItem::KindCheck: value.flag = itemAs<Effect::EffectItemCheck>(item).value != 0; break;
        case EffectItem::KindFile: value.pointer = itemAs<Effect::EffectItemFile>(item).path.c_str(); break;
        case EffectItem::KindColor: value.integer = int32_t(itemAs<Effect::EffectItemColor>(item).getRGB()); break;
        case EffectItem::KindSelect: value.integer = itemAs<Effect::EffectItemSelect>(item).value; break;
        case EffectItem::KindData: value.pointer = itemAs<Effect::EffectItemData>(item).bytes.data(); break;
        // A group has no value to hand over, and storeItemValues skips this type.
        case EffectItem::KindGroupLabel: value.type = Type::Group; break;
        default: throw invalidItemType(place);
        }
        values.push_back(value);
    }
    return values;
}

// Writes the values into the plug-in's records; runs under the crash guard.
void storeItemValues(const std::vector<ItemValue>& values)
{
    for (const ItemValue& value : values) {
        switch (value.type) {
        case Type::Track: static_cast<FILTER_ITEM_TRACK*>(value.record)->value = value.number; break;
        case Type::Check: static_cast<FILTER_ITEM_CHECK*>(value.record)->value = value.flag; break;
        case Type::Color: static_cast<FILTER_ITEM_COLOR*>(value.record)->value = value.integer; break;
        case Type::Select: static_cast<FILTER_ITEM_SELECT*>(value.record)->value = value.integer; break;
        // The record is left pointing into this effect's item, not at a copy, and nothing puts the
        // old pointer back after the call. The next write-back replaces it.
        case Type::File:
            static_cast<FILTER_ITEM_FILE*>(value.record)->value = static_cast<const wchar_t*>(value.pointer);
            break;
        case Type::Data:
            static_cast<FILTER_ITEM_DATA*>(value.record)->value = const_cast<void*>(value.pointer);
            break;
        case Type::Group:
        case Type::Unknown: break;
        }
    }
}

// Empties the thread's call state when a call ends, however it ends.
template <typename Call>
struct CallScope {
    // Has to be created before the image or sound is put into the call, so that a throw at any
    // later step still releases it. Otherwise it would stay in thread storage until the next call
    // or the thread's end.
    explicit CallScope(Call& call, Render::RenderObjectContext& context) : call(call)
    {
        call.context = &context;
        call.error = nullptr;
    }
    ~CallScope()
    {
        call.context = nullptr;
        call.error = nullptr;
        if constexpr (requires { call.image; })
            call.image.reset();
        else
            call.audio.reset();
    }
    Call& call;
};

} // namespace

// Base classes are initialised before members, so `source` is still whole when its name, role and
// media are read, and is moved into `plugin` only afterwards.
FilterPluginEffect::FilterPluginEffect(std::shared_ptr<FilterPlugin> source)
    : EffectBase(source->name.c_str(), source->role, source->media, source->media), plugin(std::move(source))
{
    if ((plugin->table.flag & FILTER_PLUGIN_FLAG_FILTER_OBJECT) && role == FilterPlugin::RoleFilter)
        filterObject = 1;
    // Each item is handed the base's `items` list, while ownedItems_ keeps it alive. The order
    // must stay that of the records, because collectItemValues pairs the two by index.
    for (const FilterItemRecord& record : plugin->items) {
        std::unique_ptr<EffectItem> item;
        switch (record.type) {
        case Type::Track:
            item = std::make_unique<Effect::EffectItemNumber>(items, record.name, record.value, record.minimum,
                                                              record.maximum, record.step);
            break;
        case Type::Check: item = std::make_unique<Effect::EffectItemCheck>(items, record.name, record.flag); break;
        case Type::Color:
            item = std::make_unique<Effect::EffectItemColor>(items, record.name, uint32_t(record.integer));
            break;
        case Type::Select:
            item = std::make_unique<Effect::EffectItemSelect>(items, record.name, record.integer, record.options);
            break;
        case Type::File:
            // The filter text holds NULs between its parts, so it goes over as a pointer into the
            // record. The record outlives the item's use of it because the effect shares the
            // plug-in.
            item = std::make_unique<Effect::EffectItemFile>(items, record.name, record.path, record.filter.c_str());
            break;
        case Type::Data:
            // Tested before the cast, since -1 as a 64-bit size_t would ask for
            // 18446744073709551615 bytes.
            if (record.integer < 0)
                throw System::Exception::message("Effect::EffectItemData::EffectItemData", "invalid data size");
            item = std::make_unique<Effect::EffectItemData>(items, record.name, size_t(record.integer),
                                                             record.bytes.data());
            break;
        case Type::Group: {
            item = std::make_unique<Effect::EffectItemGroupLabel>(items, record.name);
            // The flag is stored the other way round: true gives hidden 0, false gives 1.
            item->hidden = record.flag ? 0 : 1;
            break;
        }
        case Type::Unknown: throw invalidItemType("Plugin::FilterPluginEffect::FilterPluginEffect");
        }
        ownedItems_.push_back(std::move(item));
    }
}

// ownedItems_ is destroyed before the base class, so without the clear the base would be left with
// a list of dangling pointers while it is torn down.
FilterPluginEffect::~FilterPluginEffect()
{
    // The list only names the items; it must not outlive them.
    items.clear();
}

// Takes ownership of the image and returns the one the plug-in leaves, which may be a new one of
// another size. Null means there is no result, either because the plug-in returned false or
// because an input never set an image. `input` matters only when the plug-in has no video
// function.
ImagePointer FilterPluginEffect::runVideo(Render::RenderObjectContext& context, ImagePointer image, bool input,
                                          const char* place)
{
    // Without a video function an input has nothing to give, while a filter passes its image on
    // unchanged.
    if (!plugin->table.func_proc_video)
        return input ? nullptr : std::move(image);
    // Taken before the values are gathered and held until the return, so no other effect of this
    // plug-in can rewrite the shared records while the plug-in reads them.
    std::lock_guard lock(plugin->callMutex);
    // Gathered outside the crash guard, so a bad item throws as an ordinary host error before the
    // plug-in is entered.
    const std::vector<ItemValue> values = collectItemValues(*this, *plugin, context);
    VideoCall& call = videoCall;
    CallScope scope(call, context);
    call.image = std::move(image);
    fillScene(call.scene, context);
    fillObject(call.object, context, instanceId);
    call.object.width = call.image ? int32_t(call.image->width) : 0;
    call.object.height = call.image ? int32_t(call.image->height) : 0;
    // Built anew for each call, so anything a plug-in writes into the table is gone by the next
    // one.
    call.table = FILTER_PROC_VIDEO{&call.scene,   &call.object,           &getImageData,
                                   &setImageData, &getImageTexture, &getFramebufferTexture};
    auto* proc = plugin->table.func_proc_video;
    const bool result = callPluginFunction(
        [&] {
            // The write touches the plug-in's own memory, so it shares one guarded call with the
            // function that reads the values.
            storeItemValues(values);
            return proc(&call.table);
        },
        "table.func_proc_video", place, plugin->information);
    // Tested before the result, so a host error counts even when the plug-in returned true.
    if (call.error)
        std::rethrow_exception(call.error);
    // The returned pointer is built before `scope` is destroyed, so emptying the call state does
    // not free it. On false the image stays behind and is freed there.
    return result ? std::move(call.image) : nullptr;
}

// Follows the same steps as runVideo, with the sound in the audio call state. An input that
// returns true without using either sample function still yields null, because its buffer is made
// only on first use.
AudioPointer FilterPluginEffect::runAudio(Render::RenderObjectContext& context, AudioPointer audio, bool input,
                                          const char* place)
{
    if (!plugin->table.func_proc_audio)
        return input ? nullptr : std::move(audio);
    std::lock_guard lock(plugin->callMutex);
    const std::vector<ItemValue> values = collectItemValues(*this, *plugin, context);
    AudioCall& call = audioCall;
    CallScope scope(call, context);
    call.audio = std::move(audio);
    fillScene(call.scene, context);
    fillObject(call.object, context, instanceId);
    // Must follow fillObject, and reads the buffer from the call because `audio` has been moved
    // from by now.
    fillAudioObject(call.object, context, call.audio.get());
    call.table = FILTER_PROC_AUDIO{&call.scene, &call.object, &getSampleData, &setSampleData};
    auto* proc = plugin->table.func_proc_audio;
    const bool result = callPluginFunction(
        [&] {
            storeItemValues(values);
            return proc(&call.table);
        },
        "table.func_proc_audio", place, plugin->information);
    if (call.error)
        std::rethrow_exception(call.error);
    return result ? std::move(call.audio) : nullptr;
}

ImagePointer FilterPluginEffect::inputVideo(Render::RenderObjectContext& context)
{
    // Starts with no image; the plug-in has to create one with setImageData.
    return runVideo(context, nullptr, true, "Plugin::FilterPluginEffect::inputVideo");
}

ImagePointer FilterPluginEffect::filterVideo(Render::RenderObjectContext& context, ImagePointer image)
{
    return runVideo(context, std::move(image), false, "Plugin::FilterPluginEffect::filterVideo");
}

AudioPointer FilterPluginEffect::inputAudio(Render::RenderObjectContext& context)
{
    return runAudio(context, nullptr, true, "Plugin::FilterPluginEffect::inputAudio");
}

AudioPointer FilterPluginEffect::filterAudio(Render::RenderObjectContext& context, AudioPointer audio)
{
    return runAudio(context, std::move(audio), false, "Plugin::FilterPluginEffect::filterAudio");
}

int32_t FilterPluginEffect::queryMedia(int32_t query)
{
    // The media must be exactly video and audio; a plug-in of one medium and any other query give
    // 0.
    return query == 0 && media == Effect::MediaVideoAudio ? 1 : 0;
}

bool FilterPluginEffect::canAcceptFile(EffectItem*, const std::wstring& path)
{
    // The item passed in is ignored; the first file item decides. An index of 0 or less counts as
    // no match, and an effect without a file item or filter accepts nothing.
    const Effect::EffectItemFile* file = Effect::findFirstFileItem(items);
    return file && file->fileFilter && System::FileName::findFilterIndex(file->fileFilter, path) > 0;
}

void FilterPluginEffect::setupControl(Component::EffectSetting& setting)
{
    Effect::bindFileAction(setting, Effect::findFirstFileItem(items));
}

std::shared_ptr<Effect::EffectBase> FilterPluginEffect::createInstance() const
{
    // The new effect shares the plug-in but starts from the record defaults, not from this
    // effect's current item values.
    return std::make_shared<FilterPluginEffect>(plugin);
}

} // namespace Plugin
