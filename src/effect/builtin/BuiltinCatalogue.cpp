/*
 * Holds the table of built-in effects and registers them with the EffectService in table order.
 * Each row pairs an effect's description with a function that registers its class; most rows use
 * the plain add template, while a few use wrappers that also hook the new effect into colour items
 * or wipe masks. registerBuiltinEffects derives an effect's order number from its row position and
 * not from how many registrations succeeded. builtinCatalogue exposes the same rows for reading
 * without registering anything.
 */
#include "effect/builtin/BuiltinCatalogue.h"

#include "effect/EffectService.h"
#include "effect/builtin/AudioBufferLoad.h"
#include "effect/builtin/AudioLoad.h"
#include "effect/builtin/BeforeObjectLoad.h"
#include "effect/builtin/CameraControl.h"
#include "effect/builtin/CameraLights.h"
#include "effect/builtin/ExpandedColorFilter.h"
#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/FilterObject.h"
#include "effect/builtin/FrameLineFilter.h"
#include "effect/builtin/FrameLoad.h"
#include "effect/builtin/GradationFilter.h"
#include "effect/builtin/GroupControl.h"
#include "effect/builtin/ImageComposite.h"
#include "effect/builtin/ImageLoad.h"
#include "effect/builtin/KeyFilters.h"
#include "effect/builtin/LightFilter.h"
#include "effect/builtin/LightFilters.h"
#include "effect/builtin/MaskFilters.h"
#include "effect/builtin/ModelLoad.h"
#include "effect/builtin/MotionBlurFilter.h"
#include "effect/builtin/NoiseFilter.h"
#include "effect/builtin/PartEffect.h"
#include "effect/builtin/ParticleOutput.h"
#include "effect/builtin/PlacementFilters.h"
#include "effect/builtin/MovieLoad.h"
#include "effect/builtin/SceneChange.h"
#include "effect/builtin/SceneLoad.h"
#include "effect/builtin/AudioFilters.h"
#include "effect/builtin/AudioOutput.h"
#include "effect/builtin/BasicOutput.h"
#include "effect/builtin/BasicInvert.h"
#include "effect/builtin/BasicTransforms.h"
#include "effect/builtin/BevelFilter.h"
#include "effect/builtin/BloomFilter.h"
#include "effect/builtin/BokehFilter.h"
#include "effect/builtin/BlurDirectionFilter.h"
#include "effect/builtin/BlurFilter.h"
#include "effect/builtin/BokashiFilter.h"
#include "effect/builtin/BorderBlurFilter.h"
#include "effect/builtin/BorderFilter.h"
#include "effect/builtin/ClipFilters.h"
#include "effect/builtin/DeformFilters.h"
#include "effect/builtin/DeinterlaceFilter.h"
#include "effect/builtin/DisplacementFilter.h"
#include "effect/builtin/DropShadowFilter.h"
#include "effect/builtin/EdgeFilter.h"
#include "effect/builtin/ColorFilters.h"
#include "effect/builtin/SimpleOutput.h"
#include "effect/builtin/TempDraw.h"
#include "effect/builtin/TextInput.h"
#include "effect/builtin/TimeControl.h"
#include "effect/builtin/WaveImageInput.h"
#include "effect/builtin/ToneFilters.h"
#include "effect/builtin/ViewFilters.h"
#include "effect/script/ScriptEffects.h"

