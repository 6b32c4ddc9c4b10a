// The default style keeps states apart at a glance: an unlit segment of the
// level meter is plainly darker than a lit one, and an icon drawn in the
// enabled button colour stands out from the background where a disabled
// one hardly does.
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The [Color] keys of the installed style file, each a list of colours.
std::map<std::string, std::vector<std::string>> defaultColours()
{
    std::map<std::string, std::vector<std::string>> colours;
    std::stringstream file(::Test::readFile(std::string(PLOMER2_SOURCE_DIR) + "/resources/conf/style.conf"));
    std::string line;
    bool inColours = false;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inColours = line == "[Color]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inColours || equals == std::string::npos)
            continue;
        std::stringstream list(line.substr(equals + 1));
        std::string colour;
        while (std::getline(list, colour, ','))
            colours[line.substr(0, equals)].push_back(colour);
    }
    return colours;
}

// Relative luminance of a colour written as six hexadecimal digits.
double luminance(const std::string& hex)
{
    const auto channel = [&](int at) {
        const double c = std::stoi(hex.substr(size_t(at), 2), nullptr, 16) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

double contrast(const std::string& a, const std::string& b)
{
    const double x = luminance(a), y = luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

TEST(StyleDefaults, UnlitAndDisabledColoursArePlainlyDim)
{
    auto colours = defaultColours();
    const std::string background = colours.at("Background").at(0);
    for (const char* meter : {"LevelMeterGreen", "LevelMeterYellow", "LevelMeterRed"}) {
        const auto& pair = colours.at(meter);
        ASSERT_EQ(pair.size(), 2u) << meter;
        // Unlit at most a third of lit, and close to the background.
        EXPECT_LT(luminance(pair[1]), luminance(pair[0]) / 3) << meter;
        EXPECT_LT(contrast(pair[1], background), 1.6) << meter;
        EXPECT_GT(contrast(pair[0], pair[1]), 3.0) << meter;
    }
    // Icons of the player bar are drawn in the button colours on the
    // background.
    const std::string enabled = colours.at("ButtonBody").at(0);
    const std::string disabled = colours.at("ButtonBodyDisable").at(0);
    EXPECT_GT(contrast(enabled, background), 1.8);
    EXPECT_LT(contrast(disabled, background), 1.15);
    EXPECT_GT(contrast(enabled, disabled), 1.6);
    // Text stays readable on a button, and the button's frame shows.
    EXPECT_GT(contrast(colours.at("Text").at(0), enabled), 4.5);
    EXPECT_GT(contrast(colours.at("Border").at(0), enabled), 1.3);
    EXPECT_GT(luminance(colours.at("ButtonBodyHover").at(0)), luminance(enabled));
}

} // namespace
