// The script header: parameter, label, engine and shader lines of a script
// body, each a comment line beginning with "--".
#include "effect/script/ScriptEffect.h"

#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemData.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemText.h"
#include "media/ComputeShader.h"
#include "media/PixelShader.h"
#include "plugin/ScriptService.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/FileFilters.h"
#include "system/Strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace Effect {

namespace {

// The label "色" of a colour line without a label of its own.
constexpr const wchar_t* DefaultColorLabel = L"\u8272";
// The label "ファイル" of a file line without a label.
constexpr const wchar_t* DefaultFileLabel = L"\u30d5\u30a1\u30a4\u30eb";
// A track without a step of its own moves in tenths (the float 0.1 widened).
constexpr double DefaultTrackStep = static_cast<double>(0.1f);
// The largest step a track may have.
constexpr double MaxTrackStep = 2.0;

// The kinds of header line that `makeScriptParams` tells apart; the table below maps the opening
// word of a line to one of them.
enum class Directive {
    Track,
    Check,
    Color,
    File,
    Font,
    Figure,
    Value,
    Text,
    Select,
    Dialog,
    Param,
    Data,
    Group,
    Filter,
    Script,
    Label,
    Information,
};

// In the order a line is matched against them: the first prefix wins.
constexpr struct {
    // Compared as a prefix, so "--track0" and "--track@size" both match "--track". A new word that
    // begins with an existing one has to stand before it.
    const char* word;
    Directive directive;
} Directives[] = {
    {"--track", Directive::Track},   {"--check", Directive::Check},   {"--color", Directive::Color},
    {"--file", Directive::File},     {"--font", Directive::Font},     {"--figure", Directive::Figure},
    {"--value", Directive::Value},   {"--text", Directive::Text},     {"--select", Directive::Select},
    {"--dialog", Directive::Dialog}, {"--param", Directive::Param},   {"--data", Directive::Data},
    {"--group", Directive::Group},   {"--filter", Directive::Filter}, {"--script", Directive::Script},
    {"--label", Directive::Label},   {"--information", Directive::Information},
};

// Strips spaces only; tabs stay. The result still views the caller's characters, so the text
// behind it must outlive it.
std::string_view trimRight(std::string_view text)
{
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Moves the start of the view without copying, which `createShaderList` relies on when it works
// out an offset from the data pointers.
std::string_view trimLeft(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// The walk over one directive line after its word.
class LineReader {
public:
    // Expects the text right after the directive word, so that an "@" standing directly behind the
    // word is the first character.
    explicit LineReader(std::string_view rest) : rest_(rest) {}

    // "@name" gives the name; otherwise the directive word without "--"
    // and what follows it (`line` from its third character). Continues
    // after the ":".
    std::string key(std::string_view line)
    {
        // For "--track0:Size,0,100" the name is "track0", taken from the whole line because the
        // "0" alone would lose the word. For "--track@size:Size,0,100" it is "size". In both cases
        // the fields then begin at "Size".
        std::string_view source;
        if (!rest_.empty() && rest_.front() == '@')
            source = trimLeft(rest_.substr(1));
        else
            source = line.substr(2);
        const size_t colon = source.find(':');
        std::string name(trimRight(source.substr(0, colon)));
        rest_ = colon == std::string_view::npos ? std::string_view() : source.substr(colon + 1);
        // Without a ":" there are no fields, so each later `field` call gives an empty string and
        // the callers fall back to their defaults.
        atEnd_ = colon == std::string_view::npos;
        return name;
    }
    // Has to be asked before `key`, which moves `rest_` past the "@".
    bool isAtForm() const { return !rest_.empty() && rest_.front() == '@'; }

    // The next field, ended by one of `ends` or the line end; empty once
    // the line end was reached.
    std::string field(const char* ends = ",")
    {
        if (atEnd_)
            return std::string();
        std::string_view text = trimLeft(rest_);
        // The separator itself is consumed. From "Size , 0" the first call gives "Size" and the
        // second "0"; calls after that give empty strings.
        const size_t end = text.find_first_of(ends);
        std::string value(trimRight(text.substr(0, end)));
        if (end == std::string_view::npos) {
            atEnd_ = true;
            rest_ = std::string_view();
        } else {
            rest_ = text.substr(end + 1);
        }
        return value;
    }
    // Everything after the key.
    std::string_view rest() const { return rest_; }
    bool atEnd() const { return atEnd_ || rest_.empty(); }
    void advance(size_t count) { rest_.remove_prefix(std::min(count, rest_.size())); }

private:
    // A view into the script body, so the body must not change while a line is being read.
    std::string_view rest_;
    bool atEnd_ = false;
};

// The longest number at the start (spaces skipped); none throws. Empty
// text gives `empty`.
double readNumber(const std::string& text, double empty = 0.0)
{
    // A field left out and a field left blank look the same here, and both take the default of the
    // caller.
    if (text.empty())
        return empty;
    return System::String::toDouble(text);
}

int readInteger(const std::string& text, int base = 10)
{
    // Empty text counts as 0, but text without a leading number, or a number too large for an int,
    // makes `std::stoi` throw; in `makeScriptParams` that ends the reading of the header. With
    // base 16 a leading "0x" is accepted.
    if (text.empty())
        return 0;
    return std::stoi(text, nullptr, base);
}

std::wstring wide(std::string_view text) { return System::fromUtf8(std::string(text)); }

// Removes one pair of double quotes and only when both are there; a lone quote is left in the
// value.
std::string unquote(const std::string& value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// The end of the line that begins at `position` and where the next begins.
void lineBounds(const std::string& body, size_t position, size_t& end, size_t& next)
{
    // The length 3 is given explicitly because a view made from the bare literal would stop before
    // the NUL and not search for it.
    end = body.find_first_of(std::string_view("\r\n\0", 3), position);
    if (end == std::string::npos) {
        end = next = body.size();
        return;
    }
    // A NUL ends the script: setting `next` to the body's end stops the walk, whatever follows the
    // NUL.
    if (body[end] == '\0') {
        next = body.size();
        return;
    }
    next = end + 1;
    // A CR LF pair is one line break. In "a\r\nb" the line ends at 1 and the next begins at 3;
    // without this step an empty line would appear between them.
    if (body[end] == '\r' && next < body.size() && body[next] == '\n')
        ++next;
}

// The start of the line after the one that holds the first "]]" at or
// after `position`, or npos when there is none.
size_t afterBlockComment(const std::string& body, size_t position)
{
    // The search covers the starting line as well, so a comment closed on its own line skips just
    // that line. Text behind the "]]" on the closing line is skipped too.
    const size_t close = body.find("]]", position);
    if (close == std::string::npos)
        return std::string::npos;
    size_t end = 0;
    size_t next = 0;
    lineBounds(body, close, end, next);
    return next;
}

// A text shorter than the prefix gives false, since `substr` cuts the count to what is there.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Walks a script body line by line up to its end or its first NUL; a
// reader that takes a block of lines at once moves `position` past it.
struct BodyLines {
    // Held by reference, and the lines handed out are views into it, so the body must stay alive
    // and unchanged during the walk.
    const std::string& body;
    size_t position = 0;

    // The next line (without its line break) and where it begins; false
    // when no line is left.
    bool next(std::string_view& line, size_t& lineStart)
    {
        if (position >= body.size() || body[position] == '\0')
            return false;
        size_t end = 0;
        size_t following = 0;
        lineBounds(body, position, end, following);
        line = std::string_view(body.data() + position, end - position);
        lineStart = position;
        // Set before the line is handed out, so a caller that then assigns `position` itself
        // decides where the walk goes on.
        position = following;
        return true;
    }
};

} // namespace

// The way the value is written picks the kind of item: "abc" in double quotes becomes a plain
// string item without the quotes, {1,2} a number list holding 1,2 without the braces, and anything
// else, such as 10 or an empty value, a script string kept as written. The result is not added to
// the definitions here; the callers do that.
ScriptEffect::Definition ScriptEffect::makeValueItem(const std::string& key, const std::wstring& label,
                                                     const std::string& value)
{
    EffectItem* item = nullptr;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        item = new EffectItemString(items, label, wide(std::string_view(value).substr(1, value.size() - 2)));
    else if (value.size() >= 2 && value.front() == '{' && value.back() == '}')
        item = new EffectItemString(items, label, wide(std::string_view(value).substr(1, value.size() - 2)),
                                    EffectItem::KindScriptNumberList);
    else
        item = new EffectItemString(items, label, wide(value), EffectItem::KindScriptString);
    return insertItem(key, item);
}

// Walks the body once and turns each directive line into an item plus a definition, in the order
// of the lines. The first exception ends the walk and is logged; the definitions made until then
// stay. The engine is settled after the walk, outside the try block, so a missing script service
// is reported to the caller as an exception and not merely logged.
void ScriptEffect::makeScriptParams(std::wstring* label, const char* engineName)
{
    CommonResource& resource = *resource_;
    const std::string& body = resource.body;
    bool engineChosen = false;
    // Shared by most cases below: it registers the item under its key and records the resulting
    // definition in the shared resource.
    auto add = [&](const std::string& key, EffectItem* item) {
        resource.definitions.push_back(insertItem(key, item));
    };
    try {
        BodyLines lines{body};
        std::string_view line;
        size_t lineStart = 0;
        while (lines.next(line, lineStart)) {
            if (!startsWith(line, "--"))
                continue;
            const auto* match = std::find_if(std::begin(Directives), std::end(Directives),
                                             [&](const auto& d) { return startsWith(line, d.word); });
            if (match == std::end(Directives)) {
                // Jumping over the block keeps lines inside it that look like directives from
                // being read; shader blocks open with the same "--[[" and are passed over as well.
                // If no "]]" follows, the walk simply goes on with the next line.
                if (startsWith(line, "--[[")) {
                    const size_t after = afterBlockComment(body, lineStart);
                    if (after != std::string::npos)
                        lines.position = after;
                }
                continue;
            }
            LineReader reader(line.substr(std::strlen(match->word)));
            // Read before `key` consumes the mark; the track and check cases need it afterwards to
            // choose their key.
            const bool atForm = reader.isAtForm();
            switch (match->directive) {
            case Directive::Track: {
                const std::string name = reader.key(line);
                const std::string key = atForm ? "@local " + name : name;
                // Every field is read in a statement of its own because each call moves the reader
                // on. "--track0:Size,0,100,50" gives the label Size, minimum 0, maximum 100, value
                // 50 and, with no fifth field, the default step.
                const std::wstring itemLabel = wide(reader.field());
                const double minimum = readNumber(reader.field());
                const double maximum = readNumber(reader.field());
                const double value = readNumber(reader.field());
                const double step = readNumber(reader.field(), DefaultTrackStep);
                // A step of zero, a negative or huge one, or a range upside
                // down would make a number the item cannot hold.
                if (!std::isfinite(minimum) || !std::isfinite(maximum) || !std::isfinite(value) ||
                    !std::isfinite(step) || step <= 0.0 || step > MaxTrackStep || minimum > maximum)
                    throw std::invalid_argument("invalid track range or step");
                add(key, new EffectItemNumber(items, itemLabel, value, minimum, maximum, step));
                break;
            }
            case Directive::Check: {
                const std::string name = reader.key(line);
                const std::wstring itemLabel = wide(reader.field());
                const std::string value = reader.field();
                EffectItemCheck* item = nullptr;
                // Without "@" the default is a number, and anything but 0 means on. With "@" the
                // spelling of the default chooses the class: true or false gives EffectItemCheck,
                // while a number or an empty field gives EffectItemCheckInteger.
                if (!atForm)
                    item = new EffectItemCheck(items, itemLabel, readInteger(value) != 0);
                else if (value == "true" || value == "false")
                    item = new EffectItemCheck(items, itemLabel, value == "true");
                else
                    item = new EffectItemCheckInteger(items, itemLabel, readInteger(value) != 0);
                item->shown = 1;
                add(atForm ? "@local " + name : name, item);
                break;
            }
            case Directive::Color: {
                const std::string name = reader.key(line);
                std::string itemLabel = reader.field();
                std::string value = reader.field();
                // With a single field that field is the colour, not the label:
                // "--color@tint:ff0000" has the value ff0000 and the default label, while
                // "--color@tint:Edge,ff0000" has both.
                if (value.empty()) {
                    value = itemLabel;
                    itemLabel.clear();
                }
                const std::wstring labelText = itemLabel.empty() ? std::wstring(DefaultColorLabel) : wide(itemLabel);
                EffectItemColor* item = nullptr;
                // Neither an empty value nor "nil" may reach the hex conversion: the first would
                // turn into black and the second would throw. They make an item that starts
                // without a colour.
                if (value.empty() || value == "nil") {
                    item = new EffectItemColor(items, labelText, 0, EffectItem::KindColorUnset);
                    item->setUnset();
                } else {
                    // The mask keeps the low 24 bits, so 1ff8000 becomes ff8000.
                    item = new EffectItemColor(items, labelText,
                                               static_cast<uint32_t>(readInteger(value, 16)) & 0xffffff);
                }
                add("@local " + name, item);
                break;
            }
            case Directive::File: {
                const std::string name = reader.key(line);
                const std::string itemLabel = reader.field();
                // No default path is read from the line; the item starts empty and its filter
                // admits all files.
                add("@local " + name, new EffectItemFile(items, itemLabel.empty() ? DefaultFileLabel : wide(itemLabel),
                                                         std::wstring(), System::FileFilter::All));
                break;
            }
            case Directive::Font: {
                const std::string name = reader.key(line);
                const std::wstring itemLabel = wide(reader.field());
                const std::wstring font = wide(reader.field());
                EffectItemFontSelect* item = nullptr;
                // Only `std::out_of_range` is handled here. Any other exception goes to the outer
                // handler and ends the reading of the header.
                try {
                    item = new EffectItemFontSelect(items, itemLabel, font.empty() ? nullptr : font.c_str());
                } catch (const std::out_of_range&) {
                    // A font this system lacks: the default family instead.
                    items.pop_back();
                    // The item is built again without a font name. The entry of the failed attempt
                    // has to be gone from `items` by now, or the list would keep an entry for an
                    // item that was not completed.
                    item = new EffectItemFontSelect(items, itemLabel);
                }
                add("@local " + name, item);
                break;
            }
            case Directive::Figure: {
                const std::string name = reader.key(line);
                const std::wstring itemLabel = wide(reader.field());
                add("@local " + name,
                    new EffectItemString(items, itemLabel, wide(reader.field()), EffectItem::KindScriptFigure));
                break;
            }
            case Directive::Value: {
                const std::string name = reader.key(line);
                const std::wstring itemLabel = wide(reader.field());
                // The value ends at ";" and not at ",", so a list such as {1,2,3} arrives in one
                // piece.
                resource.definitions.push_back(makeValueItem("@local " + name, itemLabel, reader.field(";")));
                break;
            }
            case Directive::Text: {
                const std::string name = reader.key(line);
                const std::wstring itemLabel = wide(reader.field());
                // Commas belong to the text here as well; a ";" or the end of the line closes it.
                std::wstring text = wide(reader.field(";"));
                // A header line cannot contain a line break, so a backslash followed by "n" stands
                // for one.
                System::String::replaceAll(text, L"\\n", L"\n");
                add("@local " + name, new EffectItemText(items, itemLabel, text));
                break;
            }
            case Directive::Select: {
                const std::string name = reader.key(line);
                const std::string first = reader.field();
                std::wstring itemLabel = wide(first);
                int32_t defaultValue = 0;
                // In "--select@mode:Mode=2,Low=1,High=2" the first field splits into the label
                // Mode and the default 2. A first field without exactly one "=" is used whole as
                // the label, with 0 as the default.
                const std::vector<std::string> head = System::String::split(first, '=');
                if (head.size() == 2) {
                    itemLabel = wide(head[0]);
                    defaultValue = readInteger(head[1]);
                }
                auto list = std::make_shared<EffectItemSelect::SharedList>();
                while (true) {
                    const std::string option = reader.field();
                    // The first field that is not of the form text=number ends the list. At the
                    // end of the line `field` gives an empty string, which is what stops the loop.
                    const std::vector<std::string> parts = System::String::split(option, '=');
                    if (option.empty() || parts.size() != 2)
                        break;
                    list->addText(readInteger(parts[1]), wide(parts[0]));
                }
                // A default that no option carries is replaced: with the options 1 and 2, a
                // default of 0 becomes 1.
                const int32_t value = list->hasValue(defaultValue) ? defaultValue : list->smallestValue();
                add("@local " + name, new EffectItemSelect(items, itemLabel, value,
                                                           std::shared_ptr<const EffectItemSelect::SharedList>(list)));
                break;
            }
            case Directive::Dialog: {
                // Called for its effect on the reader, which then stands behind the ":"; the name
                // is not used.
                reader.key(line);
                std::string_view rest = reader.rest();
                // Each round takes one "label,name=value;" entry. From "Size,local
                // size=10;On/chk,flag=1" the first round makes a value item with key "size" and
                // label Size, the second a check item with key "@flag" and label On.
                while (!rest.empty()) {
                    rest = trimLeft(rest);
                    const size_t comma = rest.find(',');
                    const std::string entryLabel(trimRight(rest.substr(0, comma)));
                    // An entry without a label or without a comma ends the line; the entries
                    // before it are kept.
                    if (entryLabel.empty() || comma == std::string_view::npos)
                        break;
                    rest.remove_prefix(comma + 1);
                    const size_t equals = rest.find('=');
                    std::string name(rest.substr(0, equals));
                    if (name.empty())
                        break;
                    // Drops the keyword so that the key is the bare variable name: "local size"
                    // becomes "size".
                    if (startsWith(name, "local "))
                        name.erase(0, 6);
                    std::string value;
                    // Without "=" the name takes up all the remaining text, the value is empty and
                    // this is the last entry.
                    if (equals == std::string_view::npos) {
                        rest = std::string_view();
                    } else {
                        rest = trimLeft(rest.substr(equals + 1));
                        const size_t semicolon = rest.find(';');
                        value = std::string(trimRight(rest.substr(0, semicolon)));
                        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
                    }
                    const std::string suffix = entryLabel.size() >= 4 ? entryLabel.substr(entryLabel.size() - 4) : "";
                    // For a label under four characters the subtraction wraps around to a huge
                    // count and the view keeps the whole label. That does no harm, because the
                    // suffix is then empty and the branches that use this label are not taken.
                    const std::wstring shortLabel = wide(std::string_view(entryLabel).substr(0, entryLabel.size() - 4));
                    if (suffix == "/chk") {
                        auto* item = new EffectItemCheckInteger(items, shortLabel, readInteger(value) != 0);
                        item->shown = 1;
                        add("@" + name, item);
                    } else if (suffix == "/col") {
                        // The colour may be written with or without quotes; they are removed first
                        // because the number conversion would throw on them.
                        add("@" + name, new EffectItemColor(
                                            items, shortLabel,
                                            static_cast<uint32_t>(readInteger(unquote(value), 16)) & 0xffffff));
                    } else if (suffix == "/fig") {
                        add("@" + name, new EffectItemString(items, shortLabel, wide(unquote(value)),
                                                             EffectItem::KindScriptFigure));
                    } else {
                        // No known suffix: the label is used whole, and the key carries no "@",
                        // unlike the three cases above.
                        resource.definitions.push_back(makeValueItem(name, wide(entryLabel), value));
                    }
                }
                break;
            }
            case Directive::Param: {
                // Reads the line directly and not through the reader; whatever stands between the
                // word and the ":" is ignored.
                std::string_view rest = line.substr(std::strlen(match->word));
                const size_t colon = rest.find(':');
                rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
                // Takes name=value pairs divided by ";", so "--param:speed=5;title="Hi"" makes two
                // value items. There is no separate label, so the name serves as both. A ";" ends
                // a value even inside quotes, and an empty name ends the line.
                while (!rest.empty()) {
                    const size_t equals = rest.find('=');
                    const std::string name(rest.substr(0, equals));
                    if (name.empty())
                        break;
                    std::string value;
                    if (equals == std::string_view::npos) {
                        rest = std::string_view();
                    } else {
                        rest = trimLeft(rest.substr(equals + 1));
                        const size_t semicolon = rest.find(';');
                        value = std::string(trimRight(rest.substr(0, semicolon)));
                        rest = semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
                    }
                    resource.definitions.push_back(makeValueItem(name, wide(name), value));
                }
                break;
            }
            case Directive::Data: {
                // "--data@work:64" gives the key "data.work" and a block of size 64; the key
                // doubles as the label.
                const std::string key = "data." + reader.key(line);
                const int size = readInteger(reader.field());
                // A size of zero, a negative one or a missing one makes no item and no definition,
                // and the walk goes on.
                if (size >= 1)
                    add(key, new EffectItemData(items, wide(key), static_cast<size_t>(size)));
                break;
            }
            case Directive::Group: {
                reader.key(line);
                const std::string groupLabel = reader.field();
                const std::string state = reader.field();
                auto* item = new EffectItemGroupLabel(items, wide(groupLabel));
                item->notPersisted = 1;
                item->hidden = state == "false" ? 1 : 0;
                // The number of definitions so far is part of the key, which keeps groups with
                // equal or empty labels apart. A group Move that comes after three definitions
                // gets "group.3Move", and adding it raises the count for the next one.
                add("group." + std::to_string(resource.definitions.size()) + groupLabel, item);
                break;
            }
            case Directive::Filter:
                // The line has an effect only for effects in the filter role; in other roles it is
                // accepted and ignored.
                if (role == RoleFilter)
                    filterObject = 1;
                break;
            case Directive::Script:
            case Directive::Label:
            case Directive::Information: {
                // Everything after the first ":" is the value, commas and further colons included,
                // so free text needs no quoting.
                const size_t colon = line.find(':');
                const std::string value(colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1));
                if (match->directive == Directive::Script) {
                    // Set before the lookup, so the default engine below does not replace the
                    // choice of the script, even if the lookup throws. With several such lines the
                    // last one decides.
                    engineChosen = true;
                    resource.engine = Plugin::ScriptService::instance()->findScriptPlugin(
                        std::string(trimRight(trimLeft(value))).c_str());
                } else if (match->directive == Directive::Label) {
                    // The caller may pass null when it has no use for the label; the line is then
                    // skipped.
                    if (label)
                        *label = wide(value);
                } else {
                    resource.information = wide(value);
                }
                break;
            }
            }
        }
    } catch (const std::exception& e) {
        System::Log::error("Effect::ScriptEffect::makeScriptParams", "script params load faild [%s]\n%s",
                           System::toUtf8(resource.name).c_str(), e.what());
    }
    // Also reached after a logged header error. If the error came before the engine line, that
    // line was not read and `engineName` decides.
    if (!engineChosen) {
        Plugin::ScriptService* scripts = Plugin::ScriptService::instance();
        if (!scripts)
            throw System::Exception::message("Effect::ScriptEffect::makeScriptParams", "not found script plugin.");
        resource.engine = scripts->findScriptPlugin(engineName);
    }
}

namespace {

// Used for failures while collecting, compiling and loading, so all three appear in the log under
// the same place and script name.
void logShaderFailure(const std::wstring& script, const std::exception& e)
{
    System::Log::error("Effect::ScriptEffect::CommonResource::createShaderList", "script shader load faild [%s]\n%s",
                       System::toUtf8(script).c_str(), e.what());
}

} // namespace

// Works in three stages: collect the shader blocks of the body, compile them in one call, then
// load each result into the map under its shader name. Failures are logged and do not leave this
// function as standard exceptions, so a script can end up with some or none of its shaders.
// Callers have to expect a name to be missing from the map.
void ScriptEffect::CommonResource::createShaderList()
{
    auto map = std::make_shared<ShaderMap>();
    // Published before any work is done, so `shaders` refers to a new map even when a later stage
    // fails. `map` is the same object and is filled below.
    shaders = map;
    const std::string prefix = System::toUtf8(folder + L"/" + name);
    constexpr std::string_view PixelWord = "--[[pixelshader";
    constexpr std::string_view ComputeWord = "--[[computeshader";
    // The blocks in their order, compiled together: the compiles one
    // script sets off share one bound of time.
    std::vector<Media::ShaderCompile::Source> blocks;
    // Runs parallel to `blocks`: entry i tells whether block i is a pixel shader. Both have to be
    // extended together.
    std::vector<bool> pixelBlocks;
    try {
        BodyLines lines{body};
        std::string_view line;
        size_t lineStart = 0;
        while (lines.next(line, lineStart)) {
            const bool pixel = startsWith(line, PixelWord);
            if (!pixel && !startsWith(line, ComputeWord))
                continue;
            const size_t wordLength = pixel ? PixelWord.size() : ComputeWord.size();
            // "--[[pixelshader@blur:" gives the name "blur". Without the "@" the name is the text
            // after "--[[", so "--[[pixelshader0:" gives "pixelshader0".
            std::string_view source = line.substr(wordLength);
            if (!source.empty() && source.front() == '@')
                source = trimLeft(source.substr(1));
            else
                source = line.substr(4);
            // `source` still points into the line, so its distance from the start of the line can
            // be added to `lineStart`. For "--[[pixelshader@blur:" at offset 200 the name begins
            // 16 characters in and the ":" is at 4 within it, so the shader text starts at 200 +
            // 16 + 5 = 221.
            const size_t colon = source.find(':');
            const std::string shaderName(trimRight(source.substr(0, colon)));
            // The source runs from after the ":" (or the name) to "]]".
            const size_t sourceStart = lineStart + static_cast<size_t>(source.data() - line.data()) +
                                       (colon == std::string_view::npos ? source.size() : colon + 1);
            // Searched in the whole body because the shader text normally runs over many lines.
            const size_t close = body.find("]]", sourceStart);
            // An unclosed or empty block ends the collecting; the blocks gathered before it are
            // still compiled.
            if (close == std::string::npos || close == sourceStart)
                break;
            // The shader name is both the entry point for the compiler and, later, the key in the
            // map, so the shader code must define a function of that name. The first field, for
            // example "folder/script.blur", names the source.
            blocks.push_back({prefix + "." + shaderName, body.substr(sourceStart, close - sourceStart), shaderName,
                              pixel ? "ps_5_0" : "cs_5_0"});
            pixelBlocks.push_back(pixel);
            // Continues after the line with the "]]", so no line of the shader text is examined as
            // if it could open another block.
            const size_t after = afterBlockComment(body, close);
            lines.position = after == std::string::npos ? body.size() : after;
        }
    } catch (const std::exception& e) {
        logShaderFailure(name, e);
    }
    std::vector<Media::ShaderCompile::Compiled> compiled;
    try {
        // If the call as a whole throws, nothing can be loaded and the map stays empty. The error
        // of a single block is instead stored with its result and looked at below.
        compiled = Media::ShaderCompile::compileAllFromMemory(blocks);
    } catch (const std::exception& e) {
        logShaderFailure(name, e);
        return;
    }
    // A block that fails is left out; the others still load.
    for (size_t i = 0; i < blocks.size(); ++i) {
        try {
            // Rethrown so that it lands in the handler of this round, which logs it and lets the
            // loop go on with the next block.
            if (compiled[i].error)
                std::rethrow_exception(compiled[i].error);
            const Media::ShaderBlob& blob = compiled[i].blob;
            std::unique_ptr<Media::ShaderBase> shader;
            if (pixelBlocks[i]) {
                auto made = std::make_unique<Media::PixelShader>();
                // The blob counts 32-bit words while the loader is given bytes, so 10 words are
                // passed as 40.
                made->loadFromMemory(blob.data(), blob.size() * sizeof(uint32_t));
                shader = std::move(made);
            } else {
                auto made = std::make_unique<Media::ComputeShader>();
                made->loadFromMemory(blob.data(), blob.size() * sizeof(uint32_t));
                shader = std::move(made);
            }
            map->emplace(blocks[i].entryPoint, std::move(shader));
        } catch (const std::exception& e) {
            logShaderFailure(name, e);
        }
    }
}

} // namespace Effect
