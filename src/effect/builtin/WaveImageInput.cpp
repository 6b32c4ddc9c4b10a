/*
 * Draws sound as a picture, either a waveform line or spectrum bars. preInputVideo() asks for the
 * frame's sound ahead of time, inputVideo() collects it, and draw() reduces it to one row of
 * floats that drawRow() hands to a pixel shader as a texture. An empty file path selects the
 * scene's own sound, which travels between the two steps in context.preInputBuffer; a set path
 * goes through the audio cache instead. The shaders and constant buffer sit in the shared
 * resource, which must be set before draw() picks a shader from it.
 */
#include "effect/builtin/WaveImageInput.h"

#include "cache/AudioCache.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectPresetLink.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/AudioBuffer.h"
#include "media/ConstantBufferCommon.h"
#include "media/ResourceBuffer.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Types.h"
#include "plugin/InputService.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObjectContext.h"
#include "render/RenderService.h"
#include "system/Exception.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Effect {

namespace {

constexpr const wchar_t* CategoryName = L"カスタムオブジェクト";
constexpr const wchar_t* NoValueText = L"---";
constexpr const wchar_t* EmptyFileText = L"現在のシーンの音声";
// The waveform maps full scale to a quarter of the height either way; the
// spectrum levels are scaled down to cells.
constexpr float LineGain = 0.25f;
constexpr float SpectrumGain = 1.0f / 8192.0f;
constexpr float PercentToFactor = 0.01f;
// A space of s percent leaves cells of (100 - s) percent, measured from
// their centre.
constexpr float SpaceToPad = 0.005f;

const wchar_t* audioFileFilter()
{
    // Without an input service the file item gets an empty filter text rather than a null pointer.
    auto* input = Plugin::InputService::instance();
    return input ? input->audioFilter().c_str() : L"";
}

// The shared pointer of an effect of the current scene, for its undo step,
// and the object that holds it, for the redraw.
std::pair<Edit::ObjectPtr, std::shared_ptr<EffectBase>> findOwned(Edit::EditService& edit, const EffectBase& effect)
{
    const Edit::ScenePtr& scene = edit.currentScene();
    if (!scene)
        return {};
    // The match is by address, so another effect with equal values is not taken. An effect outside
    // the current scene gives an empty pair, and the preset is then applied without an undo step.
    for (int layer = 0; layer < scene->layerCount(); ++layer)
        for (const Edit::ObjectPtr& object : scene->getLayer(layer).objects)
            for (const auto& candidate : object->effects)
                if (candidate.get() == &effect)
                    return {object, candidate};
    return {};
}

int32_t pixels(double value)
{
    // Rounds to the nearest pixel, halves away from zero: 99.5 gives 100, where a plain cast would
    // give 99.
    return int32_t(std::lround(value));
}

} // namespace

WaveImageInput::CommonResource::CommonResource()
{
    ShaderFilter::load(line, "ps_wave_line");
    ShaderFilter::load(spectrum, "ps_wave_spectrum");
    ShaderFilter::load(mirroredSpectrum, "ps_wave_spectrum_mirror");
    // Created without initial data, because drawRow() uploads a full Constants block before each
    // draw.
    Media::ConstantBufferCommon::create(constantBuffer, nullptr, sizeof(Constants));
}

