/*
 * Holds the loaded palettes and the preset colours drawn from their named entries. Palette files
 * are registered into a map by key and a list in load order, which must hold the same palettes;
 * the presets are then rebuilt from that list. Edits go to the palette and its file first and then
 * trigger a rebuild, while a rename reloads everything from disk. Only the preset map is guarded
 * by presetColorLock: rebuilding takes it exclusively, lookups and listing take it shared.
 */
#include "effect/PaletteManager.h"

#include <algorithm>
#include <mutex>

#include "edit/DialogText.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "effect/EffectPresetLink.h"
#include "effect/EffectService.h"
#include "effect/Utf16Order.h"
#include "media/Color.h"
#include "media/TextDraw.h"
#include "platform/file/FileSystem.h"
#include "system/Exception.h"
#include "system/FileError.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"

namespace Effect {

namespace {

constexpr const wchar_t* defaultKey = L"default";
constexpr const wchar_t* saveFailedText = L"パレットの保存に失敗しました";

// The key of a palette file: its base name. Only "/" separates: a listed
// name holding a backslash keeps it and is written back to the same file.
std::wstring keyOfPath(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // Cuts only at the last point, so "warm.sunset.palette" gives "warm.sunset" and the label
    // survives for splitKey. makePalettePath adds the extension back.
    const size_t point = name.rfind(L'.');
    if (point != std::wstring::npos)
        name.resize(point);
    return name;
}

} // namespace

PaletteManager::PaletteManager() = default;

PaletteManager::~PaletteManager()
{
    // Clearing here, under the exclusive lock, makes the entries go while no lookup is reading
    // them, rather than later during member destruction.
    std::unique_lock lock(presetColorLock);
    presetColors.clear();
}

std::wstring PaletteManager::makePalettePath(const std::wstring& key)
{
    // Built on the expanded folder, so that nothing in the key is read as a
    // path variable or a separator.
    return System::FileName::makeExpandedPath(L"%Default%") + L"/" + key + L".palette";
}

// Replaces the palette objects instead of updating them. A shared pointer handed out earlier stays
// valid but refers to a palette that is no longer in the lists.
void PaletteManager::reloadPalette()
{
    palettes.clear();
    paletteOrder.clear();
    for (const System::File::FileEntry& entry : System::File::findFilesByPattern(L"%Default%/*.palette"))
        registerPalette(entry.path);
    // Also reached when files exist but none could be registered, so at least one palette is
    // present afterwards.
    if (paletteOrder.empty()) {
        auto palette = std::make_shared<Palette>();
        palette->key = defaultKey;
        PaletteDefine::resetDefaultColors(*palette);
        palettes.emplace(palette->key, palette);
        paletteOrder.push_back(palette);
        // A default file that exists but could not be read stays as it is.
        if (!System::FileName::exists(makePalettePath(palette->key)))
            writePalette(*palette);
    }
    // Must come last, since the presets are collected from paletteOrder.
    reloadPresetColor();
}

// Standard exceptions end here as a message, so one bad file does not keep reloadPalette from
// registering the others.
void PaletteManager::registerPalette(const std::wstring& path)
{
    constexpr const char* place = "Effect::PaletteManager::registerPalette";
    try {
        const std::wstring expanded = System::FileName::makeExpandedPath(path);
        const std::wstring key = keyOfPath(expanded);
        // A file named just ".palette" has an empty key and is passed over.
        if (key.empty())
            return;
        std::optional<std::vector<PaletteEntry>> entries = PaletteDefine::readPaletteFile(expanded);
        if (!entries)
            return;
        auto palette = std::make_shared<Palette>();
        palette->key = key;
        palette->entries = std::move(*entries);
        // The first palette with a key stays and a later one is only reported. It must not reach
        // paletteOrder either, or the list would hold a palette that findPalette cannot return.
        auto [position, inserted] = palettes.try_emplace(key, palette);
        if (!inserted) {
            showEffectError(
                Edit::registerFailureText(Edit::RegisterText::Palette, key, Edit::RegisterText::DuplicateKey));
            return;
        }
        paletteOrder.push_back(palette);
        System::Log::info(place, L"register palette [%ls]", key.c_str());
    } catch (const std::exception& e) {
        showEffectError(Edit::registerFailureText(Edit::RegisterText::Palette, path, System::fromUtf8(e.what())));
    }
}

void PaletteManager::reloadPresetColor()
{
    std::unique_lock lock(presetColorLock);
    // The old entries store their menu settings as they go, before the new
    // ones read them.
    presetColors.clear();
    for (const std::shared_ptr<Palette>& palette : paletteOrder) {
        for (const PaletteEntry& entry : palette->entries) {
            if (entry.name.empty())
                continue;
            // The number is taken before the duplicate check and is not reset on reload. Names A,
            // B, A, C starting at n therefore pass n, n + 1 and n + 3: rising, but with gaps.
            const int32_t order = presetColorCounter++;
            // The first entry in load order defines a name's colour; later entries with the same
            // name are ignored.
            if (presetColors.count(entry.name))
                continue;
            presetColors.emplace(entry.name, std::make_unique<PresetColorDefine>(entry.name, entry.color, order));
            System::Log::info("Effect::PaletteManager::reloadPresetColor", L"register preset color [%ls]",
                              entry.name.c_str());
        }
    }
}

std::vector<PaletteManager::SortedPalette> PaletteManager::getSortedPaletteList() const
{
    std::vector<SortedPalette> list;
    for (const std::shared_ptr<Palette>& palette : paletteOrder) {
        auto [name, label] = PaletteDefine::splitKey(palette->key);
        list.push_back({std::move(name), std::move(label), palette});
    }
    // Sorts by the whole key, label included, not by the name part: "a.z" comes before "b.c".
    std::sort(list.begin(), list.end(),
              [](const SortedPalette& a, const SortedPalette& b) { return lessUtf16(a.palette->key, b.palette->key); });
    return list;
}

// Returns the distinct non-empty label parts, in the order of the sorted keys.
std::vector<std::wstring> PaletteManager::getPaletteNameList() const
{
    std::vector<std::wstring> labels;
    for (const SortedPalette& entry : getSortedPaletteList())
        if (!entry.label.empty() && std::find(labels.begin(), labels.end(), entry.label) == labels.end())
            labels.push_back(entry.label);
    return labels;
}

// The pointers belong to presetColors and the lock ends on return, so they must not be used after
// the next reloadPresetColor, which destroys the entries.
std::vector<PresetColorDefine*> PaletteManager::getSortedPresetColorList() const
{
    std::shared_lock lock(presetColorLock);
    std::vector<PresetColorDefine*> list;
    for (const auto& [name, define] : presetColors)
        list.push_back(define.get());
    // The map's own order says nothing about the entries' order numbers, so the list is sorted;
    // entries with equal numbers keep their map order.
    std::stable_sort(list.begin(), list.end(),
                     [](const PresetColorDefine* a, const PresetColorDefine* b) { return a->order < b->order; });
    return list;
}

std::vector<std::wstring> PaletteManager::getPaletteLabelList() const
{
    // Keys "b.x", "a.y", "a.z" and "plain" give "a", "b": the repeated label is taken once and the
    // key without a label adds nothing.
    std::vector<std::wstring> labels;
    for (const SortedPalette& sorted : getSortedPaletteList())
        if (!sorted.label.empty() && std::find(labels.begin(), labels.end(), sorted.label) == labels.end())
            labels.push_back(sorted.label);
    return labels;
}

std::vector<std::wstring> PaletteManager::getPresetColorLabelList() const
{
    std::vector<std::wstring> labels;
    for (const PresetColorDefine* define : getSortedPresetColorList())
        if (!define->label.empty() && std::find(labels.begin(), labels.end(), define->label) == labels.end())
            labels.push_back(define->label);
    return labels;
}

std::shared_ptr<Palette> PaletteManager::findPalette(const std::wstring& key) const
{
    // An unknown key gives null. After a reload the same key leads to a different object, so look
    // it up again.
    auto found = palettes.find(key);
    return found == palettes.end() ? nullptr : found->second;
}

// Sets or, with no name or an empty one, clears the name of one entry, then saves. Colours are not
// changed here: they are written as the palette holds them.
void PaletteManager::savePalette(const std::shared_ptr<Palette>& palette, int index,
                                 const std::optional<std::wstring>& name)
{
    constexpr const char* place = "Effect::PaletteManager::savePalette";
    if (!palette || index < 0 || static_cast<size_t>(index) >= palette->entries.size()) {
        System::Log::warn(place, "%s", "item value index out of range.");
        return;
    }
    if (name && !name->empty()) {
        if (!PaletteDefine::isValidColorName(*name)) {
            System::Log::warn(place, L"invalid color name. [%ls]", name->c_str());
            showEffectError(saveFailedText);
            return;
        }
        // A colour name is unique across all palettes.
        for (const std::shared_ptr<Palette>& other : paletteOrder) {
            bool changed = false;
            for (PaletteEntry& entry : other->entries)
                if (entry.name == *name) {
                    // The loop covers the target palette too, so the new name must be set after it
                    // or it would be cleared again.
                    entry.name.clear();
                    changed = true;
                }
            // Other palettes that lost the name are written at once; the target is left out
            // because it is written below, with the new name in place.
            if (changed && other != palette)
                writePalette(*other);
        }
        palette->entries[static_cast<size_t>(index)].name = *name;
    } else {
        palette->entries[static_cast<size_t>(index)].name.clear();
    }
    writePalette(*palette);
    // Runs even when the write failed, because the names in memory have changed and the presets
    // must follow them.
    refreshWindows();
}

// Turns a failure into a log line, a message and false, so callers need no exception handling of
// their own. The key is checked before it becomes part of a path.
bool PaletteManager::writePalette(const Palette& palette)
{
    try {
        if (!PaletteDefine::isValidKey(palette.key))
            throw System::Exception::messageFormat("Effect::PaletteManager::writePalette", "invalid palette key.",
                                                   L"%ls", palette.key.c_str());
        PaletteDefine::savePaletteFile(makePalettePath(palette.key), palette.entries);
        return true;
    } catch (const std::exception& e) {
        System::Log::warn("Effect::PaletteManager::writePalette", "%s", e.what());
        showEffectError(saveFailedText);
        return false;
    }
}

void PaletteManager::renamePalette(const std::wstring& oldKey, const std::wstring& newKey)
{
    constexpr const char* place = "Effect::PaletteManager::renamePalette";
    try {
        if (!PaletteDefine::isValidKey(oldKey) || !PaletteDefine::isValidKey(newKey))
            throw System::Exception::messageFormat(place, "invalid palette key.", L"%ls", newKey.c_str());
        int error = 0;
        if (!Platform::File::rename(System::toUtf8(makePalettePath(oldKey)), System::toUtf8(makePalettePath(newKey)), error))
            throw System::FileError::failure(System::FileAction::Rename, "MoveFileEx", place, error);
    } catch (const std::exception& e) {
        System::Log::error(place, "show exception dialog.\n%s", e.what());
        showEffectError(System::fromUtf8(e.what()));
    }
    // Reached after a failed rename as well; reloading from the folder makes the lists match the
    // files either way.
    Edit::EditService* service = Edit::EditService::instance();
    // A thread that already holds the edit lock reloads directly, without opening another section;
    // the refresh flags are then not set here.
    if (service && !service->isLockedByThisThread()) {
        Edit::UpdateSection edit(service);
        edit.refreshSetting = edit.refreshColorSetting = true;
        reloadPalette();
    } else {
        reloadPalette();
    }
}

void PaletteManager::refreshWindows()
{
    Edit::EditService* service = Edit::EditService::instance();
    if (service && !service->isLockedByThisThread()) {
        Edit::UpdateSection edit(service);
        edit.refreshSetting = edit.refreshColorSetting = true;
        // Rebuilds only the presets. The palette objects stay, so pointers from findPalette remain
        // current, unlike after renamePalette.
        reloadPresetColor();
    } else {
        reloadPresetColor();
    }
}

bool PaletteManager::findPresetColor(const std::wstring& name, Media::ColorRGBA& color) const
{
    std::shared_lock lock(presetColorLock);
    auto found = presetColors.find(name);
    if (found == presetColors.end())
        return false;
    // Copied while the shared lock is held, since a rebuild may destroy the entry afterwards. On a
    // miss the caller's colour is left as it was.
    color = found->second->color;
    return true;
}

PaletteManager::ColorLookup PaletteManager::makeColorLookup()
{
    return [](const std::wstring& name, Media::ColorRGBA& color) {
        // The service is fetched at each call and nothing is captured, so the function can outlive
        // this manager; without a service it reports the name as not found.
        EffectService* registry = EffectService::getInstance();
        return registry && registry->paletteManager.findPresetColor(name, color);
    };
}

void PaletteManager::attachTo(Media::TextDraw& text)
{
    text.presetColor = makeColorLookup();
}

} // namespace Effect
