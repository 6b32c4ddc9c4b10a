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

template <typename T>
void add(EffectService& service)
{
    service.registerEffect<T>();
}

// Colour items take the colours of the extended-colour effects after them.
void addExpandedColor(EffectService& service)
{
    if (service.registerEffect<ExpandedColorFilter>())
        EffectItemColor::setExpandedColor(&ExpandedColorFilter::getItemColor);
}

// The blur's prototype also serves the wipe masks.
void addBlur(EffectService& service)
{
    if (service.registerEffect<BokashiFilter>())
        BokashiFilter::installTransitionBlur();
}

// The fan and line clips also draw the clock and line wipe masks.
void addAngleClip(EffectService& service)
{
    if (service.registerEffect<AngleClipFilter>())
        AngleClipFilter::installTransitionClip();
}

void addLineClip(EffectService& service)
{
    if (service.registerEffect<LineClipFilter>())
        LineClipFilter::installTransitionClip();
}

constexpr uint16_t InputVideo = 0x101, InputAudio = 0x201, InputBoth = 0x301;
constexpr uint16_t OutputVideo = 0x102, OutputAudio = 0x202, OutputBoth = 0x302;
constexpr uint16_t FilterVideo = 0x103, FilterAudio = 0x203, FilterCamera = 0x403;
constexpr uint16_t ControlVideo = 0x104, ControlAudio = 0x204, ControlBoth = 0x304;
constexpr bool Object = true, Plain = false;

