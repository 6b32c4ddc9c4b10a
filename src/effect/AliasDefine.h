#pragma once

#include <string>

#include "effect/EffectMenuDefine.h"

namespace Effect {

class EffectService;

// A saved alias file in "%Alias%": an object alias ("object", role 100) or
// an effect alias ("effect", role 101). Its media and type are those of the
// file's first effect, read when first asked.
class AliasDefine : public EffectMenuDefine {
public:
    AliasDefine(EffectService& service, std::wstring aliasName, std::wstring extension, uint8_t role, int32_t order);

    std::wstring getName() const override;
    std::wstring getDisplayName() const override;
    uint8_t getRole() override;
    uint8_t getMedia() override;
    uint8_t getType() override;
    bool isFilterObject() override;
    void createObject(int32_t layer, int32_t frame, bool asFilterObject) override;
    void addEffect(Edit::Object& object, const std::shared_ptr<EffectBase>& reference, bool flag) override;

    // "%Alias%/<name>.<extension>", expanded.
    std::wstring getFilePath() const;

    EffectService& service;
    const std::wstring aliasName;
    const std::wstring extension;
    const uint8_t role;
    uint8_t media = 0;
    uint8_t type = 0;
    uint8_t filterObject = 0;

private:
    void readKind();
};

} // namespace Effect
