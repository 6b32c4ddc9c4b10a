/*
 * Reads the options in a movement script's "--" lines and computes the movement's value through
 * the installed script engine. makeScriptParams walks the body once, stores what it finds in the
 * movement's option fields and looks up the fallback engine if no line picked one, so the body
 * must be filled in beforehand. getValue later hands the whole movement to the function held by
 * the script run link, which has to be installed before a script can give a value.
 */
#include "effect/script/ScriptMovement.h"

#include "effect/script/ScriptRunLink.h"
#include "plugin/ScriptService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <cstring>
#include <string_view>

namespace Effect {

namespace {

// A script movement offers neither flag until its header does.
constexpr int32_t OptionNotOffered = -1;
// Keeps only the start and end values.
constexpr int32_t TwoPointsOnly = 2;

std::string_view trimSpaces(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Blank text gives 0. std::stoi ignores trailing text, so "12x" gives 12, but it throws when no
// number leads or the number overflows int, and that ends the header reading in makeScriptParams.
int readInteger(std::string_view text)
{
    text = trimSpaces(text);
    return text.empty() ? 0 : std::stoi(std::string(text));
}

} // namespace

// The first base moves the parameter away, so the second has to take its pointer from the stored
// text and not from scriptName.
ScriptMovement::ScriptMovement(std::wstring scriptName)
    : ScriptMovementName{std::move(scriptName)},
      MovementBase(ScriptMovementName::text.c_str(), -1, OptionNotOffered, OptionNotOffered, 0, true, true, false)
{
}

ScriptMovement::~ScriptMovement() = default;

void ScriptMovement::makeScriptParams(std::wstring* label, const char* engineName)
{
    bool engineChosen = false;
    try {
        size_t position = 0;
        while (position < body.size()) {
            size_t end = body.find_first_of("\r\n", position);
            size_t next = end == std::string::npos ? body.size() : end + 1;
            // "\r\n" counts as one line end: in "--a\r\n--b" the first line ends at 3 and the next
            // begins at 5.
            if (end == std::string::npos)
                end = body.size();
            else if (body[end] == '\r' && next < body.size() && body[next] == '\n')
                ++next;
            const std::string_view line(body.data() + position, end - position);
            const size_t lineStart = position;
            // Moving on before the checks below keeps a skipped line from being read again
            // forever.
            position = next;
            if (line.substr(0, 2) != "--")
                continue;
            const size_t colon = line.find(':');
            const std::string_view value = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
            auto starts = [&](const char* word) { return line.substr(0, std::strlen(word)) == word; };
            if (starts("--twopoint")) {
                ignoreMidOption = TwoPointsOnly;
            } else if (starts("--speed")) {
                const size_t comma = value.find(',');
                const int a = readInteger(value.substr(0, comma));
                const int b = comma == std::string_view::npos ? 0 : readInteger(value.substr(comma + 1));
                // Positive numbers become 1 and the rest 0. "--speed:1" has no comma, so it sets
                // accelerate to 1 and decelerate to 0; both leave the -1 of a flag not offered.
                accelerateOption = a > 0 ? 1 : 0;
                decelerateOption = b > 0 ? 1 : 0;
            } else if (starts("--param")) {
                const std::string_view number = trimSpaces(value.substr(0, value.find(',')));
                // Each line appends one default, so the order of the lines is the order of the
                // parameters. "--param: 2.5, 9" adds 2.5 and "--param:" adds 0.
                defaultParams.push_back(number.empty() ? 0.0 : System::String::toDouble(std::string(number)));
            } else if (starts("--timecontrol")) {
                usesTimeCurve = true;
                followsSectionFrames = false;
            } else if (starts("--script")) {
                engine = Plugin::ScriptService::instance()->findScriptPlugin(std::string(value).c_str());
                engineChosen = true;
            } else if (starts("--label")) {
                if (label)
                    *label = System::fromUtf8(std::string(value));
            } else if (starts("--information")) {
                information = System::fromUtf8(std::string(value));
            } else if (starts("--[[")) {
                // Searching from the line's own start also finds a "]]" on the same line. Reading
                // resumes on the line after the close, so options inside the block have no effect;
                // without a close it goes on with the next line.
                const size_t close = body.find("]]", lineStart);
                if (close != std::string::npos) {
                    size_t after = body.find_first_of("\r\n", close);
                    if (after == std::string::npos)
                        after = body.size();
                    else if (body[after] == '\r' && after + 1 < body.size() && body[after + 1] == '\n')
                        after += 2;
                    else
                        ++after;
                    position = after;
                }
            }
        }
    } catch (const std::exception& e) {
        System::Log::warn("Effect::ScriptMovement::makeScriptParams", "script params load faild [%s]\n%s",
                          System::toUtf8(scriptName()).c_str(), e.what());
    }
    // This stands outside the try, so a failure here reaches the caller, while a bad header line
    // does not.
    if (!engineChosen) {
        Plugin::ScriptService* scripts = Plugin::ScriptService::instance();
        if (!scripts)
            throw System::Exception::message("Effect::ScriptMovement::makeScriptParams", "not found script plugin.");
        engine = scripts->findScriptPlugin(engineName);
    }
}

double ScriptMovement::getValue(const EffectItemNumber& item, const Render::ObjectSectionTime& section,
                                const Render::RenderObjectContext& context) const
{
    try {
        const ScriptRunLink::RunMovement run = scriptRunLink().runMovement;
        // The throw lands in the catch below, so a link without a movement function also ends as a
        // warning and 0.
        if (!run)
            throw System::Exception::message("Effect::ScriptMovement::getValue", "script engine not installed.");
        return run(*this, item, section, context);
    } catch (const std::exception& e) {
        System::Log::warn("Effect::ScriptMovement::getValue", "script exception: %s", e.what());
        return 0.0;
    }
}

} // namespace Effect
