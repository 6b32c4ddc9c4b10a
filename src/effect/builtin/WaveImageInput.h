#pragma once

#include "effect/EffectItemButton.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectOf.h"
#include "effect/builtin/MediaFileLoad.h"
#include "media/PixelShader.h"
#include "system/ProgramTables.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Media {
class AudioBuffer;
}

namespace Effect {

// "音声波形表示": the sound of a file, or the current scene's own mix when
// no file is set, drawn as a waveform line or a spectrum of bars.
class WaveImageInput : public SharedResourceEffectOf<WaveImageInput, MediaFileLoad> {
public:
    static constexpr const wchar_t* Name = L"音声波形表示";
    // The sample (or spectrum) row holds at most this many values.
    static constexpr uint32_t MaxRowValues = 8000;

    // The three passes and their constant block.
    struct CommonResource {
        CommonResource();
        Media::PixelShader line;
        Media::PixelShader spectrum;
        Media::PixelShader mirroredSpectrum;
        std::shared_ptr<Platform::Gpu::Buffer> constantBuffer;
    };
    struct Constants {
        std::array<float, 4> color;
        int32_t size[2];
        int32_t res[2];
        float pad[2];
        float vol;
        float unused;
    };
    static_assert(sizeof(Constants) == 48);

    // What the preset menu sets at once: columns, rows, spaceX and spaceY,
    // then spectrum and mirror.
    using Preset = System::ProgramTable::WaveformPreset;
    static constexpr const auto& presets = System::ProgramTable::waveformPresets;

    WaveImageInput();
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
    void preInputVideo(Render::RenderObjectContext& context) override;
    bool notifyEvent(const EffectEvent& event) override;

    // The image of `audio` at the context's item values; none for no
    // samples.
    ImagePointer draw(const Render::RenderObjectContext& context, const Media::AudioBuffer& audio);
    void applyPreset(const Preset& preset);

    EffectItemNumber width{items, L"横幅", 800, 10, 4000, 1};
    EffectItemNumber height{items, L"高さ", 400, 10, 4000, 1};
    EffectItemNumber position{items, L"再生位置", 0, 0, 20000, 0.001};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemNumber volume{items, L"音量", 100, 0, 1000, 0.01};
    EffectItemFile file;
    EffectItemColor color{items, L"波形の色", 0xffffff};
    EffectItemButton presetButton{items, L"波形のプリセット", 0.0f, 0.333f};
    EffectItemCheckButton spectrum{items, L"スペクトラム表示", false, 0.333f, 0.666f};
    EffectItemCheckButton mirror{items, L"ミラー表示", false, 0.666f, 1.0f};
    EffectItemInteger columns{items, L"横解像度", 0, 0, 4000};
    EffectItemInteger rows{items, L"縦解像度", 0, 0, 4000};
    EffectItemInteger spaceX{items, L"横スペース", 0, 0, 100};
    EffectItemInteger spaceY{items, L"縦スペース", 0, 0, 100};

    std::shared_ptr<CommonResource> resource;

private:
    ImagePointer drawRow(const Render::RenderObjectContext& context, Media::PixelShader& shader,
                         const std::vector<float>& values, Constants& constants);
};

} // namespace Effect
