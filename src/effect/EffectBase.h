#pragma once

#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effect/EffectEvent.h"
#include "effect/EffectItem.h"
#include "effect/OutputView.h"
#include "system/IniFile.h"

namespace Anchor {
class AnchorEvent;
}
namespace Component {
class EffectSetting;
}
namespace Media {
class AudioBuffer;
class RenderBuffer;
class ResourceBuffer;
class WaveformBuffer;
} // namespace Media
namespace Render {
class RenderObjectContext;
}
namespace Effect {

class EffectDefine;
class EffectItemLayerRange;

using ImagePointer = std::unique_ptr<Media::ResourceBuffer>;
using AudioPointer = std::unique_ptr<Media::AudioBuffer>;

// The item selection of a preset: (item name, included).
using PresetItemSelection = std::vector<std::pair<std::wstring, bool>>;

// Role byte values.
enum : uint8_t {
    RoleInput = 1,
    RoleOutput = 2,
    RoleFilter = 3,
    RoleControl = 4,
};

// Media and type byte values.
enum : uint8_t {
    MediaVideo = 1,
    MediaAudio = 2,
    MediaVideoAudio = 3,
    MediaCamera = 4,
    MediaSceneChange = 5,
};

// Whether `a` (the asking side: a requested media or a filter's media) fits
// `b` (an effect's media or type byte).
bool matchMediaType(uint8_t a, uint8_t b);

// The base of every effect. Effects are shared (std::shared_ptr) by object
// chains, the registry's prototypes, undo records and render contexts.
// Two effects are the same effect exactly when their `name` pointers are
// equal: the name text is owned by something that outlives every effect of
// its kind (a static string, a script's record, a plug-in's table).
class EffectBase {
public:
    EffectBase(const wchar_t* name, uint8_t role, uint8_t media, uint8_t type, const wchar_t* category = L"");
    virtual ~EffectBase();
    EffectBase(const EffectBase&) = delete;
    EffectBase& operator=(const EffectBase&) = delete;

    // The operations that throw "not implement." by default must be
    // overridden by every effect that is asked for them.
    virtual ImagePointer inputVideo(Render::RenderObjectContext& context);
    virtual void preInputVideo(Render::RenderObjectContext& context);
    virtual void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target, ImagePointer image);
    // Draws an image the caller keeps (a script draws its object image
    // several times). Outputs that only read the image draw it as it is;
    // any other output gets a copy through outputVideo.
    virtual void outputKeptVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                                 Media::ResourceBuffer* image);
    virtual void outputAnchor(Render::RenderObjectContext& context, int32_t width, int32_t height);
    virtual OutputView getOutputView(Render::RenderObjectContext& context);
    virtual ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image);
    virtual void controlVideo(Render::RenderObjectContext& context);
    // For an input or filter whose image depends on nothing but its input
    // image and values it can name at the context's frame: appends those
    // values to `key` and returns true, so that an unchanged object chain
    // can be served from its last result. Anything that also reads the
    // time, random numbers, a script, other objects or a changing file must
    // return false, the default; an override must name every value its
    // image depends on, and a class deriving from such an effect that
    // changes its image must override this again.
    virtual bool appendResultKey(Render::RenderObjectContext& context, std::wstring& key);
    virtual AudioPointer inputAudio(Render::RenderObjectContext& context);
    virtual void preInputAudio(Render::RenderObjectContext& context);
    virtual void outputAudio(Render::RenderObjectContext& context, Media::AudioBuffer& target, AudioPointer audio);
    virtual AudioPointer filterAudio(Render::RenderObjectContext& context, AudioPointer audio);
    virtual void controlAudio(Render::RenderObjectContext& context);
    virtual EffectDefine* getInputEffect();
    virtual std::wstring getDisplayName() const;
    // Query 0: offers audio that can become an object of its own; 1: the
    // number of audio tracks.
    virtual int32_t queryMedia(int32_t query);
    virtual EffectItemLayerRange& getLayerRange();
    virtual std::shared_ptr<Media::WaveformBuffer> getWaveform();
    virtual double getWaveformPosition(Render::RenderObjectContext& context);
    virtual bool anchorEvent(Anchor::AnchorEvent& event);
    virtual bool notifyEvent(const EffectEvent& event);
    virtual bool canAcceptFile(EffectItem* item, const std::wstring& path);
    virtual void initializeDefine(EffectDefine* define);
    virtual void updateItems();
    virtual void setupControl(Component::EffectSetting& setting);
    // A fresh effect of the same class with its constructor's defaults.
    virtual std::shared_ptr<EffectBase> createInstance() const = 0;
    virtual void createResource();
    virtual void shareResource(const EffectBase& prototype);

    // Media times 256 plus role.
    uint16_t getKind() const { return static_cast<uint16_t>(media << 8 | role); }
    bool isSameEffect(const EffectBase& other) const { return name == other.name; }
    // Whether the media byte includes video, or audio.
    bool carriesVideo() const { return media == MediaVideo || media == MediaVideoAudio; }
    bool carriesAudio() const { return media == MediaAudio || media == MediaVideoAudio; }
    // The registered name compared as text (names from files and scripts
    // are not the registry's pointers).
    bool isNamed(const wchar_t* text) const { return name && std::wcscmp(name, text) == 0; }

    // Reads the flags and item values of one ini section (project, scene,
    // alias, default and preset files). A value an item refuses is logged
    // and skipped; a flag that is no integer ends the read with an error.
    void loadIniSectionParameter(const System::IniFile::SectionRef& section);
    // Writes the section body (without its header line).
    void saveIniSectionParameter(System::IniFile::Save& writer) const;
    // The preset form: only the included items, without hide keys.
    void saveIniSectionParameter(System::IniFile::Save& writer, const PresetItemSelection& selection) const;
    // Reads one effect section of a legacy object file.
    void loadGvoSectionParameter(const System::IniFile::SectionRef& section);

    // Copies every item value and item hidden flag from another instance of
    // the same effect; the effect's own flags stay.
    void setItemData(const EffectBase& other);

    // The item a legacy parameter name maps to (the "OldScript." section
    // of the effect configuration), or null.
    EffectItem* findOldScriptItem(const std::wstring& legacyKey) const;

    // The first item of that name, or null.
    EffectItem* findItem(const std::wstring& itemName) const;

    const uint64_t instanceId;
    const wchar_t* const name;
    uint8_t role;
    uint8_t media;
    uint8_t type;
    const wchar_t* category;
    EffectItemList items;
    uint8_t filterObject = 0;
    uint8_t disabled = 0;
    uint8_t hidden = 0;
    uint8_t locked = 0;
};

} // namespace Effect
