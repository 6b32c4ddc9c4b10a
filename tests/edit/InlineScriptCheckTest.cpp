// Whether a scene or legacy object file brings script text: the opening
// of an inline script as it stands, or, in a legacy file, inside the hex
// dump of UTF-16 units its texts are kept as.
#include "edit/InlineScriptCheck.h"
#include "system/IniFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InlineScriptCheck, FindsTheOpeningAsItStandsAndInLegacyHexTexts)
{
    const struct {
        const char* value;
        bool plain;
        bool legacy;
    } cases[] = {
        {"<?mes('a')?>", true, true},
        {"no script here", false, false},
        // "<?o" and "a<?" as UTF-16 units, low byte first, either case.
        {"3c003f006f00", false, true},
        {"61003C003F00", false, true},
        // The same digits across two units are no opening.
        {"003c003f0000", false, false},
        {"<", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        System::IniFile file;
        file.loadMemory(std::string("[0]\r\ntext=") + c.value + "\r\n");
        EXPECT_EQ(Edit::holdsInlineScript(file), c.plain);
        EXPECT_EQ(Edit::holdsLegacyInlineScript(file), c.legacy);
    }
}

} // namespace
