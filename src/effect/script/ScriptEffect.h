#pragma once

#include "effect/EffectBase.h"
#include "effect/script/ScriptEntry.h"
#include "effect/script/ScriptFileParser.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Media {
class ShaderBase;
class PixelShader;
class ComputeShader;
} // namespace Media
namespace Plugin {
class ScriptPlugin;
}

namespace Effect {

class EffectItemNumber;

// The base of every effect whose work is a Lua script. Each script keeps
// one common resource shared by its registered prototype and every
// instance (text, parsed parameter definitions, engine, compiled shaders);
// each effect keeps its own parameter items under narrow keys: "track0"
// style keys become fields of the script's `obj` table, keys beginning
// with "@" become Lua source (for example "@local size").
class ScriptEffect : public EffectBase, public ScriptFileParser {
public:
    // A parameter definition: its key and the prototype's item.
    using Definition = std::pair<std::string, EffectItem*>;
    using ShaderMap = std::map<std::string, std::unique_ptr<Media::ShaderBase>>;

    struct CommonResource {
        explicit CommonResource(std::wstring scriptName);
        ~CommonResource();

        // Compiles the shader blocks of the body ("--[[pixelshader@name:"
        // or "--[[computeshader@name:" up to "]]") into a new map, all
        // within one bound of time together. A block that fails (a compile
        // error, a limit passed, or left out once the script's blocks have
        // taken that time) is logged and left out; the others load.
        void createShaderList();

        // The effects of this script point at these characters as their
        // name, so it never changes after construction.
        const std::wstring name;
        std::wstring information;
        std::wstring folder;
        std::string body;
        std::shared_ptr<Plugin::ScriptPlugin> engine;
        std::vector<Definition> definitions;
        std::shared_ptr<ShaderMap> shaders;
        // Registered with the engine key "lua": the old zoom and aspect
        // rules apply to the script's object values.
        bool legacy = false;
    };

    ScriptEffect(std::shared_ptr<CommonResource> resource, uint8_t role, uint8_t media);
    ~ScriptEffect() override;

    // Fills the prototype's resource from a script entry and parses its
    // header into items, the label (when `label` is given) and the engine
    // (the header's "--script" line, else `engineName`, null meaning the
    // default engine). An unknown engine throws "not found script plugin.".
    void setScriptData(ScriptEntry entry, const std::wstring& folder, std::wstring* label, const char* engineName);
    // A reload: the new text runs from now on; parameters stay as first
    // parsed and shaders are compiled again on their next lookup.
    void setScriptText(ScriptEntry entry);
    // An instance takes the prototype's resource and builds its own items
    // from the definitions.
    void shareResource(const EffectBase& prototype) override;
    // A drag step on a handle the script published moves the point it
    // stands for; the other events are not taken.
    bool anchorEvent(Anchor::AnchorEvent& event) override;
    // The tracks (handles of "track") or the named number list follow the
    // pointer by the step's movement.
    void dragAnchor(Anchor::AnchorEvent& event);

    // Handle flags: the point has two or three values.
    enum : uint32_t {
        AnchorTwoValues = 0x800000,
        AnchorThreeValues = 0x1000000,
    };

    // Parses the resource's body into items, definitions, information,
    // label and engine.
    void makeScriptParams(std::wstring* label, const char* engineName);
    // A value item from a value text: "text" gives a string, {list} a
    // number list, anything else a Lua expression.
    Definition makeValueItem(const std::string& key, const std::wstring& label, const std::string& value);

    Media::PixelShader* findPixelShader(const std::string& shaderName);
    Media::ComputeShader* findComputeShader(const std::string& shaderName);
    // "track0".."track2" when that item is a number, else null.
    EffectItemNumber* getTrackItem(int index) const;
    // The number list under the key `name` or "@local " + name; the list
    // ends at the first piece that is no number.
    std::vector<float> getParamArray(const std::string& paramName) const;
    void setParamArray(const std::string& paramName, const std::vector<float>& values);

    // The item under a key, or null.
    EffectItem* findKey(const std::string& key) const;
    const std::shared_ptr<CommonResource>& resource() const { return resource_; }
    // The items by key, for the script engine's preamble (sorted, so the
    // preamble is the same on every run).
    const std::map<std::string, EffectItem*>& itemMap() const { return itemMap_; }

    // The parameter values, the frame and time, and the loaded text (the
    // parameters' preamble and the script) of this effect's last run that
    // the run-time limit stopped. The same run would only stop again after
    // the whole limit, on every render of that frame: it is skipped without
    // a new report until the text, a parameter or the frame changes; other
    // frames run. Touched only by script runs, under the global Lua lock.
    std::string timedOutRun;

protected:
    // Takes ownership of an item the effect made and files it under its
    // key; a key already present keeps its first item, whose definition
    // is returned.
    Definition insertItem(const std::string& key, EffectItem* item);

private:
    std::shared_ptr<CommonResource> resource_;
    std::map<std::string, EffectItem*> itemMap_;
    std::vector<std::unique_ptr<EffectItem>> ownedItems_;
};

} // namespace Effect