WaveImageInput::WaveImageInput()
    : SharedResourceEffectOf(Name, MediaVideo, ModeAudio), file(items, L"ファイル", L"", audioFileFilter())
{
    // The items register in declaration order, which is the project
    // file's; the file item takes its place there too.
    speed.notify = file.notify = 1;
    // Without a file the input shows the current scene's own sound.
    file.emptyText = EmptyFileText;
    // These inherited pointers give the base code its way to this class's own items; they are set
    // before setupPlayPosition() runs.
    positionItem = &position;
    speedItem = &speed;
    fileItem = &file;
    setupPlayPosition();
    // Zero is the neutral value of all four: draw() turns zero columns or rows into one per output
    // pixel, and zero space into cells without a gap.
    for (EffectItemInteger* item : {&columns, &rows, &spaceX, &spaceY})
        item->zeroText = NoValueText;
    presetButton.action = [this](Component::EffectItemBaseControl&) {
        EffectPresetLink* link = getEffectPresetLink();
        if (!link)
            return;
        PresetMenu menu;
        // The menu lists the presets in table order, so the chosen index can be used directly on
        // the table below.
        for (const Preset& preset : presets)
            menu.items.push_back({preset.name, L""});
        const int chosen = link->showPresetMenu(menu);
        // A negative or too large choice leaves the items as they are.
        if (chosen < 0 || size_t(chosen) >= presets.size())
            return;
        Edit::EditService* edit = Edit::EditService::instance();
        if (!edit) {
            applyPreset(presets[size_t(chosen)]);
            return;
        }
        // The section lives to the end of the lambda, so the fields set on it further down are in
        // place when it is destroyed.
        Edit::UpdateSection section(edit);
        const auto [object, owned] = findOwned(*edit, *this);
        if (owned && edit->undoService()) {
            // The undo step is pushed while the effect still holds its old values; after
            // applyPreset() it would see only the new ones.
            section.beginUndo();
            edit->undoService()->pushEffectUpdate(owned);
        }
        applyPreset(presets[size_t(chosen)]);
        section.refreshSetting = true;
        // The preview shows the new look at once, as after any item edit.
        section.object = object;
        section.notifyObject = true;
    };
    category = CategoryName;
}

// Writes the item values directly, with no undo step or redraw of its own; the button's action
// takes care of both.
void WaveImageInput::applyPreset(const Preset& preset)
{
    columns.value = preset.values[0];
    rows.value = preset.values[1];
    spaceX.value = preset.values[2];
    spaceY.value = preset.values[3];
    spectrum.value = preset.flags[0];
    mirror.value = preset.flags[1];
}

void WaveImageInput::preInputVideo(Render::RenderObjectContext& context)
{
    if (file.path.empty()) {
        auto* render = System::Singleton<Render::RenderService>::instance();
        // Dropped first, so that without a render service or scene inputVideo() finds no buffer
        // and draws nothing, rather than an earlier one.
        context.preInputBuffer.reset();
        if (render && context.scene)
            context.preInputBuffer = render->audio.requestRenderingBuffer(*context.scene, context.frame);
        return;
    }
    AudioRead read;
    auto* cache = cacheService();
    if (!cache || !audioRead(context, read))
        return;
    const Render::AudioSampleRange range = context.getFrameAudioRange();
    // The arguments match those of readAudio() in inputVideo(), so the preload covers just what is
    // read later. Change both together.
    cache->audioCache().preloadRange(file.path, 0, range, range.sampleCount, read.offset, read.speed);
}

ImagePointer WaveImageInput::inputVideo(Render::RenderObjectContext& context)
{
    if (file.path.empty()) {
        // The cast also gives null when no buffer was requested or it is of another type; there is
        // no image then.
        auto* rendering = dynamic_cast<Render::RenderAudioWorker::RenderingBuffer*>(context.preInputBuffer.get());
        if (!rendering)
            return nullptr;
        // The buffer is filled by the audio rendering, so it may be read only after this wait.
        rendering->done.wait();
        return rendering->buffer.empty() ? nullptr : draw(context, rendering->buffer);
    }
    AudioRead read;
    auto* cache = cacheService();
    if (!cache || !audioRead(context, read))
        return nullptr;
    const Render::AudioSampleRange range = context.getFrameAudioRange();
    std::unique_ptr<Media::AudioBuffer> audio =
        cache->audioCache().readAudio(file.path, 0, range, range.sampleCount, read.offset, read.speed);
    return audio && !audio->empty() ? draw(context, *audio) : nullptr;
}

