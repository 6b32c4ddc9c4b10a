// What a script run publishes before it starts (its parameters as Lua
// variables, the object's values in `obj`) and reads back afterwards.
#include "plugin/lua/LuaInstance.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"
#include "effect/script/ScriptEffect.h"
#include "media/ResourceBuffer.h"
#include "plugin/LuaModule.h"
#include "plugin/lua/LuaLiteral.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cstdio>

namespace Plugin {

namespace {

// Six digits always follow the point, so 0.5 gives "0.500000" and a whole number such as 3 gives
// "3.000000". Preamble numbers and the entries of fieldValues_ share this form, so values that
// differ only beyond the sixth decimal look the same there, while the `obj` field still gets the
// full double.
std::string formatFixed(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

std::string narrowText(const std::wstring& text) { return System::toUtf8(text); }

// Every line break (CR LF, CR or LF) as LF.
std::string withLineFeeds(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR writes the LF at once and swallows an LF right behind it, so "a\r\nb\rc" becomes
        // "a\nb\nc", while "\r\r\n" stays two breaks.
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The header's own text for a value item: what the script's author wrote,
// which runs as code. Null when the key has no definition.
const Effect::EffectItemString* headerDefault(const Effect::ScriptEffect& effect, const std::string& key)
{
    // The first definition with the key decides. The result is also null when that definition is
    // not a string item, and the pointer stays owned by the effect's resource.
    for (const auto& definition : effect.resource()->definitions)
        if (definition.first == key)
            return dynamic_cast<const Effect::EffectItemString*>(definition.second);
    return nullptr;
}

} // namespace

// Hands each parameter over in one of two ways. Numbers and checks whose key lacks a leading '@'
// become fields of `obj` and are noted in fieldValues_; the values that remain are returned as Lua
// assignments to run ahead of the body. With the value 1.5, key "@a" adds "a=1.500000;" to the
// preamble, while key "a" sets obj.a and adds the line "a=1.500000" to fieldValues_.
std::string LuaInstance::setScriptVariables()
{
    constexpr const char* place = "Plugin::LuaInstance::setScriptVariables";
    std::string preamble;
    fieldValues_.clear();
    Effect::ScriptEffect& effect = getEffect();
    // Keeps `obj` on top of the Lua stack for the whole loop, which the setField calls rely on;
    // the scope also ends properly when an unknown kind throws.
    VariableAccessSection section(*this);
    for (const auto& [key, item] : effect.itemMap()) {
        const bool local = !key.empty() && key[0] == '@';
        const std::string target = local ? key.substr(1) : key;
        std::optional<std::string> value;
        switch (item->kind) {
        case Effect::EffectItem::KindNumber: {
            const double number = static_cast<const Effect::EffectItemNumber*>(item)->getValue(*evaluation_);
            if (!local) {
                setFieldNumber(key.c_str(), number);
                fieldValues_ += key + '=' + formatFixed(number) + '\n';
            } else {
                value = formatFixed(number);
            }
            break;
        }
        // Without '@' both kinds become a boolean field. With it they differ: a KindCheck is
        // written as true or false, a KindScriptCheck as the number 1.000000 or 0.000000.
        case Effect::EffectItem::KindCheck:
        case Effect::EffectItem::KindScriptCheck: {
            const bool checked = static_cast<const Effect::EffectItemCheck*>(item)->value != 0;
            if (!local) {
                setFieldBoolean(key.c_str(), checked);
                fieldValues_ += key + (checked ? "=true\n" : "=false\n");
            } else if (item->kind == Effect::EffectItem::KindCheck)
                value = checked ? "true" : "false";
            else
                value = formatFixed(checked ? 1.0 : 0.0);
            break;
        }
        // Text and string kinds are assigned with or without '@', unlike the file, colour, select
        // and font kinds below, which publish nothing when the key lacks it.
        case Effect::EffectItem::KindText:
            value = quoteLuaString(withLineFeeds(narrowText(static_cast<const Effect::EffectItemText*>(item)->text)));
            break;
        case Effect::EffectItem::KindString:
        case Effect::EffectItem::KindScriptFigure:
            value = quoteLuaString(narrowText(static_cast<const Effect::EffectItemString*>(item)->text));
            break;
        case Effect::EffectItem::KindFile:
            if (local)
                value = quoteLuaString(narrowText(static_cast<const Effect::EffectItemFile*>(item)->path));
            break;
        case Effect::EffectItem::KindColor:
        case Effect::EffectItem::KindColorUnset: {
            const auto* color = static_cast<const Effect::EffectItemColor*>(item);
            if (local)
                value = color->unset ? "nil" : formatFixed(color->getRGB());
            break;
        }
        case Effect::EffectItem::KindSelect:
            if (local)
                value = formatFixed(static_cast<const Effect::EffectItemSelect*>(item)->value);
            break;
        case Effect::EffectItem::KindFont:
            if (local) {
                const auto* font = static_cast<const Effect::EffectItemSelect*>(item);
                std::wstring family;
                // The script gets the label, not the stored value; with no list, or a value the
                // list lacks, the family stays empty.
                if (font->list && font->list->hasValue(font->value))
                    family = font->list->getLabel(font->value);
                value = quoteLuaString(narrowText(family));
            }
            break;
        case Effect::EffectItem::KindData:
        case Effect::EffectItem::KindGroupLabel:
            break;
        case Effect::EffectItem::KindScriptString: {
            // The header's own expression is the script author's code; any
            // other value was typed by a user and counts only as a literal.
            const std::string text = narrowText(static_cast<const Effect::EffectItemString*>(item)->text);
            const Effect::EffectItemString* original = headerDefault(effect, key);
            // The comparison is by text, so a user value equal to the header's also lands here and
            // runs just what the header already says. A key without a definition is treated as
            // user input.
            if (original && narrowText(original->text) == text) {
                value = text;
            } else {
                value = canonicalLuaLiteral(text);
                // A value that is no literal doesn't stop the run: it is logged under its key and
                // the variable becomes nil.
                if (!value) {
                    System::Log::script(scriptName_.c_str(), "invalid parameter value [%s]", key.c_str());
                    value = "nil";
                }
            }
            break;
        }
        case Effect::EffectItem::KindScriptNumberList:
            value = "{" + canonicalNumberList(narrowText(static_cast<const Effect::EffectItemString*>(item)->text)) + "}";
            break;
        default:
            throw System::Exception::message(place, "not implement.");
        }
        // No value means no assignment at all, which differs from assigning nil.
        if (!value)
            continue;
        preamble += target;
        preamble += '=';
        // An empty value would leave "name=;", a syntax error that would keep the whole script
        // from loading, so nil stands in.
        preamble += value->empty() ? "nil" : *value;
        preamble += ';';
    }
    return preamble;
}

// Frames times scale over rate: with time 90, start 30, no offset, rate 30000 and scale 1001 the
// result is 60 * 1001 / 30000 = 2.002. Without a scene both factors are 1, so a frame counts as a
// second.
double LuaInstance::objectSeconds() const
{
    const Render::RenderObjectContext& context = getRenderVideoTarget();
    const double rate = context.scene ? context.scene->videoRate : 1.0;
    const double scale = context.scene ? context.scene->videoScale : 1.0;
    if (rate <= 0 || scale <= 0)
        return 0.0;
    const double start = context.object ? context.object->start : 0.0;
    return (context.time - start - context.frameOffset) * scale / rate;
}

void LuaInstance::setObjectVariables()
{
    Render::RenderObjectContext& context = getRenderVideoTarget();
    Effect::ScriptEffect& effect = getEffect();
    VariableAccessSection section(*this);
    const Edit::Scene* scene = context.scene;
    const double rate = scene ? scene->videoRate : 1.0;
    const double scale = scene ? scene->videoScale : 1.0;
    const double start = context.object ? context.object->start : 0.0;
    const double end = context.object ? context.object->end : 0.0;
    const double offset = context.frameOffset;
    setFieldNumber("w", objectImage_ ? objectImage_->width : 0);
    setFieldNumber("h", objectImage_ ? objectImage_->height : 0);
    setFieldNumber("index", context.index);
    setFieldNumber("num", context.count);
    setFieldNumber("id", context.object ? static_cast<double>(context.object->serial) : 0.0);
    setFieldNumber("effect_id", static_cast<double>(effect.instanceId));
    setFieldNumber("frame", context.frame - offset - start);
    // The end frame belongs to the object, hence the + 1: start 30, end 89 and offset 0 give 60
    // frames, and an offset of 10 leaves 50.
    const double totalFrame = end - offset - start + 1;
    if (rate > 0 && scale > 0) {
        setFieldNumber("time", objectSeconds());
        setFieldNumber("totaltime", totalFrame * scale / rate);
        setFieldNumber("framerate", rate / scale);
    } else {
        setFieldNumber("time", 0);
        setFieldNumber("totaltime", 0);
        setFieldNumber("framerate", 0);
    }
    setFieldNumber("totalframe", totalFrame);
    setFieldNumber("screen_w", scene ? scene->width : 0);
    setFieldNumber("screen_h", scene ? scene->height : 0);
    // Scripts count layers from 1, so a context layer of 0 is published as 1.
    setFieldNumber("layer", context.layer + 1);
    // getObjectVariables returns on the same condition; the two must agree, or it would read back
    // fields that were not published here.
    if (effect.media != Effect::MediaVideo)
        return;
    const Effect::OutputView shown = context.getOutputView();
    const Effect::OutputView& view = context.view;
    // The position without the view's own offset, which goes out separately as ox, oy and oz. Only
    // those three are read back, so a change to x, y or z doesn't reach the view.
    setFieldNumber("x", shown.positionX - view.positionX);
    setFieldNumber("y", shown.positionY - view.positionY);
    setFieldNumber("z", shown.positionZ - view.positionZ);
    setFieldNumber("ox", view.positionX);
    setFieldNumber("oy", view.positionY);
    setFieldNumber("oz", view.positionZ);
    setFieldNumber("rx", view.rotationX);
    setFieldNumber("ry", view.rotationY);
    setFieldNumber("rz", view.rotationZ);
    setFieldNumber("cx", view.centerX);
    setFieldNumber("cy", view.centerY);
    setFieldNumber("cz", view.centerZ);
    if (legacy_) {
        const float sx = view.scaleX, sy = view.scaleY, sz = view.scaleZ;
        setFieldNumber("zoom", std::max({sx, sy, sz}));
        double aspect = 0.0;
        // At least one of the two scales is above zero past this test, and the larger one is the
        // divisor. Scales 1 and 2 give 0.5, scales 2 and 1 give -0.5: positive means narrower,
        // negative means flatter.
        if (!(sx <= 0 && sy <= 0))
            aspect = sy > sx ? 1.0 - sx / sy : sy / sx - 1.0;
        setFieldNumber("aspect", aspect);
    } else {
        // Neutral factors, since sx, sy and sz carry the full scale. getObjectVariables multiplies
        // zoom and aspect into the scale, so publishing 1 and 0 again keeps a later read from
        // applying them twice.
        setFieldNumber("zoom", 1);
        setFieldNumber("aspect", 0);
        setFieldNumber("sx", view.scaleX);
        setFieldNumber("sy", view.scaleY);
        setFieldNumber("sz", view.scaleZ);
    }
    setFieldNumber("alpha", view.alpha);
}

// The counterpart of setObjectVariables for the view: offsets, rotation, centre, scale and alpha
// are taken over, while values such as w, time or layer are only published.
void LuaInstance::getObjectVariables()
{
    Render::RenderObjectContext& context = getRenderVideoTarget();
    if (getEffect().media != Effect::MediaVideo)
        return;
    VariableAccessSection section(*this);
    Effect::OutputView& view = context.view;
    const auto read = [&](const char* name) { return static_cast<float>(getFieldNumber(name)); };
    view.positionX = read("ox");
    view.positionY = read("oy");
    view.positionZ = read("oz");
    view.rotationX = read("rx");
    view.rotationY = read("ry");
    view.rotationZ = read("rz");
    view.centerX = read("cx");
    view.centerY = read("cy");
    view.centerZ = read("cz");
    if (legacy_) {
        const float zoom = read("zoom");
        // Taken before the scales change, because all three are multiplied by the same zoom /
        // largest. Scales 1, 2, 4 with zoom set to 2 become 0.5, 1, 2. Without a positive scale
        // there is no proportion to keep, and each axis takes the zoom itself.
        const float largest = std::max({view.scaleX, view.scaleY, view.scaleZ});
        if (largest <= 0) {
            view.scaleX = view.scaleY = view.scaleZ = zoom;
        } else {
            view.scaleX *= zoom / largest;
            view.scaleY *= zoom / largest;
            view.scaleZ *= zoom / largest;
        }
        const float aspect = read("aspect");
        // Measured after the zoom step. The aspect replaces the ratio of X to Y instead of adding
        // to it: with a wider side of 2, 0.5 gives 1 by 2, -0.5 gives 2 by 1, and 0 makes both 2.
        // Z is left alone.
        const float wider = std::max(view.scaleX, view.scaleY);
        if (aspect < 0) {
            view.scaleX = wider;
            view.scaleY = (aspect + 1) * wider;
        } else {
            view.scaleX = (1 - aspect) * wider;
            view.scaleY = wider;
        }
    } else {
        // Here both factors act on top of the script's own scales: sx and sy of 2, zoom 1.5 and
        // aspect 0.25 give X = 2 * 1.5 * 0.75 = 2.25 and Y = 3. A negative aspect shrinks Y
        // instead.
        const float zoom = read("zoom");
        const float aspect = read("aspect");
        view.scaleX = read("sx") * zoom;
        view.scaleY = read("sy") * zoom;
        view.scaleZ = read("sz") * zoom;
        if (aspect > 0)
            view.scaleX *= 1 - aspect;
        else if (aspect < 0)
            view.scaleY *= aspect + 1;
    }
    view.alpha = read("alpha");
}

} // namespace Plugin
