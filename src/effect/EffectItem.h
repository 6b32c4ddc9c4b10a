#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effect/ItemName.h"

// The value overrides every item kind declares, in a class derived from
// Effect::EffectItem: copy, compare, snapshot, write and read its value.
#define PLOMER2_EFFECT_ITEM_VALUE_OVERRIDES                                                                  \
    void copyValue(const EffectItem& other) override;                                                        \
    bool isEqual(const EffectItem& other) const override;                                                    \
    std::unique_ptr<EffectItem> clone() const override;                                                      \
    std::string toString() const override;                                                                   \
    void fromString(const std::string& text) override;

namespace Component {
class EffectItemBaseControl;
}
namespace Control {
class LayoutControl;
}

namespace Effect {

class EffectBase;
class EffectItem;

// The items of one effect, in declaration order. The effect owns the items
// (as members); the list only names them.
using EffectItemList = std::vector<EffectItem*>;

// The settings controls live in a window library that engine code must not
// link; the window side registers one factory at start-up and every item asks
// it for the control class the item kind is shown with.
enum class ItemControlKind {
    Check,
    CheckButton,
    Integer,
    LayerRange,
    Scene,
    Text,
    String,
    Color,
    Button,
    Number,
    Select,
    SelectButton,
    FontSelect,
    ComboFile,
    MaskSelect,
    File,
    MediaFile,
};

// One named, typed parameter of an effect. Value texts are UTF-8.
class EffectItem {
public:
    // Kind codes stored in `kind`.
    enum : uint8_t {
        KindInteger = 0,
        KindNumber = 1,
        KindCheck = 2,
        KindCheckButton = 3,
        KindText = 4,
        KindString = 5,
        KindFile = 6,
        KindColor = 7,
        KindSelect = 8,
        KindSelectButton = 9,
        KindPlayPosition = 10,
        KindScene = 11,
        KindLayerRange = 12,
        KindFigure = 13,
        KindColorUnset = 14,
        KindMask = 15,
        KindFont = 16,
        KindScriptFigure = 17,
        KindYUV = 18,
        KindData = 19,
        KindMediaFile = 20,
        KindScriptString = 100,
        KindScriptNumberList = 101,
        KindScriptCheck = 102,
        KindHiddenInteger = 200,
        KindNumberGroup = 201,
        KindButton = 202,
        KindGroupLabel = 203,
    };

    // Appends the item to its owner's list: construction order is item order.
    EffectItem(EffectItemList& owner, uint8_t kind, ItemName name);
    virtual ~EffectItem();
    EffectItem(const EffectItem&) = delete;
    EffectItem& operator=(const EffectItem&) = delete;

    virtual void copyValue(const EffectItem& other) = 0;
    virtual bool isEqual(const EffectItem& other) const = 0;
    // A value snapshot that no effect owns (undo records).
    virtual std::unique_ptr<EffectItem> clone() const = 0;
    virtual std::string toString() const = 0;
    virtual void fromString(const std::string& text) = 0;
    virtual void fromScriptNumber(const std::string& text);
    virtual void fromLegacyString(const std::string& text, const std::wstring& key,
                                  const std::wstring& effectName, bool isNumber);
    virtual std::shared_ptr<Component::EffectItemBaseControl> createControl(
        Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect);
    virtual const wchar_t* getFilePath() const;
    virtual void setFilePath(const wchar_t* path);

    // The name first: the one-byte members then share one word (a project
    // holds millions of items).
    ItemName name;
    uint8_t kind;
    uint8_t notify = 0;
    uint8_t notPersisted = 0;
    uint8_t hidden = 0;

protected:
    // For clones: an item outside any effect, with the source's kind, name
    // and flags.
    explicit EffectItem(const EffectItem& source, int);

    std::shared_ptr<Component::EffectItemBaseControl> makeControl(
        ItemControlKind control, Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect);
};

using ItemControlFactory = std::shared_ptr<Component::EffectItemBaseControl> (*)(
    ItemControlKind control, Control::LayoutControl& parent, const std::shared_ptr<EffectBase>& effect,
    EffectItem& item);

// Registered by the settings window at start-up; null (the default) makes
// every item come without a control.
void setItemControlFactory(ItemControlFactory factory);

} // namespace Effect
