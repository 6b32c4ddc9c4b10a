// What the user is told of a plug-in or script module that cannot be used:
// each message, as posted to the error box, leads with a Japanese line
// naming the file; only the technical reason after it may be English.
#include "plugin/FilterPluginService.h"
#include "plugin/InputService.h"
#include "plugin/ModuleService.h"
#include "plugin/ScriptModuleService.h"
#include "support/EnglishWords.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "system/Strings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <sys/stat.h>

namespace {

constexpr const char* postedPrefix = "WARN|Edit::postError|";

TEST(PluginMessages, APluginThatCannotBeUsedIsNamedInJapanese)
{
    ::Test::TempDir dir;
    // Neither is a shared object; the pipe is no file a loader may wait at.
    ::Test::writeFile(dir / "broken.pli2", "not a plug-in");
    ::Test::writeFile(dir / "broken.plf2", "not a plug-in");
    ::Test::writeFile(dir / "broken.mod2", "not a plug-in");
    ASSERT_EQ(::mkfifo((dir / "pipe.plf2").c_str(), 0600), 0);
    const auto wide = [&](const char* name) { return System::fromUtf8((dir / name).string()); };

    Plugin::ModuleService modules;
    Plugin::InputService inputs;
    Plugin::FilterPluginService filters;
    Plugin::ScriptModuleService scriptModules;
    struct Case {
        const char* file;
        std::function<void()> use;
    };
    const Case cases[] = {
        {"pipe.plf2", [&] { modules.loadPluginFile(wide("pipe.plf2"), nullptr, [] {}); }},
        {"broken.pli2", [&] { inputs.registerPlugin(wide("broken.pli2")); }},
        {"broken.plf2", [&] { filters.registerPlugin(wide("broken.plf2")); }},
        {"broken.mod2", [&] { scriptModules.registerPlugin(wide("broken.mod2")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ::Test::LogLines log;
        c.use();
        std::string posted;
        for (const std::string& line : log.lines)
            if (line.rfind(postedPrefix, 0) == 0)
                posted = line.substr(std::string(postedPrefix).size());
        ASSERT_FALSE(posted.empty()) << log.text();
        // The line the user reads first, without the path it names.
        QString headline = QString::fromStdString(posted.substr(0, posted.find("\n\n")));
        headline.remove(QString::fromStdString((dir / c.file).string()));
        EXPECT_FALSE(headline.trimmed().isEmpty()) << posted;
        EXPECT_TRUE(::Test::englishWords(headline).isEmpty()) << posted;
    }
}

} // namespace