namespace Effect {

namespace {

// One instantiation per effect class gives the table plain function pointers of a single type. The
// result of registerEffect is dropped here; the wrappers below test it, because their extra step
// depends on the effect being registered.
template <typename T>
void add(EffectService& service)
{
    service.registerEffect<T>();
}

// Colour items take the colours of the extended-colour effects after them.
void addExpandedColor(EffectService& service)
{
    // The hook is installed after a successful registration, so colour items are not pointed at
    // getItemColor when the effect could not be registered.
    if (service.registerEffect<ExpandedColorFilter>())
        EffectItemColor::setExpandedColor(&ExpandedColorFilter::getItemColor);
}

// The blur's prototype also serves the wipe masks.
void addBlur(EffectService& service)
{
    // installTransitionBlur hands the masks the blur of the registered prototype, so registration
    // has to come first and has to succeed.
    if (service.registerEffect<BokashiFilter>())
        BokashiFilter::installTransitionBlur();
}

// The fan and line clips also draw the clock and line wipe masks.
void addAngleClip(EffectService& service)
{
    // Same order as for the blur: register, then install. If registration fails, the clip is not
    // installed for the masks.
    if (service.registerEffect<AngleClipFilter>())
        AngleClipFilter::installTransitionClip();
}

// Kept apart from addAngleClip because the two effects have separate rows, so either can register
// and install its clip without the other.
void addLineClip(EffectService& service)
{
    if (service.registerEffect<LineClipFilter>())
        LineClipFilter::installTransitionClip();
}

// These codes combine two parts. The low byte gives the role: 1 input, 2 output, 3 filter, 4
// control. The high byte gives the media: 1 video, 2 audio, 4 camera, with 3 as video and audio
// together, so InputBoth 0x301 is InputVideo 0x101 combined with InputAudio 0x201.
constexpr uint16_t InputVideo = 0x101, InputAudio = 0x201, InputBoth = 0x301;
// The number after the code in a row is a separate value that cannot be derived from it:
// CameraControl and SceneChange both use ControlVideo, yet carry 4 and 5.
constexpr uint16_t OutputVideo = 0x102, OutputAudio = 0x202, OutputBoth = 0x302;
// A filter's row repeats what its constructor passes on: BorderFilter has RoleFilter, MediaVideo
// and the label "装飾" there, and FilterVideo with the same label here. Change both together.
constexpr uint16_t FilterVideo = 0x103, FilterAudio = 0x203, FilterCamera = 0x403;
// ControlBoth is shared by TimeControl and FilterObject, whose rows still differ in the number,
// the label and the flag.
constexpr uint16_t ControlVideo = 0x104, ControlAudio = 0x204, ControlBoth = 0x304;
// Names for the flag before the function pointer. BokehFilter's row says Object and its
// constructor sets filterObject to 1; the rows of BorderFilter and BorderBlurFilter say Plain and
// their constructors leave that member alone.
constexpr bool Object = true, Plain = false;

// The order of this table never changes: project files, menus and the
// effect numbers that scripts see depend on it. A new effect takes its
// row's null out and puts its registration in.
const CatalogueEntry catalogue[] = {
    {MovieLoad::Name, InputBoth, 3, L"", Plain, &add<MovieLoad>},
    {ImageLoad::Name, InputVideo, 1, L"", Plain, &add<ImageLoad>},
    {AudioLoad::Name, InputAudio, 2, L"", Plain, &add<AudioLoad>},
    {ModelLoad::Name, InputVideo, 1, L"", Plain, &add<ModelLoad>},
    {TextInput::Name, InputVideo, 1, L"", Plain, &add<TextInput>},
    {FigureLoad::Name, InputVideo, 1, L"", Plain, &add<FigureLoad>},
    {SceneLoad::Name, InputBoth, 3, L"", Plain, &add<SceneLoad>},
    {FrameLoad::Name, InputVideo, 1, L"", Plain, &add<FrameLoad>},
    {AudioBufferLoad::Name, InputAudio, 2, L"", Plain, &add<AudioBufferLoad>},
    {BeforeObjectLoad::Name, InputVideo, 1, L"", Plain, &add<BeforeObjectLoad>},
    {VideoOutput::Name, OutputVideo, 1, L"", Plain, &add<VideoOutput>},
    {AudioOutput::Name, OutputAudio, 2, L"", Plain, &add<AudioOutput>},
    {MovieOutput::Name, OutputBoth, 3, L"", Plain, &add<MovieOutput>},
    {SimpleOutput::Name, OutputVideo, 1, L"", Plain, &add<SimpleOutput>},
    {ParticleOutput::Name, OutputVideo, 1, L"", Plain, &add<ParticleOutput>},
    {PartEffect::Name, ControlVideo, 1, L"画面効果", Plain, &add<PartEffect>},
    {GroupControl::Name, ControlVideo, 1, L"オブジェクト制御", Plain, &add<GroupControl>},
    {GroupAudioControl::Name, ControlAudio, 2, L"オブジェクト制御", Plain, &add<GroupAudioControl>},
    {CameraControl::Name, ControlVideo, 4, L"オブジェクト制御", Plain, &add<CameraControl>},
    {TimeControl::Name, ControlBoth, 5, L"オブジェクト制御", Plain, &add<TimeControl>},
    {WaveImageInput::Name, InputVideo, 1, L"カスタムオブジェクト", Plain, &add<WaveImageInput>},
    {ColorFilter::Name, FilterVideo, 1, L"色調整", Object, &add<ColorFilter>},
    {GradationFilter::Name, FilterVideo, 1, L"色調整", Object, &add<GradationFilter>},
    {MonochromeFilter::Name, FilterVideo, 1, L"色調整", Object, &add<MonochromeFilter>},
    {ColorChangeFilter::Name, FilterVideo, 1, L"色調整", Object, &add<ColorChangeFilter>},
    {ExpandedColorFilter::Name, FilterVideo, 1, L"色調整", Object, &addExpandedColor},
    {ClipFilter::Name, FilterVideo, 1, L"クリッピング", Object, &add<ClipFilter>},
    {LineClipFilter::Name, FilterVideo, 1, L"クリッピング", Object, &addLineClip},
    {AngleClipFilter::Name, FilterVideo, 1, L"クリッピング", Object, &addAngleClip},
    {MaskFilter::Name, FilterVideo, 1, L"クリッピング", Object, &add<MaskFilter>},
    {BokashiFilter::Name, FilterVideo, 1, L"ぼかし", Object, &addBlur},
    {BokehFilter::Name, FilterVideo, 1, L"ぼかし", Object, &add<BokehFilter>},
    {BlurFilter::Name, FilterVideo, 1, L"ぼかし", Object, &add<BlurFilter>},
    {BlurDirectionFilter::Name, FilterVideo, 1, L"ぼかし", Object, &add<BlurDirectionFilter>},
    {MotionBlurFilter::Name, FilterVideo, 1, L"ぼかし", Object, &add<MotionBlurFilter>},
    {BorderBlurFilter::Name, FilterVideo, 1, L"ぼかし", Plain, &add<BorderBlurFilter>},
    {GlowFilter::Name, FilterVideo, 1, L"光効果", Object, &add<GlowFilter>},
    {BloomFilter::Name, FilterVideo, 1, L"光効果", Object, &add<BloomFilter>},
    {FlashFilter::Name, FilterVideo, 1, L"光効果", Object, &add<FlashFilter>},
    {DiffusionFilter::Name, FilterVideo, 1, L"光効果", Object, &add<DiffusionFilter>},
    {LightFilter::Name, FilterVideo, 1, L"光効果", Plain, &add<LightFilter>},
    {ColorShiftFilter::Name, FilterVideo, 1, L"光効果", Object, &add<ColorShiftFilter>},
    {BorderFilter::Name, FilterVideo, 1, L"装飾", Plain, &add<BorderFilter>},
    {FrameLineFilter::Name, FilterVideo, 1, L"装飾", Plain, &add<FrameLineFilter>},
    {DropShadowFilter::Name, FilterVideo, 1, L"装飾", Plain, &add<DropShadowFilter>},
    {BevelFilter::Name, FilterVideo, 1, L"装飾", Plain, &add<BevelFilter>},
    {ChromaKeyFilter::Name, FilterVideo, 1, L"抽出", Plain, &add<ChromaKeyFilter>},
    {LuminanceKeyFilter::Name, FilterVideo, 1, L"抽出", Plain, &add<LuminanceKeyFilter>},
    {ColorKeyFilter::Name, FilterVideo, 1, L"抽出", Plain, &add<ColorKeyFilter>},
    {EdgeFilter::Name, FilterVideo, 1, L"抽出", Object, &add<EdgeFilter>},
    {RippleFilter::Name, FilterVideo, 1, L"変形", Object, &add<RippleFilter>},
    {RasterFilter::Name, FilterVideo, 1, L"変形", Object, &add<RasterFilter>},
    {PolarFilter::Name, FilterVideo, 1, L"変形", Plain, &add<PolarFilter>},
    {DisplacementFilter::Name, FilterVideo, 1, L"変形", Object, &add<DisplacementFilter>},
    {ResizeFilter::Name, FilterVideo, 1, L"変形", Plain, &add<ResizeFilter>},
    {ImageComposite::Name, FilterVideo, 1, L"加工", Object, &add<ImageComposite>},
    {ShapeFilter::Name, FilterVideo, 1, L"加工", Object, &add<ShapeFilter>},
    {NoiseReductionFilter::Name, FilterVideo, 1, L"加工", Object, &add<NoiseReductionFilter>},
    {DeinterlaceFilter::Name, FilterVideo, 1, L"加工", Object, &add<DeinterlaceFilter>},
    {NoiseFilter::Name, FilterVideo, 1, L"加工", Object, &add<NoiseFilter>},
    {MosaicFilter::Name, FilterVideo, 1, L"加工", Object, &add<MosaicFilter>},
    {TempDraw::Name, FilterVideo, 1, L"", Plain, &add<TempDraw>},
    {ImageLoop::Name, FilterVideo, 1, L"配置", Plain, &add<ImageLoop>},
    {ObjectDivide::Name, FilterVideo, 1, L"配置", Plain, &add<ObjectDivide>},
    {FadeFilter::Name, FilterVideo, 1, L"切り替え効果", Plain, &add<FadeFilter>},
    {WipeFilter::Name, FilterVideo, 1, L"切り替え効果", Plain, &add<WipeFilter>},
    {SceneChange::Name, ControlVideo, 5, L"シーンチェンジ", Object, &add<SceneChange>},
    {QuakeFilter::Name, FilterVideo, 1, L"アニメーション効果", Plain, &add<QuakeFilter>},
    {ScriptEdit::Name, FilterVideo, 1, L"アニメーション効果", Plain, add<ScriptEdit>},
    {CameraLight::Name, FilterCamera, 4, L"カメラ制御", Plain, &add<CameraLight>},
    {CameraLightAmbient::Name, FilterCamera, 4, L"カメラ制御", Plain, &add<CameraLightAmbient>},
    {CameraLightBloom::Name, FilterCamera, 4, L"カメラ制御", Plain, &add<CameraLightBloom>},
    {MaterialSetting::Name, FilterVideo, 1, L"カメラ制御", Plain, &add<MaterialSetting>},
    {CameraOption::Name, FilterVideo, 1, L"カメラ制御", Plain, &add<CameraOption>},
    {BasicMove::Name, FilterVideo, 1, L"基本効果", Plain, &add<BasicMove>},
    {BasicScale::Name, FilterVideo, 1, L"基本効果", Plain, &add<BasicScale>},
    {BasicAlpha::Name, FilterVideo, 1, L"基本効果", Plain, &add<BasicAlpha>},
    {BasicAngle::Name, FilterVideo, 1, L"基本効果", Plain, &add<BasicAngle>},
    {BasicExpand::Name, FilterVideo, 1, L"基本効果", Plain, &add<BasicExpand>},
    {BasicInvert::Name, FilterVideo, 1, L"基本効果", Object, &add<BasicInvert>},
    {AudioFadeFilter::Name, FilterAudio, 2, L"音声効果", Object, &add<AudioFadeFilter>},
    {AudioMonoFilter::Name, FilterAudio, 2, L"音声効果", Object, &add<AudioMonoFilter>},
    {AudioVolume::Name, FilterAudio, 2, L"音声効果", Object, &add<AudioVolume>},
    {FilterObject::Name, ControlBoth, 3, L"", Object, &add<FilterObject>},
};

} // namespace

// The span refers to the static table itself, so it stays valid while the program runs and copies
// no rows. It lists rows whether or not their effects were registered.
std::span<const CatalogueEntry> builtinCatalogue()
{
    return catalogue;
}

// Walks the table once from top to bottom. Row k, counted from 0, gets the order number first + k:
// MovieLoad is first + 0, ImageLoad first + 1 and BokehFilter first + 31. Inserting or removing a
// row in the middle would shift the number of each row after it.
void registerBuiltinEffects(EffectService& service)
{
    // Table rows start at BuiltinMovementCount, which keeps the numbers below it out of the table.
    const int32_t first = EffectService::BuiltinMovementCount;
    int32_t number = 0;
    for (const CatalogueEntry& entry : catalogue) {
        // Sets the order explicitly before each row instead of relying on the previous
        // registration to advance it. A row without a function, or one whose registration fails,
        // therefore still uses up its number and the rows after it keep theirs.
        service.skipOrderTo(first + number);
        ++number;
        // A null function marks a row that is listed but not registered; its number has already
        // been counted above.
        if (entry.add)
            entry.add(service);
    }
    // number now equals the row count, so this moves the order past the whole table. Without it, a
    // last row that registered nothing would leave its number to whatever is registered next.
    service.skipOrderTo(first + number);
}

} // namespace Effect