// The order of this table never changes: project files, menus and the
// effect numbers that scripts see depend on it. A new effect takes its
// row's null out and puts its registration in.
const CatalogueEntry catalogue[] = {
    {L"動画ファイル", InputBoth, 3, L"", Plain, &add<MovieLoad>},
    {L"画像ファイル", InputVideo, 1, L"", Plain, &add<ImageLoad>},
    {L"音声ファイル", InputAudio, 2, L"", Plain, &add<AudioLoad>},
    {L"モデルファイル", InputVideo, 1, L"", Plain, &add<ModelLoad>},
    {L"テキスト", InputVideo, 1, L"", Plain, &add<TextInput>},
    {L"図形", InputVideo, 1, L"", Plain, &add<FigureLoad>},
    {L"シーン", InputBoth, 3, L"", Plain, &add<SceneLoad>},
    {L"フレームバッファ", InputVideo, 1, L"", Plain, &add<FrameLoad>},
    {L"オーディオバッファ", InputAudio, 2, L"", Plain, &add<AudioBufferLoad>},
    {L"直前オブジェクト", InputVideo, 1, L"", Plain, &add<BeforeObjectLoad>},
    {L"標準描画", OutputVideo, 1, L"", Plain, &add<VideoOutput>},
    {L"音声再生", OutputAudio, 2, L"", Plain, &add<AudioOutput>},
    {L"映像再生", OutputBoth, 3, L"", Plain, &add<MovieOutput>},
    {L"基本出力", OutputVideo, 1, L"", Plain, &add<SimpleOutput>},
    {L"パーティクル出力", OutputVideo, 1, L"", Plain, &add<ParticleOutput>},
    {L"部分フィルタ", ControlVideo, 1, L"画面効果", Plain, &add<PartEffect>},
    {L"グループ制御", ControlVideo, 1, L"オブジェクト制御", Plain, &add<GroupControl>},
    {L"グループ制御(音声)", ControlAudio, 2, L"オブジェクト制御", Plain, &add<GroupAudioControl>},
    {L"カメラ制御", ControlVideo, 4, L"オブジェクト制御", Plain, &add<CameraControl>},
    {L"時間制御(オブジェクト)", ControlBoth, 5, L"オブジェクト制御", Plain, &add<TimeControl>},
    {L"音声波形表示", InputVideo, 1, L"カスタムオブジェクト", Plain, &add<WaveImageInput>},
    {L"色調補正", FilterVideo, 1, L"色調整", Object, &add<ColorFilter>},
    {L"グラデーション", FilterVideo, 1, L"色調整", Object, &add<GradationFilter>},
    {L"単色化", FilterVideo, 1, L"色調整", Object, &add<MonochromeFilter>},
    {L"特定色域変換", FilterVideo, 1, L"色調整", Object, &add<ColorChangeFilter>},
    {L"拡張色設定", FilterVideo, 1, L"色調整", Object, &addExpandedColor},
    {L"クリッピング", FilterVideo, 1, L"クリッピング", Object, &add<ClipFilter>},
    {L"斜めクリッピング", FilterVideo, 1, L"クリッピング", Object, &addLineClip},
    {L"扇クリッピング", FilterVideo, 1, L"クリッピング", Object, &addAngleClip},
    {L"マスク", FilterVideo, 1, L"クリッピング", Object, &add<MaskFilter>},
    {L"ぼかし", FilterVideo, 1, L"ぼかし", Object, &addBlur},
    {L"レンズブラー", FilterVideo, 1, L"ぼかし", Object, &add<BokehFilter>},
    {L"放射ブラー", FilterVideo, 1, L"ぼかし", Object, &add<BlurFilter>},
    {L"方向ブラー", FilterVideo, 1, L"ぼかし", Object, &add<BlurDirectionFilter>},
    {L"モーションブラー", FilterVideo, 1, L"ぼかし", Object, &add<MotionBlurFilter>},
    {L"境界ぼかし", FilterVideo, 1, L"ぼかし", Plain, &add<BorderBlurFilter>},
    {L"グロー", FilterVideo, 1, L"光効果", Object, &add<GlowFilter>},
    {L"発光", FilterVideo, 1, L"光効果", Object, &add<BloomFilter>},
    {L"閃光", FilterVideo, 1, L"光効果", Object, &add<FlashFilter>},
    {L"拡散光", FilterVideo, 1, L"光効果", Object, &add<DiffusionFilter>},
    {L"ライト", FilterVideo, 1, L"光効果", Plain, &add<LightFilter>},
    {L"色ずれ", FilterVideo, 1, L"光効果", Object, &add<ColorShiftFilter>},
    {L"縁取り", FilterVideo, 1, L"装飾", Plain, &add<BorderFilter>},
    {L"枠線", FilterVideo, 1, L"装飾", Plain, &add<FrameLineFilter>},
    {L"ドロップシャドウ", FilterVideo, 1, L"装飾", Plain, &add<DropShadowFilter>},
    {L"凸エッジ", FilterVideo, 1, L"装飾", Plain, &add<BevelFilter>},
    {L"クロマキー", FilterVideo, 1, L"抽出", Plain, &add<ChromaKeyFilter>},
    {L"ルミナンスキー", FilterVideo, 1, L"抽出", Plain, &add<LuminanceKeyFilter>},
    {L"カラーキー", FilterVideo, 1, L"抽出", Plain, &add<ColorKeyFilter>},
    {L"エッジ抽出", FilterVideo, 1, L"抽出", Object, &add<EdgeFilter>},
    {L"波紋", FilterVideo, 1, L"変形", Object, &add<RippleFilter>},
    {L"ラスター", FilterVideo, 1, L"変形", Object, &add<RasterFilter>},
    {L"極座標変換", FilterVideo, 1, L"変形", Plain, &add<PolarFilter>},
    {L"ディスプレイスメントマップ", FilterVideo, 1, L"変形", Object, &add<DisplacementFilter>},
    {L"リサイズ", FilterVideo, 1, L"変形", Plain, &add<ResizeFilter>},
    {L"画像合成", FilterVideo, 1, L"加工", Object, &add<ImageComposite>},
    {L"シャープ", FilterVideo, 1, L"加工", Object, &add<ShapeFilter>},
    {L"ノイズ除去", FilterVideo, 1, L"加工", Object, &add<NoiseReductionFilter>},
    {L"インターレース解除", FilterVideo, 1, L"加工", Object, &add<DeinterlaceFilter>},
    {L"ノイズ", FilterVideo, 1, L"加工", Object, &add<NoiseFilter>},
    {L"モザイク", FilterVideo, 1, L"加工", Object, &add<MosaicFilter>},
    {L"オフスクリーン描画", FilterVideo, 1, L"", Plain, &add<TempDraw>},
    {L"画像ループ", FilterVideo, 1, L"配置", Plain, &add<ImageLoop>},
    {L"オブジェクト分割", FilterVideo, 1, L"配置", Plain, &add<ObjectDivide>},
    {L"フェード", FilterVideo, 1, L"切り替え効果", Plain, &add<FadeFilter>},
    {L"ワイプ", FilterVideo, 1, L"切り替え効果", Plain, &add<WipeFilter>},
    {L"シーンチェンジ", ControlVideo, 5, L"シーンチェンジ", Object, &add<SceneChange>},
    {L"振動", FilterVideo, 1, L"アニメーション効果", Plain, &add<QuakeFilter>},
    {L"スクリプト制御", FilterVideo, 1, L"アニメーション効果", Plain, add<ScriptEdit>},
    {L"並行光源(カメラ制御)", FilterCamera, 4, L"カメラ制御", Plain, &add<CameraLight>},
    {L"環境光(カメラ制御)", FilterCamera, 4, L"カメラ制御", Plain, &add<CameraLightAmbient>},
    {L"ライトブルーム(カメラ制御)", FilterCamera, 4, L"カメラ制御", Plain, &add<CameraLightBloom>},
    {L"材質設定(カメラ制御)", FilterVideo, 1, L"カメラ制御", Plain, &add<MaterialSetting>},
    {L"カメラ制御オプション", FilterVideo, 1, L"カメラ制御", Plain, &add<CameraOption>},
    {L"座標", FilterVideo, 1, L"基本効果", Plain, &add<BasicMove>},
    {L"拡大率", FilterVideo, 1, L"基本効果", Plain, &add<BasicScale>},
    {L"透明度", FilterVideo, 1, L"基本効果", Plain, &add<BasicAlpha>},
    {L"回転", FilterVideo, 1, L"基本効果", Plain, &add<BasicAngle>},
    {L"領域拡張", FilterVideo, 1, L"基本効果", Plain, &add<BasicExpand>},
    {L"反転", FilterVideo, 1, L"基本効果", Object, &add<BasicInvert>},
    {L"音量フェード", FilterAudio, 2, L"音声効果", Object, &add<AudioFadeFilter>},
    {L"モノラル化", FilterAudio, 2, L"音声効果", Object, &add<AudioMonoFilter>},
    {L"音量調整", FilterAudio, 2, L"音声効果", Object, &add<AudioVolume>},
    {L"フィルタオブジェクト", ControlBoth, 3, L"", Object, &add<FilterObject>},
};

} // namespace

std::span<const CatalogueEntry> builtinCatalogue()
{
    return catalogue;
}

void registerBuiltinEffects(EffectService& service)
{
    const int32_t first = EffectService::BuiltinMovementCount;
    int32_t number = 0;
    for (const CatalogueEntry& entry : catalogue) {
        service.skipOrderTo(first + number);
        ++number;
        if (entry.add)
            entry.add(service);
    }
    service.skipOrderTo(first + number);
}

} // namespace Effect
