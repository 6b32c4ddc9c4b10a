/*
 * Registers the media readers, sorts them into maps from extension to readers, and opens files
 * through those maps. A request enters at getInputFile, which turns away kinds the extension does
 * not offer and failures already known, then takes the file from the cache, waits for another
 * thread's open, or opens it through openAnyKind. The maps are filled by updateExtTypeList, so a
 * new reader is found only after that has run. The cache, the pending opens, the failures and the
 * problems already told share cacheMutex_, which is released around the open itself and the file
 * system lookups.
 */
#include "plugin/InputService.h"

#include "edit/EditErrors.h"
#include "plugin/PluginMessages.h"
#include "plugin/AviFileReader.h"
#include "plugin/ExternalInputPlugin.h"
#include "plugin/ImageFileReader.h"
#include "plugin/ModuleService.h"
#include "plugin/WaveFileReader.h"
#include "plugin/WindowsImageReader.h"
#include "platform/file/FileSystem.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "system/TypeName.h"
#include "translate/TranslateService.h"

#include <algorithm>

namespace Plugin {

namespace {

constexpr const char* openPlace = "Plugin::InputService::openFile";

// What the user hears of a media file that failed: formats of the message
// table, the file's path last.
constexpr const wchar_t* mediaNotFoundText = L"メディアファイルが見つかりません\n\n%ls";
constexpr const wchar_t* mediaUnreadableText = L"メディアファイルを読み込めませんでした\n\n%ls";
// The first argument tells how much was read.
constexpr const wchar_t* mediaPartlyReadText = L"メディアファイルは一部しか読み込めませんでした（%ls）\n\n%ls";

// A translated format must keep the same number and order of %ls as the constant, since the
// arguments are passed by position.
std::wstring messageFormat(const wchar_t* format)
{
    return Translate::translateTableText(Translate::TranslateMap::Message, format);
}

// The path of a multi-track file name (the track prefix taken away).
std::wstring pathOfName(const std::wstring& name)
{
    // ":2a.avi" gives "a.avi". A lone ":" is too short to hold a track and comes back unchanged.
    return name.size() >= 2 && name[0] == L':' ? name.substr(2) : name;
}

std::shared_ptr<InputPlugin> makeExternalReader(const std::wstring& path)
{
    return std::make_shared<ExternalInputPlugin>(path);
}

InputService::DllReaderFactory dllReaderFactory = &makeExternalReader;

// A reader whose constructor throws is reported and left out, and the remaining ones still
// register. The type's name goes into the message because there is no object to ask for its name.
template <typename Reader>
void registerBuiltIn(InputService& service)
{
    std::shared_ptr<InputPlugin> reader;
    try {
        reader = std::make_shared<Reader>();
    } catch (const std::exception& e) {
        Edit::postError(pluginFailure(InputRegisterFailedText, System::fromUtf8(System::typeName<Reader>()), e));
        return;
    }
    service.registerPlugin(std::move(reader));
}

// With the extensions avi and mp4 the result is the kind, " (*.avi;*.mp4)", a NUL, "*.avi;*.mp4"
// and a NUL. The string's own terminator supplies the last NUL that closes the list. The map is
// ordered, so the patterns come out sorted.
std::wstring makeFilter(const wchar_t* kind, const InputService::ExtensionMap& map)
{
    std::wstring patterns;
    for (const auto& [extension, readers] : map) {
        if (!patterns.empty())
            patterns += L';';
        patterns += L"*." + extension;
    }
    std::wstring filter = std::wstring(kind) + L" (" + patterns + L")";
    filter.push_back(L'\0');
    filter += patterns;
    filter.push_back(L'\0');
    return filter;
}

} // namespace

InputService::InputService()
{
    // Comes first, so that the cache limit below is the loaded one. Without a settings file the
    // default limit stands and nothing is bound.
    if (System::IniFile* file = System::GlobalSetting::find()) {
        section_.load(*file);
        binding_.emplace(section_, *file);
    }
    {
        std::lock_guard lock(cacheMutex_);
        cache_.setLimit(fileHandleMax_);
        cache_.trim();
    }
    // The order matters: each reader added gets the next default priority, 0 to 3 here when none
    // fails, and the DLLs follow with larger numbers. By default a built-in reader is therefore
    // asked before a plug-in for the same extension.
    registerBuiltIn<ImageFileReader>(*this);
    registerBuiltIn<WindowsImageReader>(*this);
    registerBuiltIn<AviFileReader>(*this);
    registerBuiltIn<WaveFileReader>(*this);
    const std::wstring pattern = System::FileName::makeExpandedPath(L"%Plugin%/*.pli2");
    for (const auto& entry : System::File::findFilesByPattern(pattern)) {
        // Without the module service no DLL is registered at all; the built-in readers still work.
        ModuleService* trust = ModuleService::instance();
        // Code from others runs only once the user has trusted it.
        if (trust)
            trust->loadPluginFile(entry.path, nullptr, [&] { registerPlugin(entry.path); });
    }
    // The registerPlugin overloads used above leave the maps alone, so one rebuild here covers all
    // the readers.
    updateExtTypeList();
    fileSource_ = std::make_unique<InputFileSourceBridge>(*this);
}

InputService::~InputService()
{
    // An open file points to its reader without owning it, so the cache is emptied while the
    // readers still exist. The maps share ownership of the readers too; only once they are cleared
    // does readers_.clear() drop the service's last references.
    fileSource_.reset();
    closeAllFiles();
    videoMap_.clear();
    audioMap_.clear();
    imageMap_.clear();
    readers_.clear();
    binding_.reset();
}

InputService* InputService::instance() { return System::Singleton<InputService>::instance(); }

void InputService::setDllReaderFactory(DllReaderFactory factory)
{
    dllReaderFactory = factory ? factory : &makeExternalReader;
}

// An empty pointer is ignored. The caller has to run updateExtTypeList afterwards, or no file will
// reach the new reader.
void InputService::registerPlugin(std::shared_ptr<InputPlugin> reader)
{
    if (!reader)
        return;
    addReader(std::move(reader));
}

void InputService::registerPlugin(const std::wstring& dllPath)
{
    std::shared_ptr<InputPlugin> reader;
    // A missing factory and a factory that returns nothing are raised as exceptions too, so that
    // every such failure reaches the user through the one message below.
    try {
        if (!dllReaderFactory)
            throw System::Exception::message("Plugin::InputService::registerPlugin", "input plugin not supported.",
                                             System::toUtf8(dllPath).c_str());
        reader = dllReaderFactory(dllPath);
        if (!reader)
            throw System::Exception::message("Plugin::InputService::registerPlugin", "input plugin not created.",
                                             System::toUtf8(dllPath).c_str());
    } catch (const std::exception& e) {
        // The file tells the user which plug-in it is.
        Edit::postError(pluginFailure(InputRegisterFailedText, dllPath, e));
        return;
    }
    addReader(std::move(reader));
}

void InputService::registerPlugin(const INPUT_PLUGIN_TABLE* table)
{
    std::shared_ptr<InputPlugin> reader;
    try {
        reader = std::make_shared<ExternalInputPlugin>(table);
    } catch (const std::exception& e) {
        Edit::postError(pluginFailure(InputRegisterFailedText, L"Plugin::ExternalInputPlugin", e));
        return;
    }
    addReader(std::move(reader));
    // A table may arrive after the constructor has built the maps, so this overload rebuilds them
    // itself.
    updateExtTypeList();
}

// The reader must not be empty. The counter moves on only for a reader that is really added, so
// one that failed earlier leaves no gap in the default priorities.
void InputService::addReader(std::shared_ptr<InputPlugin> reader)
{
    System::Log::info("Plugin::InputService::registerPlugin", L"register input plugin [%ls]", reader->name.c_str());
    readers_.push_back(reader);
    reader->setup(registrationCounter_);
    ++registrationCounter_;
}

// Starts from empty maps, so it can be repeated after any registration or change of priority
// without entering a reader twice.
void InputService::updateExtTypeList()
{
    constexpr const char* place = "Plugin::InputService::updateExtTypeList";
    videoMap_.clear();
    audioMap_.clear();
    imageMap_.clear();
    // Sorting comes before filling, so each extension's list is already in the order openAnyKind
    // tries it. The sort is stable: with priorities A 0, B 1, C 0 the order becomes A, C, B, and
    // equal readers keep their earlier order.
    std::stable_sort(readers_.begin(), readers_.end(),
                     [](const auto& a, const auto& b) { return a->priority < b->priority; });
    for (const auto& reader : readers_) {
        for (const auto& extension : reader->getExtList()) {
            // The flags are tested one by one, not as alternatives: a reader of both movies and
            // sounds enters both maps.
            if (reader->flags & InputPlugin::FlagVideo) {
                videoMap_[extension].push_back(reader);
                System::Log::info(place, L"[Video] %ls -> [%ls]", extension.c_str(), reader->name.c_str());
            }
            if (reader->flags & InputPlugin::FlagAudio) {
                audioMap_[extension].push_back(reader);
                System::Log::info(place, L"[Audio] %ls -> [%ls]", extension.c_str(), reader->name.c_str());
            }
            if (reader->flags & InputPlugin::FlagImage) {
                imageMap_[extension].push_back(reader);
                System::Log::info(place, L"[Image] %ls -> [%ls]", extension.c_str(), reader->name.c_str());
            }
        }
    }
    // Named in Japanese as every file type of the program's dialogs is.
    videoFilter_ = makeFilter(L"動画ファイル", videoMap_);
    audioFilter_ = makeFilter(L"音声ファイル", audioMap_);
    imageFilter_ = makeFilter(L"画像ファイル", imageMap_);
}

// For a .wav that only sound readers serve, TypeVideo gives AsAnotherKind and TypeAudio gives
// AsAsked. An extension in no map gives Not, which getInputFile does not turn away: the open then
// fails and is remembered.
InputService::Served InputService::servedAs(const std::wstring& name, int type) const
{
    const std::wstring extension = System::FileName::getExtension(pathOfName(name));
    const ExtensionMap& asked = type == TypeVideo ? videoMap_ : audioMap_;
    if (asked.contains(extension))
        return Served::AsAsked;
    for (const ExtensionMap* map : {&videoMap_, &audioMap_, &imageMap_})
        if (map->contains(extension))
            return Served::AsAnotherKind;
    return Served::Not;
}

std::shared_ptr<InputFile> InputService::getInputFile(const std::wstring& path, int type)
{
    if (path.empty())
        return {};
    // Asking for a kind of media a file is not (a sound asked for as a
    // movie, as every caller that takes any media asks first) is a question,
    // not a failure: no reader of that kind serves its extension, and
    // nothing is opened, logged or told.
    const Served served = servedAs(path, type);
    if (served == Served::AsAnotherKind)
        return {};
    if (isKnownFailure(path, type))
        return {};
    std::shared_ptr<InputFile> file;
    std::string failure;
    // Held from the cache lookup until the pending entry is in place, so that two threads cannot
    // both find the path absent and open it twice.
    std::unique_lock lock(cacheMutex_);
    if (auto* entry = cache_.touch(path)) {
        file = entry->value;
    } else if (auto found = opening_.find(path); found != opening_.end()) {
        // The copy keeps the entry alive: the opening thread erases it from opening_ before the
        // waiters get to read it.
        const std::shared_ptr<PendingOpen> pending = found->second;
        // One condition variable serves all paths, so a waiter also wakes for other files and must
        // check its own entry.
        openFinished_.wait(lock, [&] { return pending->done; });
        file = pending->file;
    } else {
        auto pending = std::make_shared<PendingOpen>();
        opening_.emplace(path, pending);
        lock.unlock();
        try {
            file = openAnyKind(path, type);
        } catch (const std::exception& e) {
            // Logged when raised; remembered below, so that it is logged
            // once, and tried again once the file changes.
            failure = e.what();
        } catch (...) {
            // Whatever else is thrown goes on to the caller, but the waiters must be released
            // first or they would wait forever. Their entry has no file, so they return empty.
            lock.lock();
            pending->done = true;
            opening_.erase(path);
            openFinished_.notify_all();
            throw;
        }
        lock.lock();
        // A single-frame file without sound is handed out but not cached, so the next request
        // opens it again. Threads already waiting still receive it through the pending entry.
        if (file && (file->frameCount > 1 || file->hasAudio()))
            cache_.put(path, file, 1);
        pending->file = file;
        pending->done = true;
        opening_.erase(path);
        openFinished_.notify_all();
        // The calls below lock cacheMutex_ themselves, and a std::mutex must not be locked twice
        // by one thread.
        lock.unlock();
        if (!file) {
            rememberFailure(path, type, failure);
            // No reader of any kind takes the file: asked for the other
            // kind, it fails the same, and is logged once.
            if (served == Served::Not)
                rememberFailure(path, type == TypeVideo ? TypeAudio : TypeVideo, {});
        } else if (!file->partlyRead.empty())
            reportPartlyRead(path, *file);
    }
    if (lock.owns_lock())
        lock.unlock();
    if (!file)
        return {};
    // Checked for each request, because cache and pending entries are keyed by path alone: the
    // file may have been opened by a request for the other kind.
    if (type == TypeVideo && !file->hasVideo())
        return {};
    if (type == TypeAudio && !file->hasAudio())
        return {};
    if (type != TypeVideo && type != TypeAudio)
        return {};
    return file;
}

std::shared_ptr<InputFile> InputService::getMediaFile(const std::wstring& path)
{
    // For a movie extension whose file holds only sound, this request opens and caches the file
    // but returns empty; the one below then finds it in the cache.
    if (auto file = getInputFile(path, TypeVideo))
        return file;
    return getInputFile(path, TypeAudio);
}

std::shared_ptr<InputFile> InputService::openFile(const std::wstring& name, int type)
{
    // openAnyKind either returns a file or throws, so the result is used without a test for empty.
    std::shared_ptr<InputFile> file = openAnyKind(name, type);
    const std::string note = System::toUtf8(pathOfName(name));
    if (type == TypeVideo && !file->hasVideo())
        throw System::Exception::message(openPlace, "file is no video.", note.c_str());
    if (type != TypeVideo && !file->hasAudio())
        throw System::Exception::message(openPlace, "file is no audio.", note.c_str());
    return file;
}

std::shared_ptr<InputFile> InputService::openAnyKind(const std::wstring& name, int type)
{
    std::wstring path = name;
    uint32_t track = 0;
    if (!name.empty() && name[0] == L':') {
        // The track is one character counted from '0' (48): ":3a.avi" is track 3 of "a.avi". A
        // character below '0' wraps round to a huge unsigned number, and a lone ":" gives ~0u, so
        // the one check below refuses both.
        track = name.size() >= 2 ? static_cast<uint32_t>(name[1]) - 48u : ~0u;
        if (track > MaxTrack)
            throw System::Exception::message(openPlace, "invalid track index.", System::toUtf8(name).c_str());
        path = name.substr(2);
    }
    const std::string note = System::toUtf8(path);
    System::Log::info(openPlace, "open media file [%s]:%d", note.c_str(), static_cast<int>(track));

    // Readers (plug-ins among them) open the path themselves: a pipe or a
    // device would keep them, and the render worker asking, waiting at the
    // open for good.
    if (Platform::File::isSpecialFile(System::toUtf8(System::FileName::makeExpandedPath(path))))
        throw System::Exception::message(openPlace, "not a regular file.", note.c_str());

    const std::wstring extension = System::FileName::getExtension(path);
    const ExtensionMap& map = type == TypeVideo ? videoMap_ : audioMap_;
    const auto found = map.find(extension);
    if (found == map.end())
        throw System::Exception::message(openPlace, "not supported file.", note.c_str());

    std::shared_ptr<InputFile> file;
    // An empty result passes the file on to the next reader. An exception leaves the loop, and the
    // later readers are not asked.
    for (const auto& reader : found->second) {
        file = reader->open(path, track);
        if (file) {
            // A plain pointer without ownership: the reader has to outlive the file.
            file->reader = reader.get();
            break;
        }
    }
    if (!file)
        throw System::Exception::message(openPlace, "can not open file.", note.c_str());
    return file;
}

void InputService::closeAllFiles()
{
    {
        // Files that callers still hold stay open until they let go; only the cache's references
        // are dropped. The lock ends with this block because forgetFailedOpens takes it again.
        std::lock_guard lock(cacheMutex_);
        cache_.clear();
    }
    forgetFailedOpens();
}

void InputService::forgetFailedOpens()
{
    std::lock_guard lock(cacheMutex_);
    failedOpens_.clear();
    told_.clear();
}

// All tracks of a file share its stamp, since the prefix is removed first. A missing file keeps
// size -1, so it matches while it stays missing and differs as soon as it appears.
InputService::FailedOpen InputService::stampOf(const std::wstring& name)
{
    const Platform::File::Status status =
        Platform::File::status(System::toUtf8(System::FileName::makeExpandedPath(pathOfName(name))));
    FailedOpen stamp;
    if (!status.exists)
        return stamp;
    stamp.size = static_cast<int64_t>(status.size);
    stamp.writeTime = status.writeTime;
    return stamp;
}

bool InputService::isKnownFailure(const std::wstring& name, int type)
{
    FailedOpen known;
    std::pair<std::wstring, int> key;
    {
        std::lock_guard lock(cacheMutex_);
        const auto found = failedOpens_.find(std::make_pair(name, type));
        if (found == failedOpens_.end())
            return false;
        // Copied out, as the iterator may no longer be valid once the lock is released; the entry
        // is erased by key below for the same reason.
        key = found->first;
        known = found->second;
    }
    // Looked at without the lock: the file system may be slow.
    const FailedOpen now = stampOf(name);
    std::lock_guard lock(cacheMutex_);
    // A file that failed at 0 bytes and now has 1000 no longer matches: its entry goes and the
    // caller opens it again.
    if (now.size == known.size && now.writeTime == known.writeTime)
        return true;
    failedOpens_.erase(key);
    return false;
}

void InputService::rememberFailure(const std::wstring& name, int type, const std::string& error)
{
    const FailedOpen stamp = stampOf(name);
    {
        // Remembered per type: a reader may serve a name that is no file.
        std::lock_guard lock(cacheMutex_);
        failedOpens_[std::make_pair(name, type)] = stamp;
    }
    // Only a file that is not there or cannot be read is the user's to
    // know; a file of another kind than asked for (a sound asked for as a
    // movie first) is no fault.
    const std::wstring path = pathOfName(name);
    // A missing file is told as not found whatever the error text says.
    if (stamp.size < 0) {
        tellOnce(path, System::String::format(messageFormat(mediaNotFoundText).c_str(), path.c_str()));
        return;
    }
    // These must match the texts openAnyKind throws; rewording one there would silence the message
    // to the user. An unsupported extension is not among them, so it is remembered but not told.
    const std::string unreadable[] = {"can not open file.", "not a regular file."};
    const bool readFailed = std::any_of(std::begin(unreadable), std::end(unreadable), [&](const std::string& text) {
        return error.find(text) != std::string::npos;
    });
    if (readFailed)
        tellOnce(path, System::String::format(messageFormat(mediaUnreadableText).c_str(), path.c_str()));
}

// The key is path and text together, so one file can be told of two different problems, but each
// only once. The error is posted after the lock is released.
bool InputService::tellOnce(const std::wstring& path, const std::wstring& text)
{
    {
        std::lock_guard lock(cacheMutex_);
        if (!told_.emplace(path, text).second)
            return false;
    }
    Edit::postError(text);
    return true;
}

void InputService::reportPartlyRead(const std::wstring& name, const InputFile& file)
{
    const std::wstring path = pathOfName(name);
    tellOnce(path, System::String::format(messageFormat(mediaPartlyReadText).c_str(), file.partlyRead.c_str(),
                                          path.c_str()));
}

void InputService::setFileHandleMax(int count)
{
    fileHandleMax_ = count;
    std::lock_guard lock(cacheMutex_);
    cache_.setLimit(count);
    cache_.trim();
}

// Inverse of the parsing in openAnyKind: track 3 of "a.avi" becomes ":3a.avi", track 10 "::a.avi"
// (48 + 10 is ':'). Track 0 keeps the plain path and so shares its cache entry, while every other
// track is cached under its own name.
std::wstring InputService::MakeMultiTrackFileName(const std::wstring& path, uint32_t track)
{
    if (track == 0)
        return path;
    if (track > MaxTrack)
        throw System::Exception::message("Plugin::InputService::MakeMultiTrackFileName", "invalid track index");
    return std::wstring(L":") + static_cast<wchar_t>(48 + track) + path;
}

size_t InputService::cachedFileCount()
{
    std::lock_guard lock(cacheMutex_);
    return cache_.count();
}

// Looks for the name exactly as it was requested, track prefix included.
bool InputService::isCached(const std::wstring& path)
{
    std::lock_guard lock(cacheMutex_);
    return cache_.find(path) != nullptr;
}

} // namespace Plugin
