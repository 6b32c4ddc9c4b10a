#pragma once

#include <memory>
#include <string>

#include "edit/InlineScriptCheck.h"
#include "effect/EffectMenuDefine.h"

namespace Effect {

class EffectService;

// A registered effect: its prototype (which holds the current defaults and
// the class's common resource), its default parameter file in "%Default%"
// and, for an input, the output effect a new object of it takes.
class EffectDefine : public EffectMenuDefine {
public:
    EffectDefine(EffectService& service, std::shared_ptr<EffectBase> prototype, int32_t order);
    ~EffectDefine() override;

    std::wstring getName() const override;
    std::wstring getDisplayName() const override;
    uint8_t getRole() override;
    uint8_t getMedia() override;
    uint8_t getType() override;
    bool isFilterObject() override;
    bool isMenuExcluded() const override { return hiddenFromMenus; }
    void createObject(int32_t layer, int32_t frame, bool asFilterObject) override;
    void addEffect(Edit::Object& object, const std::shared_ptr<EffectBase>& reference, bool flag) override;
    bool isSameEffect(const EffectBase& effect) const override;

    // A new instance with its class's constructor defaults, sharing the
    // prototype's common resource.
    std::shared_ptr<EffectBase> createEffect() const;

    // Reads the default file into the prototype (and the paired output) once
    // until the file is written again.
    void loadDefaultParameter();
    // Writes the default file from an instance of this effect and, for an
    // input, the output instance paired with it. Script text written from a
    // project whose scripts run allowed stays allowed in that file.
    void saveDefaultParameter(const EffectBase& instance, const EffectBase* pairedOutput);
    // Deletes the default file and gives the prototype its constructor's
    // defaults again.
    void resetDefaultParameter(const EffectBase& chosen);
    std::wstring getDefaultFilePath() const;
    // The output effect a new object of this input gets.
    EffectDefine& getOutputEffect();

    EffectService& service;
    // Item names presets leave out, separated by "|".
    std::wstring presetExclude;
    const std::shared_ptr<EffectBase> prototype;
    std::shared_ptr<EffectBase> pairedOutput;
    EffectDefine* pairedOutputDefine = nullptr;
    bool defaultFileRead = false;
    // The script text the default file read holds (none without a file):
    // text from outside the project for every effect that takes it.
    Edit::ScriptTexts defaultScripts;
    // Set by effects that never appear in the effect menus.
    bool hiddenFromMenus = false;

private:
    System::Config::String presetExcludeParameter;
};

} // namespace Effect
