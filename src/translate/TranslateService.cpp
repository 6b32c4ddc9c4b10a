/*
 * Translates interface texts through tables read from one language file, one table for each
 * section. loadLanguage() settles which language applies, fills the tables and sets the active
 * flag; the free functions check that flag, then the service's instance, and then look the text
 * up. The source text itself is the key, so a text without an entry is shown as it is. A change of
 * language goes through applyLanguage(), which reloads the tables and then calls the targets that
 * update the interface.
 */
#include "translate/TranslateService.h"

#include "platform/file/FileSystem.h"
#include "system/Exception.h"
#include "system/FileError.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace Translate {

namespace {

// Lives outside the service, so isActive() can answer while no instance exists.
std::atomic<bool> active{false};

// The order must match the values of TranslateMap: section i fills maps_[i], and translateText()
// picks the table by the enum's value.
constexpr const char* sectionNames[] = {"Effect", "Message", "Menu", "Dialog", "Name"};
const std::wstring languagePattern = L"%Language%/*.pll2";
const wchar_t* const extension = L"pll2";
const wchar_t* const defaultLanguage = L"Default";
const wchar_t* const productTitle = L"Plomer Gravon2";
const wchar_t* const registeredMessage = L"言語ファイルを設定しました";

// The two characters backslash and "n" stand for a line break.
void replaceLineBreaks(std::wstring& text)
{
    System::String::replaceAll(text, L"\\n", L"\n");
}

} // namespace

bool isActive()
{
    return active.load(std::memory_order_relaxed);
}

std::wstring translateTableText(TranslateMap map, const std::wstring& text)
{
    if (!isActive())
        return text;
    const auto* service = System::Singleton<TranslateService>::instance();
    if (!service)
        return text;
    const wchar_t* translated = service->translateText(map, text.c_str());
    return translated ? std::wstring(translated) : text;
}

// The result points either into the given text or into a table of the service. Keep it no longer
// than that text lives and the tables stay loaded, and do not pass a temporary whose result is
// used after the statement.
const wchar_t* translateString(const std::wstring& text)
{
    if (isActive()) {
        if (auto* service = System::Singleton<TranslateService>::instance())
            return service->translateText(TranslateMap::Menu, text.c_str());
    }
    return text.c_str();
}

std::wstring translateEffectText(const std::wstring& text)
{
    return translateTableText(TranslateMap::Effect, text);
}

TranslateService::TranslateService()
{
    section_.load(System::GlobalSetting::get());
    loadLanguage();
}

TranslateService::~TranslateService()
{
    active = false;
}

const wchar_t* TranslateService::translateText(TranslateMap map, const wchar_t* source) const
{
    if (!source)
        return nullptr;
    const TextMap& table = maps_[static_cast<size_t>(map)];
    auto found = table.find(source);
    // Without an entry the caller's own pointer comes back, so only a null source gives null.
    return found == table.end() ? source : found->second.c_str();
}

bool TranslateService::isJapaneseUserInterface()
{
    // The first variable that is set and not empty decides and the rest are not looked at:
    // LANGUAGE "en" wins over LANG "ja_JP.UTF-8".
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value)
            continue;
        const std::string text(value);
        // The character behind "ja" must end the language code, so "ja", "ja_JP" and "ja:en" match
        // but a longer code such as "jam" does not.
        return text.rfind("ja", 0) == 0 && (text.size() == 2 || text[2] == '_' || text[2] == '.' || text[2] == ':');
    }
    return false;
}

void TranslateService::loadLanguage()
{
    // "*" asks for an automatic choice. A Japanese interface leaves the name empty and so uses the
    // built-in texts; otherwise the first language file is taken. Entry 0 of the list is the fixed
    // default name, so a file exists only when the list has more than one entry.
    if (language_ == L"*") {
        language_.clear();
        if (!isJapaneseUserInterface()) {
            std::vector<std::wstring> list = getLanguageList();
            if (list.size() > 1)
                language_ = list[1];
        }
    }
    if (language_.empty()) {
        active = false;
        return;
    }
    try {
        readLanguageFile();
        // Set only after all tables are filled. If reading throws, the name is cleared and the
        // built-in texts are used instead.
        active = true;
    } catch (const std::exception&) {
        // The exception's own ERROR line is the report.
        language_.clear();
        active = false;
    }
}