ImagePointer WaveImageInput::draw(const Render::RenderObjectContext& context, const Media::AudioBuffer& audio)
{
    if (audio.empty())
        return nullptr;
    const int32_t w = std::clamp(pixels(width.getValue(context)), 1, int32_t(Media::ResourceBuffer::MaxSide));
    const int32_t h = std::clamp(pixels(height.getValue(context)), 1, int32_t(Media::ResourceBuffer::MaxSide));
    const float gain = float(volume.getValue(context)) * PercentToFactor;

    Constants constants{};
    constants.color = color.getColor(&context);
    constants.size[0] = w;
    constants.size[1] = h;
    // Half the cell's share that stays filled: a space of 20 gives 80 * 0.005 = 0.4 either side of
    // the centre, 0 gives 0.5, and 100 gives 0.
    constants.pad[0] = float(100 - spaceX.value) * SpaceToPad;
    constants.pad[1] = float(100 - spaceY.value) * SpaceToPad;

    if (spectrum.value) {
        // At a width of 800, 64 columns stay 64, while 0 or 1000 columns become 800, so no bar is
        // narrower than a pixel. Rows follow the same rule against the height.
        const int32_t nx = columns.value < 1 || columns.value > w ? w : columns.value;
        const int32_t ny = rows.value < 1 || rows.value > h ? h : rows.value;
        std::vector<float> values = audio.getSpectrum(uint32_t(nx));
        // This can only shorten the row. The resolution is then taken from the values really
        // present, not from the count asked for.
        values.resize(std::min<size_t>(values.size(), MaxRowValues));
        constants.res[0] = int32_t(values.size());
        constants.res[1] = ny;
        constants.vol = gain * SpectrumGain;
        return drawRow(context, mirror.value ? resource->mirroredSpectrum : resource->spectrum, values, constants);
    }

    // One channel: a stereo sample is the sum of its two sides.
    const uint32_t n = std::min(audio.samples, MaxRowValues);
    std::vector<float> values(n);
    const float* left = audio.getChannel(false);
    // The sides are added, not averaged: 0.5 on both gives 1.0. With any channel count other than
    // two, only the first channel is used.
    const float* right = audio.channels == 2 ? audio.getChannel(true) : nullptr;
    for (uint32_t i = 0; i < n; ++i)
        values[i] = left[i] + (right ? right[i] : 0.0f);
    // A set column count is limited to the samples at hand: 2000 columns over 1600 samples become
    // 1600. Zero takes the output width instead.
    int32_t nx = columns.value;
    if (nx > 0)
        nx = std::min(nx, int32_t(n));
    else
        nx = w;
    constants.res[0] = nx;
    constants.res[1] = rows.value < 1 || rows.value > h ? h : rows.value;
    constants.vol = gain * LineGain;
    return drawRow(context, resource->line, values, constants);
}

ImagePointer WaveImageInput::drawRow(const Render::RenderObjectContext&, Media::PixelShader& shader,
                                     const std::vector<float>& values, Constants& constants)
{
    if (!resource)
        throw System::Exception::message("Effect::WaveImageInput::draw", "common resource not created.");
    // An empty row still binds a texture: every read then gives 0.
    const float none = 0.0f;
    // The buffer starts without a size and gets it by hand, so that createTexture2D() can take the
    // values as its initial data.
    auto row = Media::ResourceBuffer::createWithFormat(0, 0, Platform::Gpu::Format::R32_FLOAT);
    row->width = values.empty() ? 1 : uint32_t(values.size());
    row->height = 1;
    // Both pitches are in bytes and equal, as there is a single row: 800 values make 3200.
    const Platform::Gpu::SubresourceData init{values.empty() ? &none : values.data(),
                                              uint32_t(row->width * sizeof(float)),
                                              uint32_t(row->width * sizeof(float))};
    row->createTexture2D(&init);

    ImagePointer output = ShaderFilter::newImage(uint32_t(constants.size[0]), uint32_t(constants.size[1]));
    // The constant buffer is shared by the effects using this resource, so it is filled again
    // right before each draw.
    ShaderFilter::upload(resource->constantBuffer, &constants);
    shader.drawTextureWithConstants(*output, *row, resource->constantBuffer);
    return output;
}

bool WaveImageInput::notifyEvent(const EffectEvent& event)
{
    bool handled = false;
    // The common handler comes first, and once it reports the event as handled its result stands,
    // even when false.
    const bool result = onCommonEvent(event, handled);
    if (handled)
        return result;
    if (event.code != EffectEvent::ItemChanged)
        return false;
    // A new speed changes how long the media lasts, so the object's length follows; a change of
    // any other item goes on to reloadFile().
    if (event.getItem() == &speed)
        return setObjectLengthToMedia(event);
    return reloadFile(event);
}

} // namespace Effect
