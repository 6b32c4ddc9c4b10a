// The script states answer as the stock programs of their run times do. Each
// corpus text under corpus/ runs in the stock program of the engine's run time
// (Debian's lua5.1 and luajit, installed by tools/install-deps.sh) and in the
// engine's script states, as a project's text runs in a project whose scripts
// were declined (a restricted state) and in one allowed (a pooled state with
// every library); corpus/driver.lua describes every case's results, and the
// descriptions must agree byte for byte. The stock programs run at test time,
// so the comparison is always against the run times installed.
#include "ScriptRunFixture.h"

#include "plugin/lua/LuaLiteral.h"
#include "support/CommandOutput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ScriptTest::ScriptRun;

const std::filesystem::path CorpusFolder = SCRIPT_CORPUS_FOLDER;
constexpr const char* DriverName = "driver.lua";

// The stock program of an engine's run time. Script states run LuaJIT's
// interpreter (its compiler is off, see LuaBase), and so does the stock
// program: a few answers of LuaJIT change once its compiler has made a
// trace of the code (pcall(math.floor) answers true then), which is no
// answer of the language's.
std::string stockProgram(const std::string& engine)
{
    return engine == "lua" ? "lua5.1" : "luajit -joff";
}

std::vector<std::filesystem::path> corpusTexts()
{
    std::vector<std::filesystem::path> texts;
    for (const auto& entry : std::filesystem::directory_iterator(CorpusFolder))
        if (entry.path().extension() == ".lua" && entry.path().filename() != DriverName)
            texts.push_back(entry.path());
    std::sort(texts.begin(), texts.end());
    return texts;
}

// The descriptions of the cases by case name, in order.
std::vector<std::pair<std::string, std::string>> caseLines(const std::string& output)
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const size_t colon = line.find(": ");
        lines.emplace_back(line.substr(0, colon), line);
    }
    return lines;
}

class ScriptCorpus : public ScriptRun {
protected:
    void TearDown() override { services.scripts.service().setProjectScriptsTrusted(true); }

    // The driver followed by a call of it on the text, whose description
    // goes to `outlet` (io.write in a stock program, mes in a script).
    static std::string program(const std::string& text, const std::string& outlet, bool restricted)
    {
        return ::Test::readFile(CorpusFolder / DriverName) + "\n" + outlet + "(runCases(" +
               Plugin::quoteLuaString(text) + ", " + (restricted ? "true" : "false") + "))\n";
    }

    std::string runStock(const std::string& text)
    {
        ::Test::TempDir folder;
        const auto path = folder / "corpus.lua";
        ::Test::writeFile(path, program(text, "io.write", false));
        std::string output;
        const std::string command = stockProgram(GetParam()) + " " + path.string() + " 2>&1";
        EXPECT_TRUE(::Test::runCommand(command, output)) << command << ": " << output;
        return output;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ScriptCorpus, ::testing::Values("lua", "luaJIT"));

TEST_P(ScriptCorpus, CasesAnswerAsTheStockProgramDoes)
{
    const auto texts = corpusTexts();
    ASSERT_FALSE(texts.empty()) << CorpusFolder;
    size_t compared = 0;
    for (const auto& path : texts) {
        const std::string text = ::Test::readFile(path);
        const auto stock = caseLines(runStock(text));
        ASSERT_FALSE(stock.empty()) << path;
        for (const bool allowed : {false, true}) {
            const std::string state = allowed ? "allowed" : "declined";
            const auto ours = caseLines(runProjectText(program(text, "mes", !allowed), allowed));
            std::map<std::string, std::string> byName(ours.begin(), ours.end());
            for (const auto& [name, line] : stock) {
                // Cases that need every library run only where there is every library.
                if (!allowed && name.size() > 7 && name.compare(name.size() - 7, 7, " [full]") == 0)
                    continue;
                ++compared;
                const auto found = byName.find(name);
                if (found == byName.end()) {
                    ADD_FAILURE() << path.filename() << " (" << state << "): no answer for " << name << "\n"
                                  << (ours.empty() ? std::string() : ours.front().second);
                    continue;
                }
                EXPECT_EQ(found->second, line) << path.filename() << " (" << state << ")";
            }
        }
    }
    RecordProperty("ComparedCases", static_cast<int>(compared));
}

} // namespace