void TranslateService::readLanguageFile()
{
    const std::wstring path = System::FileName::makeExpandedPath(L"%Language%/" + language_ + L"." + extension);
    System::IniFile file;
    file.loadFile(path);
    for (size_t i = 0; i < maps_.size(); ++i) {
        TextMap& table = maps_[i];
        // Emptied first, so that no text of the previous language remains where the new file has
        // no entry.
        table.clear();
        const System::IniFile::SectionRef section = file.getSection(sectionNames[i]);
        for (const auto& [key, value] : section.keys()) {
            std::wstring source = System::fromUtf8(key);
            replaceLineBreaks(source);
            // Keys are compared after their line breaks are restored, as the program looks texts
            // up with real ones. If two keys become the same text, the later one wins.
            std::wstring& stored = table[source];
            stored = System::fromUtf8(value.text);
            replaceLineBreaks(stored);
        }
    }
}

// The tables are loaded before the targets run, so the texts they fetch are already in the new
// language. Either target may be unset. Both are called even when loading fell back to the
// built-in texts, since the interface must change then too.
void TranslateService::applyLanguage()
{
    loadLanguage();
    if (targets_.rebuildInterface)
        targets_.rebuildInterface();
    if (targets_.refreshTexts)
        targets_.refreshTexts();
}

void TranslateService::registerLanguageFile(const std::wstring& path)
{
    const char* place = "Translate::TranslateService::registerLanguageFile";
    const std::wstring source = System::FileName::makeExpandedPath(path);
    const std::wstring name = System::FileName::getFileName(source);
    const std::wstring target = System::FileName::makeExpandedPath(L"%Language%/" + name);

    // Copied beside the target first and renamed over it, so that a failed
    // copy never leaves half a language file in place of a whole one.
    const std::string to = System::toUtf8(target);
    const std::string partial = to + ".copying";
    int error = 0;
    // The rename runs only when the copy succeeded, and error holds the code of the step that
    // failed.
    if (!Platform::File::copyFile(System::toUtf8(source), partial, error) ||
        !Platform::File::rename(partial, to, error)) {
        // Removing the partial file reports into its own variable, so that the error thrown below
        // is still the one of the copy or rename.
        int ignored = 0;
        Platform::File::remove(partial, ignored);
        throw System::FileError::failure(System::FileAction::Copy, "CopyFile", place, error);
    }

    const size_t dot = name.rfind(L'.');
    // Only the last extension is dropped, as loadLanguage() needs the bare name: "English.pll2"
    // becomes "English", and "a.b.pll2" becomes "a.b".
    language_ = dot == std::wstring::npos ? name : name.substr(0, dot);
    applyLanguage();

    // The message appears in the language just installed. The flag is checked here because
    // translateText() does not check it and the tables may still hold an earlier language after a
    // failed load.
    const wchar_t* text = isActive() ? translateText(TranslateMap::Message, registeredMessage) : registeredMessage;
    if (targets_.showInformation)
        targets_.showInformation(text, productTitle);
    else
        System::Log::info(place, L"%ls", text);
}

std::vector<std::wstring> TranslateService::getLanguageList() const
{
    std::vector<std::wstring> list{defaultLanguage};
    // Sorted by name, so that the automatic choice does not depend on the
    // order in which the file system happens to list the folder.
    const std::vector<System::File::FileEntry> files = System::File::findFilesByPattern(languagePattern);
    // The sorted list consists of pointers to the entries, so files must stay alive until the loop
    // ends.
    for (const System::File::FileEntry* entry : System::File::sortFileList(files))
        list.push_back(System::FileName::getBaseName(entry->path));
    return list;
}

} // namespace Translate
