/*
 * Fills and serves the registry of effects, movements and aliases. Construction registers the
 * movements, runs the installed callbacks for built-in effects, scripts and filter plug-ins, and
 * lists the alias files last, so a callback has to be installed beforehand to take part. One
 * counter numbers all three kinds, and the menu, label and movement lists sort by order value
 * because the hash maps iterate in no dependable order. Look-ups hand out pointers and references
 * into the registry, which keeps its entries.
 */
#include "effect/EffectService.h"
#include "effect/EffectNames.h"
#include "effect/ScriptRegistrationLink.h"

#include <atomic>
#include <algorithm>

#include "edit/DialogText.h"
#include "effect/EffectConfig.h"
#include "effect/InputFileSource.h"
#include "effect/KnownMovements.h"
#include "effect/Movements.h"
#include "event/EventService.h"
#include "media/ModelBuffer.h"
#include "media/SvgDocument.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Singleton.h"
#include "system/Strings.h"

namespace Effect {

namespace {

// Read by the render threads (movement look-ups); set by the service.
std::atomic<EffectService*> currentService{nullptr};
// Set by start-up on the main thread before the registry is made.
EffectService::BuiltinRegistration builtinRegistration = nullptr;
EffectService::BuiltinRegistration filterPluginRegistration = nullptr;
// Holds callbacks that may be null, so each use tests the one it needs first.
ScriptRegistrationLink scriptRegistration;

// std::sort is not stable: entries with equal order values may come out either way round.
template <typename Define>
void sortByOrder(std::vector<Define*>& list)
{
    std::sort(list.begin(), list.end(), [](const Define* a, const Define* b) { return a->order < b->order; });
}

} // namespace

EffectService* EffectService::getInstance()
{
    return currentService.load();
}

void EffectService::setBuiltinRegistration(BuiltinRegistration registration)
{
    builtinRegistration = registration;
}

void EffectService::setFilterPluginRegistration(BuiltinRegistration registration)
{
    filterPluginRegistration = registration;
}

// The caller gets the shared instance without ownership, so the pointer must not be kept beyond
// the registry's life.
MovementBase* findMovementByName(const std::wstring& name)
{
    EffectService* service = currentService.load();
    if (!service)
        throw System::Exception::message("Effect::EffectService::findMovement", "not found movement.");
    return service->findMovement(name).movement.get();
}

MovementBase* defaultMovement()
{
    if (!KnownMovements::noMove)
        throw System::Exception::message("Effect::EffectService::findMovement", "not found movement.");
    return KnownMovements::noMove;
}

// The movements must come first: they take the lowest numbers, and the three look-ups below throw,
// ending construction, if one of them is absent.
EffectService::EffectService() : effects(8), movements(8)
{
    EffectService* none = nullptr;
    // Only the first live registry becomes the current one; a further one leaves the pointer as it
    // is. This happens before any registration, so the callbacks can already reach the service
    // through getInstance.
    currentService.compare_exchange_strong(none, this);
    registerBuiltinMovements();
    KnownMovements::noMove = findMovement(L"移動無し").movement.get();
    KnownMovements::linearSpeed = findMovement(L"直線移動(時間制御)").movement.get();
    KnownMovements::movieRange = findMovement(L"再生範囲").movement.get();
    if (builtinRegistration)
        builtinRegistration(*this);
    if (scriptRegistration.registerScripts)
        scriptRegistration.registerScripts(*this);
    if (filterPluginRegistration)
        filterPluginRegistration(*this);
    rebuildAliases();
    paletteManager.reloadPalette();
    movementParamsManager.reloadMovementParams();
    // Set last, so code running inside the callbacks above still sees isRegistrationFinished() as
    // false.
    registrationFinished = true;
}

EffectService::~EffectService()
{
    aliases.clear();
    effects.clear();
    movements.clear();
    // A registry that never became current must not withdraw the one that did. With the pointers
    // nulled, defaultMovement throws instead of returning a destroyed movement.
    if (currentService.load() == this) {
        currentService.store(nullptr);
        KnownMovements::noMove = nullptr;
        KnownMovements::linearSpeed = nullptr;
        KnownMovements::movieRange = nullptr;
    }
}

// The sequence fixes the order values: NoMove takes 0, LinearMove 2 and SpeedMove 8. Moving a line
// renumbers the movements and their place in the sorted list.
void EffectService::registerBuiltinMovements()
{
    registerMovement<NoMove>();
    registerMovement<MovieRange>();
    registerMovement<LinearMove>();
    registerMovement<LinearSpeed>();
    registerMovement<InterpolationMove>();
    registerMovement<InterpolationSpeed>();
    registerMovement<RandomMove>();
    registerMovement<TeleportationMove>();
    registerMovement<SpeedMove>();
}

void EffectService::reportRegisterError(const wchar_t* text, const std::wstring& name, const std::wstring& reason)
{
    // Registration problems never stop start-up: the user is told once and
    // the entry is left out. The name comes from files and plug-ins, so it
    // is put in, never formatted.
    std::wstring shown = Edit::registerFailureText(text, name, reason);
    if (auto* events = System::Singleton<Event::EventService>::instance()) {
        Event::EventCommand command;
        command.type = Event::EventCommandType::ShowError;
        command.text = std::move(shown);
        events->postCommand(std::move(command));
    } else {
        // Without an event service the text goes to the log; passing it through "%ls" keeps a
        // percent sign in the name from being read as a format.
        System::Log::error("Effect::EffectService", L"%ls", shown.c_str());
    }
}

EffectDefine& EffectService::findEffect(const std::wstring& name)
{
    if (EffectDefine* define = findEffectIf(name))
        return *define;
    throw System::Exception::messageFormat("Effect::EffectService::findEffect", "not found effect.", L"%ls",
                                           name.c_str());
}

// The pointer survives later registrations, since an unordered_map does not move its elements when
// it grows.
EffectDefine* EffectService::findEffectIf(const std::wstring& name)
{
    auto found = effects.find(name);
    return found == effects.end() ? nullptr : &found->second;
}

std::shared_ptr<EffectBase> EffectService::createEffect(const std::wstring& name)
{
    EffectDefine* define = findEffectIf(name);
    return define ? define->createEffect() : nullptr;
}

// The name is tried as it stands first, so a registered effect wins over the legacy mapping; if
// the mapped name is unknown too, findEffect throws.
EffectDefine& EffectService::findGvoEffect(const std::wstring& name)
{
    if (EffectDefine* define = findEffectIf(name))
        return *define;
    return findEffect(Effect::mapLegacyEffectName(name));
}

MovementDefine& EffectService::findMovement(const std::wstring& name)
{
    if (MovementDefine* define = findMovementIf(name))
        return *define;
    throw System::Exception::message("Effect::EffectService::findMovement", "not found movement.");
}

MovementDefine* EffectService::findMovementIf(const std::wstring& name)
{
    auto found = movements.find(name);
    return found == movements.end() ? nullptr : &found->second;
}

// Selects by `code` in two steps: the switch tests the role, then the filter-object checks narrow
// the result. A filter effect that is not a filter object thus appears for 201 but not for 202 or
// 203, although all three accept its role. Codes outside the listed cases are compared with the
// role itself.
std::vector<EffectMenuDefine*> EffectService::getEffectMenuList(uint8_t code, uint8_t media, uint8_t type)
{
    std::vector<EffectMenuDefine*> list;
    auto consider = [&](EffectMenuDefine& entry, EffectDefine* effect) {
        if (entry.isMenuExcluded())
            return;
        const uint8_t role = entry.getRole();
        bool kept;
        switch (code) {
        case 0:
            kept = true;
            break;
        case 200:
            // An effect of another role still counts if its prototype has an input effect; aliases
            // are passed with a null effect and so qualify by role alone.
            kept = role == RoleInput || role == RoleControl || role == RoleObjectAlias ||
                   (effect && effect->prototype->getInputEffect() != nullptr);
            break;
        case 201:
        case 203:
            kept = role == RoleFilter || role == RoleEffectAlias;
            break;
        case 202:
            kept = role == RoleFilter || role == RoleControl || role == RoleObjectAlias;
            break;
        default:
            kept = role == code;
            break;
        }
        if (!kept || !matchMediaType(media, entry.getMedia()) || !matchMediaType(type, entry.getType()))
            return;
        const bool filterObject = entry.isFilterObject();
        if (code == 200 && filterObject)
            return;
        if ((code == 202 || code == 203) && !filterObject)
            return;
        list.push_back(&entry);
    };
    for (auto& [name, define] : effects)
        consider(define, &define);
    for (auto& alias : aliases)
        consider(*alias, nullptr);
    sortByOrder(list);
    return list;
}

// Returns each non-empty label once, at the place of its lowest-ordered entry: labels A, empty, B,
// A give A, B. The pointers refer to the entries' own strings, so those from aliases die with
// rebuildAliases.
std::vector<const std::wstring*> EffectService::getEffectLabelList()
{
    std::vector<Menu::MenuDefineBase*> all;
    for (auto& [name, define] : effects)
        all.push_back(&define);
    for (auto& alias : aliases)
        all.push_back(alias.get());
    sortByOrder(all);
    std::vector<const std::wstring*> labels;
    for (Menu::MenuDefineBase* define : all) {
        if (define->label.empty())
            continue;
        const bool seen = std::any_of(labels.begin(), labels.end(),
                                      [&](const std::wstring* label) { return *label == define->label; });
        if (!seen)
            labels.push_back(&define->label);
    }
    return labels;
}

std::vector<MovementDefine*> EffectService::getSortedMovementList(const MovementListHook& hook)
{
    std::vector<MovementDefine*> list;
    list.reserve(movements.size());
    for (auto& [name, define] : movements)
        if (define.movement->listedInMenu)
            list.push_back(&define);
    // The hook runs before the sort, so entries it adds need no particular position.
    if (hook)
        hook(list);
    sortByOrder(list);
    return list;
}

// Judges by the name alone and never opens the file here, so a true result does not promise that
// getInputEffectName will find an effect.
bool EffectService::isInputFile(const std::wstring& path) const
{
    const std::wstring extension = System::FileName::getExtension(path);
    if (extension == L"txt" || extension == L"svg" || extension == L"obj")
        return true;
    const InputFileSource* files = InputFileSource::current();
    return files && files->isMediaFileName(path);
}

// Returns null when no effect fits. An svg or obj file that fails its own check is not rejected at
// once but falls through to the media source.
const wchar_t* EffectService::getInputEffectName(const std::wstring& path)
{
    const std::wstring extension = System::FileName::getExtension(path);
    if (extension == L"txt")
        return EffectName::Text;
    if (extension == L"svg" && Media::SvgDocument::canLoadFile(path))
        return EffectName::Figure;
    if (extension == L"obj" && Media::ModelBuffer::loadFromFile(path, false))
        return EffectName::Model;
    InputFileSource* files = InputFileSource::current();
    InputFileFacts facts;
    // Audio mode is tried only when video mode fails; the flags of whichever succeeded decide
    // below.
    if (!files || !(files->getInputFile(path, InputFileSource::ModeVideo, facts) ||
                    files->getInputFile(path, InputFileSource::ModeAudio, facts)))
        return nullptr;
    const bool video = (facts.flags & InputFileFacts::FlagVideo) != 0;
    const bool audio = (facts.flags & InputFileFacts::FlagAudio) != 0;
    if (video) {
        // Two or more frames make a movie. With a single frame, sound decides: one frame with
        // audio gives Audio, one without gives Image.
        if (facts.frameCount >= 2)
            return EffectName::Movie;
        return audio ? EffectName::Audio : EffectName::Image;
    }
    return audio ? EffectName::Audio : nullptr;
}

// Changes the first alias of that name only; an unknown name is ignored.
void EffectService::setAliasLabel(const std::wstring& name, const std::wstring& label)
{
    for (auto& alias : aliases) {
        if (alias->getName() == name) {
            alias->label = label;
            return;
        }
    }
}

void setScriptRegistrationLink(const ScriptRegistrationLink& link)
{
    scriptRegistration = link;
}

std::vector<std::pair<std::wstring, std::wstring>> EffectService::getScriptFolderList()
{
    if (!scriptRegistration.folderList)
        return {};
    return scriptRegistration.folderList(*this);
}

// Runs the same callback as the constructor, but on a finished registry, which it can tell from
// isRegistrationFinished().
void reloadScriptEffects(EffectService& service)
{
    if (scriptRegistration.registerScripts)
        scriptRegistration.registerScripts(service);
}

void ScriptReloadLink::registerScriptEffects()
{
    if (EffectService* service = EffectService::getInstance())
        reloadScriptEffects(*service);
}

// The alias name is the file name without folder and last extension: "%Alias%/glow.soft.object"
// gives "glow.soft", as only the last dot cuts. Numbers go on from the shared counter, so aliases
// sort behind what was registered before them.
void EffectService::registerAlias(const std::wstring& extension, uint8_t role)
{
    const auto files = System::File::findFilesByPattern(L"%Alias%/*." + extension);
    for (const auto& file : files) {
        const size_t slash = file.path.find_last_of(L"/\\");
        std::wstring name = slash == std::wstring::npos ? file.path : file.path.substr(slash + 1);
        const size_t dot = name.find_last_of(L'.');
        if (dot != std::wstring::npos)
            name.erase(dot);
        const int32_t number = counter++;
        aliases.push_back(std::make_unique<AliasDefine>(*this, name, extension, role, number));
        System::Log::info("Effect::EffectService::registerAlias", L"register alias [%ls]", name.c_str());
    }
}

// Destroys the old entries, so AliasDefine pointers from earlier menu lists must not be used
// afterwards. The counter is not wound back; object aliases are listed first and get lower numbers
// than effect aliases.
void EffectService::rebuildAliases()
{
    aliases.clear();
    registerAlias(L"object", RoleObjectAlias);
    registerAlias(L"effect", RoleEffectAlias);
}

} // namespace Effect
