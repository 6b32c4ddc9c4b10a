#pragma once

#include "system/Config.h"
#include "system/GlobalSetting.h"

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Translate {

// The five tables of a language file, by the kind of text they translate.
enum class TranslateMap : int {
    Effect = 0,  // effect, item and movement names and labels
    Message = 1, // message boxes, confirmations, errors, tooltips, footer texts
    Menu = 2,    // menu items
    Dialog = 3,  // dialog titles and items, file-dialog titles and filters
    Name = 4,    // default names
};

// True while a language file is applied. Every caller of translateText
// tests it first; while it is false the program shows its own texts.
bool isActive();

// A text of the table: its translation while a language is active and the
// table has one, else the text itself. Formats are translated before their
// arguments are put in.
std::wstring translateTableText(TranslateMap map, const std::wstring& text);

// A menu text: its translation from the Menu table while a language is
// active and the table has one, else the text's own characters.
const wchar_t* translateString(const std::wstring& text);

// An effect-framework text (effect and movement names, item names, option
// labels): its translation from the Effect table while a language is active
// and the table has one, else the text itself.
std::wstring translateEffectText(const std::wstring& text);

// What applying a language reaches in the windows and menus, which the
// engine does not link: registered by the window service when it is
// created and cleared when it goes. With nothing registered, only the
// tables change and the message goes to the log.
struct LanguageTargets {
    // Rebuilds every interface text: the menu bar titles and shortcut
    // names, the cached popup menus, the five main menus, then redraws the
    // menu bar and lays the windows out again.
    std::function<void()> rebuildInterface;
    // Refreshes every panel with the new texts in one edit transaction;
    // registered by the edit service while it runs.
    std::function<void()> refreshTexts;
    // An information message box over the application's windows.
    std::function<void(const std::wstring& text, const std::wstring& caption)> showInformation;
};

// The translation of the interface: the program's texts are written in
// Japanese, and each place that shows one passes it through a table of the
// chosen language file ("%Language%/<name>.pll2"). One counted singleton,
// created after the settings file; it keeps the choice in the section
// "Translate" of the global settings file.
class TranslateService {
public:
    TranslateService();
    ~TranslateService();
    TranslateService(const TranslateService&) = delete;
    TranslateService& operator=(const TranslateService&) = delete;

    // The translation stored in the table, or `source` itself when there is
    // none (null for null). Valid until the next language load.
    const wchar_t* translateText(TranslateMap map, const wchar_t* source) const;

    // Loads the language chosen in "Language": "*" picks one once (the
    // first language file unless the interface language is Japanese); an
    // empty choice turns translation off. A missing file gives empty
    // tables; a file that fails to load turns translation off and forgets
    // the choice.
    void loadLanguage();
    // Loads the language and rebuilds every text of the interface, then
    // refreshes every panel through one edit transaction.
    void applyLanguage();
    // Copies a dropped language file into %Language% (replacing a file of
    // the same name), chooses it, applies it and says so.
    void registerLanguageFile(const std::wstring& path);
    // "Default", then the language files' base names, sorted by file name.
    std::vector<std::wstring> getLanguageList() const;

    // The chosen language: empty for the program's own texts.
    const std::wstring& getLanguage() const { return language_; }
    void setLanguage(const std::wstring& language) { language_ = language; }

    LanguageTargets& targets() { return targets_; }

    // Whether the interface language of the user's session is Japanese
    // (LANGUAGE, LC_ALL, LC_MESSAGES, LANG, in the order the C library
    // consults them).
    static bool isJapaneseUserInterface();

private:
    using TextMap = std::unordered_map<std::wstring, std::wstring>;

    void readLanguageFile();

    std::array<TextMap, 5> maps_;
    System::Config::Section section_{"Translate"};
    std::wstring language_;
    System::Config::String languageParameter_{section_, "Language", &language_, L"*"};
    System::Config::SectionBinding binding_{section_, System::GlobalSetting::get()};
    LanguageTargets targets_;
};

} // namespace Translate
