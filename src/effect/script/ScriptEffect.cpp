/*
 * Keeps a script's parameters as items filed under keys, and finds its shaders and number lists by
 * name. setScriptData() fills the prototype's resource and parses its header; shareResource() then
 * lets an instance take that same resource and build items of its own from the definitions. Text,
 * definitions and compiled shaders are therefore common to the script, while parameter values
 * belong to each effect. The definitions point at the prototype's items, so the prototype must
 * stay alive for as long as instances are made from it.
 */
#include "effect/script/ScriptEffect.h"

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemData.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"
#include "effect/ItemCast.h"
#include "media/ComputeShader.h"
#include "media/PixelShader.h"
#include "system/Exception.h"
#include "system/FileFilters.h"
#include "system/Strings.h"

#include <cstdio>
#include <cwchar>

namespace Effect {

ScriptEffect::CommonResource::CommonResource(std::wstring scriptName) : name(std::move(scriptName)) {}

ScriptEffect::CommonResource::~CommonResource() = default;

// The base is initialised before resource_, so the name is read while the parameter still holds
// the pointer that is moved afterwards.
ScriptEffect::ScriptEffect(std::shared_ptr<CommonResource> resource, uint8_t role, uint8_t media)
    : EffectBase(resource->name.c_str(), role, media, media), resource_(std::move(resource))
{
}

ScriptEffect::~ScriptEffect() = default;

EffectItem* ScriptEffect::findKey(const std::string& key) const
{
    auto found = itemMap_.find(key);
    return found == itemMap_.end() ? nullptr : found->second;
}

ScriptEffect::Definition ScriptEffect::insertItem(const std::string& key, EffectItem* item)
{
    // Ownership is taken before the key is tried, so an item whose key is already present still
    // lives as long as the effect, though findKey() never returns it.
    ownedItems_.emplace_back(item);
    auto [entry, inserted] = itemMap_.emplace(key, item);
    return {entry->first, entry->second};
}

void ScriptEffect::setScriptData(ScriptEntry entry, const std::wstring& folder, std::wstring* label,
                                 const char* engineName)
{
    // The body has to be stored before makeScriptParams() runs, since that parses it from the
    // resource.
    resource_->body = std::move(entry.body);
    resource_->folder = folder;
    // Null is tested first because a std::string cannot be built from it; a null engine name means
    // not legacy.
    resource_->legacy = engineName && std::string(engineName) == "lua";
    makeScriptParams(label, engineName);
}

void ScriptEffect::setScriptText(ScriptEntry entry)
{
    // The resource is shared, so the new text and the dropped shader map reach every effect that
    // holds it at once.
    resource_->body = std::move(entry.body);
    resource_->shaders.reset();
}

void ScriptEffect::shareResource(const EffectBase& prototype)
{
    constexpr const char* place = "Effect::ScriptEffect::shareResource";
    const auto* source = dynamic_cast<const ScriptEffect*>(&prototype);
    if (!source)
        throw System::Exception::message(place, "invalid effect type.");
    resource_ = source->resource_;
    // Walking the definitions in order builds the instance's items in the same order as they were
    // defined.
    for (const Definition& definition : resource_->definitions) {
        const EffectItem& from = *definition.second;
        EffectItem* made = nullptr;
        switch (from.kind) {
        case EffectItem::KindNumber: {
            const auto& number = itemCast<EffectItemNumber>(from, "Effect::EffectItem::to");
            // The constructor takes unscaled numbers and a step, while the item holds them
            // multiplied by its scale. With a scale of 100, a stored default of 50 and maximum of
            // 1000 go back in as 0.5 and 10, with a step of 0.01.
            const double scale = number.scale;
            made = new EffectItemNumber(items, from.name, number.defaultValue / scale, number.minimum / scale,
                                        number.maximum / scale, 1.0 / scale);
            break;
        }
        case EffectItem::KindCheck:
        case EffectItem::KindScriptCheck: {
            const auto& check = itemCast<EffectItemCheck>(from, "Effect::EffectItem::to");
            // The two kinds need different classes; in both, any value other than zero becomes
            // true.
            EffectItemCheck* copy = from.kind == EffectItem::KindCheck
                                        ? new EffectItemCheck(items, from.name, check.value != 0)
                                        : new EffectItemCheckInteger(items, from.name, check.value != 0);
            copy->shown = 1;
            made = copy;
            break;
        }
        case EffectItem::KindText:
            made = new EffectItemText(items, from.name, itemCast<EffectItemText>(from, "Effect::EffectItem::to").text);
            break;
        case EffectItem::KindString:
        case EffectItem::KindScriptString:
        case EffectItem::KindScriptNumberList:
        case EffectItem::KindScriptFigure:
            // Four kinds share this class, so the kind is passed on. Without it findNumberList()
            // would not recognise a copied number list.
            made = new EffectItemString(items, from.name,
                                        itemCast<EffectItemString>(from, "Effect::EffectItem::to").text, from.kind);
            break;
        case EffectItem::KindFile: {
            const auto& file = itemCast<EffectItemFile>(from, "Effect::EffectItem::to");
            made = new EffectItemFile(items, from.name, file.path, System::FileFilter::All);
            break;
        }
        case EffectItem::KindColor:
        case EffectItem::KindColorUnset: {
            const auto& color = itemCast<EffectItemColor>(from, "Effect::EffectItem::to");
            auto* copy = new EffectItemColor(items, from.name, color.getRGB(), from.kind);
            // Only a colour of 0 is marked unset; an item of this kind whose prototype holds
            // another colour keeps that colour.
            if (from.kind == EffectItem::KindColorUnset && color.getRGB() == 0)
                copy->setUnset();
            made = copy;
            break;
        }
        case EffectItem::KindSelect: {
            const auto& select = itemCast<EffectItemSelect>(from, "Effect::EffectItem::to");
            made = new EffectItemSelect(items, from.name, select.value, select.listOwner);
            break;
        }
        case EffectItem::KindFont: {
            const auto& font = itemCast<EffectItemFontSelect>(from, "Effect::EffectItem::to");
            auto* copy = new EffectItemFontSelect(items, from.name);
            copy->value = font.value;
            made = copy;
            break;
        }
        case EffectItem::KindData:
            // Only the size of the data is taken over, not the prototype's bytes.
            made = new EffectItemData(items, from.name,
                                      itemCast<EffectItemData>(from, "Effect::EffectItem::to").bytes.size());
            break;
        case EffectItem::KindGroupLabel: {
            auto* copy = new EffectItemGroupLabel(items, from.name);
            copy->hidden = from.hidden;
            made = copy;
            break;
        }
        default:
            // A kind without a case above stops the build, so a new parameter kind needs its case
            // here before instances can have it.
            throw System::Exception::message(place, "not implement.");
        }
        insertItem(definition.first, made);
    }
}

Media::PixelShader* ScriptEffect::findPixelShader(const std::string& shaderName)
{
    // Compiled on the first lookup, and again after setScriptText() has cleared the map. The
    // lookup below relies on createShaderList() leaving a map behind.
    if (!resource_->shaders)
        resource_->createShaderList();
    auto found = resource_->shaders->find(shaderName);
    // Pixel and compute shaders share one map, so a name that belongs to the other sort gives
    // null, just as an unknown one does.
    return found == resource_->shaders->end() ? nullptr : dynamic_cast<Media::PixelShader*>(found->second.get());
}

Media::ComputeShader* ScriptEffect::findComputeShader(const std::string& shaderName)
{
    // Whichever of the two lookups comes first compiles both sorts of shader.
    if (!resource_->shaders)
        resource_->createShaderList();
    auto found = resource_->shaders->find(shaderName);
    return found == resource_->shaders->end() ? nullptr : dynamic_cast<Media::ComputeShader*>(found->second.get());
}

EffectItemNumber* ScriptEffect::getTrackItem(int index) const
{
    if (index < 0 || index > 2)
        return nullptr;
    EffectItem* item = findKey("track" + std::to_string(index));
    // The key alone is not enough: an item of another kind under it also gives null, and a drag
    // then skips that axis.
    if (!item || item->kind != EffectItem::KindNumber)
        return nullptr;
    return dynamic_cast<EffectItemNumber*>(item);
}

namespace {

EffectItemString* findNumberList(const ScriptEffect& effect, const std::string& paramName)
{
    EffectItem* item = effect.findKey(paramName);
    // The plain key wins: "points" is tried before "@local points". A plain key holding another
    // kind of item ends the search with null, without trying the second.
    if (!item)
        item = effect.findKey("@local " + paramName);
    if (!item || item->kind != EffectItem::KindScriptNumberList)
        return nullptr;
    return dynamic_cast<EffectItemString*>(item);
}

} // namespace

std::vector<float> ScriptEffect::getParamArray(const std::string& paramName) const
{
    std::vector<float> values;
    const EffectItemString* list = findNumberList(*this, paramName);
    // A missing list and an empty one look the same to the caller: no values.
    if (!list)
        return values;
    for (const std::wstring& piece : System::String::split(list->text, L',')) {
        const wchar_t* begin = piece.c_str();
        wchar_t* end = nullptr;
        const float value = System::String::parseFloat(begin, &end);
        // Nothing was read from this piece, so the list ends here: "1,2,x,4" gives 1 and 2.
        if (end == begin)
            break;
        values.push_back(value);
    }
    return values;
}

void ScriptEffect::setParamArray(const std::string& paramName, const std::vector<float>& values)
{
    EffectItemString* list = findNumberList(*this, paramName);
    if (!list)
        return;
    std::wstring text;
    for (size_t i = 0; i < values.size(); ++i) {
        // The largest float takes 39 digits, and with sign, point and two decimals 43 characters,
        // so 64 are enough.
        wchar_t number[64];
        // Two decimals are kept, so 3.14159 is stored as 3.14 and getParamArray() reads back the
        // rounded value.
        std::swprintf(number, 64, L"%1.2f", static_cast<double>(values[i]));
        if (i > 0)
            text += L',';
        text += number;
    }
    // The whole text is replaced, so values missing from the vector are gone from the list, and an
    // empty vector empties it.
    list->text = std::move(text);
}

} // namespace Effect
