#pragma once

// Where a project or scene file written by this build can be cut inside its
// last object, and the same file as an earlier build wrote it: without the
// layout key and the end line that tell a cut file from a whole one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ProjectTest {

struct LastObjectCuts {
    static constexpr const char* endLine = "[end]\r\n";
    static constexpr const char* layoutLine = "format=2\r\n";

    // Everything before the end line.
    size_t body = 0;
    // The last effect section of the last object, its first key
    // ("effect.name=") and the line after that key.
    size_t lastSection = 0;
    size_t keys = 0;
    size_t afterName = 0;
    // The body without the layout key, and `afterName` in it.
    std::string earlier;
    size_t earlierAfterName = 0;

    // A text to open and whether it opens as a whole file.
    struct Case {
        const char* name;
        std::string text;
        bool whole;
    };
    // The cuts every such file is tried with, the whole file, and the file
    // of an earlier build whole and cut: only the end line tells a cut.
    std::vector<Case> cases(const std::string& whole) const
    {
        return {
            {"after its effect.name", whole.substr(0, afterName), false},
            {"after a bare section line", whole.substr(0, keys), false},
            {"only its end line dropped", whole.substr(0, body), false},
            {"whole", whole, true},
            {"of an earlier build, whole", earlier, true},
            {"of an earlier build, cut after its effect.name", earlier.substr(0, earlierAfterName), true},
        };
    }
};

// `header` is the file's first section line ("[project]", "[scene]"), which
// the version and the layout key follow. Call inside
// ASSERT_NO_FATAL_FAILURE.
inline void findLastObjectCuts(const std::string& whole, const std::string& header, LastObjectCuts& cuts)
{
    const std::string endLine = LastObjectCuts::endLine;
    const std::string layoutLine = LastObjectCuts::layoutLine;
    ASSERT_GE(whole.size(), endLine.size());
    ASSERT_EQ(whole.substr(whole.size() - endLine.size()), endLine);
    ASSERT_NE(whole.find(header + "\r\nversion=2002401\r\n" + layoutLine), std::string::npos);
    cuts.body = whole.size() - endLine.size();
    cuts.lastSection = whole.rfind("\r\n[", cuts.body - 3) + 2;
    ASSERT_EQ(whole.compare(cuts.lastSection, 3, "[1."), 0) << whole.substr(cuts.lastSection, 8);
    cuts.keys = whole.find("\r\n", cuts.lastSection) + 2;
    ASSERT_EQ(whole.compare(cuts.keys, 12, "effect.name="), 0);
    cuts.afterName = whole.find("\r\n", cuts.keys) + 2;
    cuts.earlier = whole.substr(0, cuts.body);
    cuts.earlier.erase(cuts.earlier.find(layoutLine), layoutLine.size());
    cuts.earlierAfterName = cuts.afterName - layoutLine.size();
}

} // namespace ProjectTest
