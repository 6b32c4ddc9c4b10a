/*
 * Finds script files, has them split into named scripts and registers each script with the effect
 * service as an effect or a movement. The file's class and language go through registerByClass to
 * registerScripts or registerMovements. Those two check the service's state for each script: until
 * registration finishes they create definitions, and afterwards they only replace the text of
 * scripts already there. The folder stored with a script is what scriptFolderList later uses to
 * pick out those under the script folder.
 */
#include "effect/script/ScriptRegistry.h"

#include "effect/EffectDefine.h"
#include "effect/MovementDefine.h"
#include "effect/script/ScriptMovement.h"
#include "effect/EffectService.h"
#include "effect/ScriptRegistrationLink.h"
#include "effect/script/ScriptEffects.h"
#include "plugin/ModuleService.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <cwctype>
#include <type_traits>

namespace Effect {

namespace {

enum class ScriptClass { Input, Filter, Movement, Camera, SceneChange };

// The script files of a folder, pattern by pattern. The legacy forms run
// on the engine "lua".
constexpr struct {
    // Compared with the result of getExtension, so it is written without the dot.
    const wchar_t* extension;
    ScriptClass type;
    // For a movement this is the engine used when no --script line names one; null asks for the
    // default engine.
    const char* language;
} ScriptPatterns[] = {
    {L"obj2", ScriptClass::Input, nullptr},
    {L"anm2", ScriptClass::Filter, nullptr},
    {L"tra2", ScriptClass::Movement, nullptr},
    {L"cam2", ScriptClass::Camera, nullptr},
    {L"scn2", ScriptClass::SceneChange, nullptr},
    {L"obj", ScriptClass::Input, "lua"},
    {L"anm", ScriptClass::Filter, "lua"},
    {L"tra", ScriptClass::Movement, "lua"},
    {L"cam", ScriptClass::Camera, "lua"},
    {L"scn", ScriptClass::SceneChange, "lua"},
};

// The label a script's header may set: the folder's label goes in first,
// and none is set when the user's settings already hold the definition's
// section (their label stands).
template <typename Define>
std::wstring* scriptLabelTarget(Define* define, const std::wstring* label)
{
    auto* settings = System::Singleton<System::GlobalSetting>::instance();
    // A null result makes makeScriptParams ignore the script's --label line, so the label stays as
    // it is.
    if (!define || (settings && settings->hasSection(define->getConfigSectionName())))
        return nullptr;
    if (label)
        define->label = *label;
    // The pointer leads into the definition itself, so a movement's --label line overwrites the
    // folder's label in place: folder "Wipe" with "--label:Glow" ends as "Glow".
    return &define->label;
}

// These four texts are the second half of the rows that scriptFolderList returns.
constexpr const wchar_t* FilterKind = L"\u30d5\u30a3\u30eb\u30bf\u52b9\u679c";
constexpr const wchar_t* TrackKind = L"\u30c8\u30e9\u30c3\u30af\u30d0\u30fc";
constexpr const wchar_t* ObjectKind = L"\u30aa\u30d6\u30b8\u30a7\u30af\u30c8";
constexpr const wchar_t* CameraKind = L"\u30ab\u30e1\u30e9\u52b9\u679c";

// Cuts at the last separator of either style: "a/b\c.anm2" gives "a/b", and a bare file name gives
// an empty folder.
std::wstring folderOf(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// Works through the file's scripts one by one as effects of class T. A script that fails to load
// is logged and the ones after it still get their turn.
template <typename T>
void registerScripts(EffectService& service, const std::wstring& path, const std::wstring* label, bool install,
                     const char* language)
{
    const std::wstring folder = folderOf(path);
    for (ScriptEntry& entry : ScriptFileParser::loadScriptFile(path, false, install)) {
        if (service.isRegistrationFinished()) {
            EffectDefine* define = service.findEffectIf(entry.name);
            // The cast passes over a definition of the same name whose prototype is not a script
            // effect; an unknown name is passed over as well.
            if (auto* prototype = define ? dynamic_cast<ScriptEffect*>(define->prototype.get()) : nullptr)
                prototype->setScriptText(std::move(entry));
            continue;
        }
        auto resource = std::make_shared<ScriptEffect::CommonResource>(entry.name);
        std::shared_ptr<T> prototype = service.registerEffect<T>(resource);
        if (!prototype)
            continue;
        // This lookup reads entry.name, so it has to come before the entry is moved into
        // setScriptData.
        EffectDefine* define = service.findEffectIf(entry.name);
        std::wstring* labelTarget = scriptLabelTarget(define, label);
        try {
            prototype->setScriptData(std::move(entry), folder, labelTarget, language);
        } catch (const std::exception& e) {
            System::Log::error("Effect::EffectService::registerScriptEffect", "script load faild.\n%s", e.what());
        }
    }
}

// Follows the same course as registerScripts, but a movement has its own kind of definition and
// holds its body and folder directly.
void registerMovements(EffectService& service, const std::wstring& path, const std::wstring* label, bool install,
                       const char* language)
{
    const std::wstring folder = folderOf(path);
    for (ScriptEntry& entry : ScriptFileParser::loadScriptFile(path, false, install)) {
        if (service.isRegistrationFinished()) {
            MovementDefine* define = service.findMovementIf(entry.name);
            if (auto* movement = define ? dynamic_cast<ScriptMovement*>(define->movement.get()) : nullptr)
                movement->body = std::move(entry.body);
            continue;
        }
        std::shared_ptr<ScriptMovement> movement = service.registerMovement<ScriptMovement>(entry.name);
        if (!movement)
            continue;
        movement->folder = folder;
        // The body must be in place before makeScriptParams, which reads the header lines out of
        // it.
        movement->body = std::move(entry.body);
        MovementDefine* define = service.findMovementIf(entry.name);
        std::wstring* labelTarget = scriptLabelTarget(define, label);
        try {
            movement->makeScriptParams(labelTarget, language);
        } catch (const std::exception& e) {
            // makeScriptParams logs bad header lines itself, so what arrives here comes from
            // choosing the engine. The movement stays registered, as nothing here takes it back
            // out.
            System::Log::error("Effect::EffectService::registerScriptMovement", "script load faild.\n%s", e.what());
        }
    }
}

// Registers the scripts of one file as the class its extension names.
void registerByClass(EffectService& service, ScriptClass type, const std::wstring& path, const std::wstring* label,
                     bool install, const char* language)
{
    switch (type) {
    case ScriptClass::Input:
        registerScripts<ScriptInput>(service, path, label, install, language);
        break;
    case ScriptClass::Filter:
        registerScripts<ScriptFilter>(service, path, label, install, language);
        break;
    // The one class that goes to the service as a movement and not as an effect.
    case ScriptClass::Movement:
        registerMovements(service, path, label, install, language);
        break;
    case ScriptClass::Camera:
        registerScripts<CameraScript>(service, path, label, install, language);
        break;
    case ScriptClass::SceneChange:
        registerScripts<SceneChangeScript>(service, path, label, install, language);
        break;
    }
}

// Without a module service there is nothing to ask, and the file is accepted.
bool confirmed(const std::wstring& path, const std::wstring* label)
{
    Plugin::ModuleService* modules = Plugin::ModuleService::instance();
    return !modules || modules->confirmTrustScriptFile(path, label);
}

// Looks in this folder alone; the caller supplies the sub-folders. Files come in the order of
// ScriptPatterns, so the obj2 files are registered before the first anm2 file.
void registerFolder(EffectService& service, const std::wstring& folder, const std::wstring* label)
{
    for (const auto& pattern : ScriptPatterns) {
        for (const auto& file : System::File::findFilesByPattern(folder + L"/*." + pattern.extension)) {
            const std::wstring& path = file.path;
            // On Windows a three-letter pattern such as "*.obj" can also match longer extensions
            // through short file names. Without this exact check an obj2 file could be registered
            // a second time as a legacy script.
            if (System::FileName::getExtension(path) != pattern.extension)
                continue;
            if (confirmed(path, label))
                registerByClass(service, pattern.type, path, label, false, pattern.language);
        }
    }
}

// Tests for a prefix without regard to case, so "C:/Script/Wipe" counts as under "c:/script". An
// empty base matches every folder.
bool startsWithFolder(const std::wstring& folder, const std::wstring& base)
{
    if (folder.size() < base.size())
        return false;
    for (size_t i = 0; i < base.size(); ++i)
        if (std::towlower(folder[i]) != std::towlower(base[i]))
            return false;
    return true;
}

std::vector<std::pair<std::wstring, std::wstring>> scriptFolderList(EffectService& service)
{
    std::wstring base = L"%Script%";
    System::FileName::expandVariable(base);
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    // `sample` is a null pointer that only carries the class to look for; it is never read
    // through. The cast below then keeps the effects whose prototype is of that class.
    auto collect = [&](auto* sample, const wchar_t* kind) {
        using T = std::remove_pointer_t<decltype(sample)>;
        for (const auto& [name, define] : service.getEffects()) {
            const auto* script = dynamic_cast<const T*>(define.prototype.get());
            if (!script || !startsWithFolder(script->resource()->folder, base))
                continue;
            const auto& resource = *script->resource();
            // The header's information text is shown when there is one, otherwise the script's
            // name.
            rows.emplace_back(resource.information.empty() ? resource.name : resource.information, kind);
        }
    };
    collect(static_cast<ScriptFilter*>(nullptr), FilterKind);
    collect(static_cast<ScriptInput*>(nullptr), ObjectKind);
    collect(static_cast<CameraScript*>(nullptr), CameraKind);
    for (const auto& [name, define] : service.getMovements()) {
        const auto* movement = dynamic_cast<const ScriptMovement*>(define.movement.get());
        if (movement && startsWithFolder(movement->folder, base))
            rows.emplace_back(movement->information.empty() ? movement->scriptName() : movement->information,
                              TrackKind);
    }
    return rows;
}

} // namespace

void registerScriptFile(EffectService& service, const std::wstring& path, const std::wstring* label)
{
    // The extensions in the table all differ, so at most one row matches. A file with another
    // extension registers nothing and reports nothing.
    const std::wstring extension = System::FileName::getExtension(path);
    for (const auto& pattern : ScriptPatterns)
        if (extension == pattern.extension)
            registerByClass(service, pattern.type, path, label, false, pattern.language);
}

void registerScriptEffects(EffectService& service)
{
    const struct {
        const wchar_t* path;
        ScriptClass type;
    } installFiles[] = {{L"%AppInstall%/script.obj2", ScriptClass::Input},
                        {L"%AppInstall%/script.anm2", ScriptClass::Filter},
                        {L"%AppInstall%/script.cam2", ScriptClass::Camera},
                        {L"%AppInstall%/script.scn2", ScriptClass::SceneChange},
                        {L"%AppInstall%/script.tra2", ScriptClass::Movement}};
    // The install files go in ahead of the script folder, and one that does not exist is skipped
    // silently. They carry no folder label and no fixed language.
    for (const auto& install : installFiles) {
        std::wstring path = install.path;
        System::FileName::expandVariable(path);
        if (!System::FileName::isFile(path))
            continue;
        registerByClass(service, install.type, path, nullptr, true, nullptr);
    }
    std::wstring scripts = L"%Script%";
    System::FileName::expandVariable(scripts);
    registerFolder(service, scripts, nullptr);
    // Goes one level down only. The names come without their path, so the full path is put
    // together here, and the same name serves as the label.
    for (const std::wstring& name : System::File::findDirectories(scripts + L"/*"))
        registerFolder(service, scripts + L"/" + name, &name);
}

// Hands the registry the full walk and the folder list; registerScriptFile is not part of the link
// and is called directly.
void installScriptRegistration()
{
    ScriptRegistrationLink link;
    link.registerScripts = &registerScriptEffects;
    link.folderList = &scriptFolderList;
    setScriptRegistrationLink(link);
}

} // namespace Effect
