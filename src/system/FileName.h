#pragma once

#include <string>
#include <vector>

// Path variables and the small helpers that take file names apart.
//
// Every path the program stores for its own files begins with a variable:
// %AppInstall% (the program folder), %AppData% (the data folder) and the
// folders below it: %Plugin%, %Script%, %Default%, %Alias%, %Preset%,
// %Figure%, %Transition%, %Language%, %Backup%, %Log%. The data folder is
// "data" beside the program file when that is a folder, else "plomer2" in
// the user's data folder ($XDG_DATA_HOME, default ~/.local/share).
//
// Paths use "/"; the helpers also take "\" as a separator, and expansion
// turns every "\" of a stored path into "/" first, so that paths written by
// other systems keep working.
namespace System::FileName {

// Fills the variable table from the running program's folder and creates
// the data folder and its subfolders. Runs by itself on the first
// expansion; throws when the program's folder cannot be found (folders
// that cannot be made: see DataFolders.h). Calling it again rebuilds the
// table (no other thread may expand meanwhile).
void initializeVariableList();
// The same for a given program folder.
void initializeVariableList(const std::wstring& programFolder);

// Replaces every occurrence of the variable that starts the text by its
// folder; texts without a known leading variable keep their characters.
void expandVariable(std::wstring& path);
std::wstring makeExpandedPath(const std::wstring& path);

// The data folder and its subfolders are made once, at the first
// expansion. When the folder of an expanded path is one of them and has
// gone since (the user deleted it), it is made again, so that writing the
// file can succeed; a folder that cannot be made is left to the write to
// report. Other folders are never made.
void restoreDataFolder(const std::wstring& path);

// Turns every "\" into "/".
void normalizeSeparators(std::wstring& path);
// "/" and "\" both separate folders.
bool isSeparator(wchar_t c);

// Anything at the path / a regular file at the path (links followed).
bool exists(const std::wstring& path);
bool isFile(const std::wstring& path);
// Whether two paths name one file once their variables are expanded: the
// same file on the disk (through symbolic and hard links and relative
// names), or the same resolved path for files not there yet.
bool isSameFile(const std::wstring& a, const std::wstring& b);

// The last element: the text after the last separator of either kind, the
// whole text when there is none.
std::wstring getFileName(const std::wstring& path);

// The text before the last separator; empty when there is none ("/" for a
// file in the root folder).
std::wstring getDirectory(const std::wstring& path);
// The last element without its last extension; empty when the element's
// only point is its first character.
std::wstring getBaseName(const std::wstring& path);
// The text after the last point of the last element, A to Z lowered.
std::wstring getExtension(const std::wstring& path);

// folder + "name_YYYY-MM-DD_hh-mm-ss-mmm" (local time) + "." + extension,
// expanded. The folder ends with a separator.
std::wstring makeDateTimeName(const std::wstring& folder, const std::wstring& name, const std::wstring& extension);

// File-dialog filter lists: pairs of NUL-terminated texts (display name,
// then patterns separated by ";"), the list ended by one more NUL. Only
// patterns beginning with "*." count; extensions are compared lowered.
std::vector<std::wstring> getFilterExtensionList(const wchar_t* filterList);
// 1-based index of the first filter holding the file's extension; 0 when
// none does.
int findFilterIndex(const wchar_t* filterList, const std::wstring& fileName);
// The first extension of the 0-based filter `index`; empty when absent.
std::wstring getFilterExtension(const wchar_t* filterList, int index);
// Every extension of the 0-based filter `index` in its order, without the
// wildcard of "*.*"; empty when absent.
std::vector<std::wstring> getFilterExtensions(const wchar_t* filterList, int index);

} // namespace System::FileName
