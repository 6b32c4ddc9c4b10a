#pragma once

namespace System {
class IniFile;
}

namespace Edit {

// Whether a project or scene text may hold script text that runs with the
// program's libraries when allowed: the opening of an inline script ("<?")
// in any value (text values keep it as it stands).
bool holdsInlineScript(const System::IniFile& file);

// The same for a legacy object file, whose text values are hex dumps of
// UTF-16 units: the opening either as it stands or in such a dump.
bool holdsLegacyInlineScript(const System::IniFile& file);

} // namespace Edit
