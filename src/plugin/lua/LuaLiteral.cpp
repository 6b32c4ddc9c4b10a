/*
 * Parses a typed text by recursive descent and builds a new literal from the parsed values; number
 * lists are rewritten in the same spirit. One reader object holds the text and a single cursor:
 * readAll starts readValue, which looks at what comes next and hands over to the string, number or
 * table reader, and tables call back into readValue for their keys and values. A reader that
 * succeeds leaves the cursor just behind what it read. A failure comes back as nullopt and ends
 * the whole parse, so the cursor is not restored.
 */
#include "plugin/lua/LuaLiteral.h"
#include "system/Strings.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Plugin {

namespace {

// Tables nested deeper than this are refused: the reader recurses.
constexpr int MaxTableDepth = 16;

std::string formatNumber(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Good for one readAll, since the cursor only moves forward. It keeps a view, so the characters
// must outlive the reader; canonicalLuaLiteral uses it as a temporary within one expression.
class LiteralReader {
public:
    explicit LiteralReader(std::string_view text) : text_(text) {}

    std::optional<std::string> readAll()
    {
        std::optional<std::string> value = readValue(0);
        skipSpace();
        // Text left over after the value refuses the whole input: "1 + 2" reads the 1 and then
        // stops at the plus sign.
        if (!value || position_ != text_.size())
            return std::nullopt;
        return value;
    }

private:
    void skipSpace()
    {
        while (position_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[position_])))
            ++position_;
    }
    bool accept(std::string_view word)
    {
        if (text_.substr(position_, word.size()) != word)
            return false;
        const size_t end = position_ + word.size();
        // A keyword must not run on into a longer name.
        if (std::isalpha(static_cast<unsigned char>(word.back())) && end < text_.size() &&
            (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))
            return false;
        position_ = end;
        return true;
    }

    std::optional<std::string> readValue(int depth)
    {
        skipSpace();
        if (position_ >= text_.size())
            return std::nullopt;
        const char c = text_[position_];
        if (accept("true"))
            return "true";
        if (accept("false"))
            return "false";
        if (accept("nil"))
            return "nil";
        if (c == '"' || c == '\'')
            return readString();
        if (c == '{')
            return readTable(depth + 1);
        return readNumber();
    }

    std::optional<std::string> readNumber()
    {
        size_t start = position_;
        bool negative = false;
        // The sign is taken off first and put back at the end, so "- 5" with a space is read as
        // well, while "--5" fails because no digit follows the first sign.
        if (text_[position_] == '-') {
            negative = true;
            ++position_;
            skipSpace();
            start = position_;
        }
        size_t end = start;
        // Gathers more than a decimal number can hold, letters included, and leaves the verdict to
        // parseDouble. A sign belongs to the piece only right behind an e: "1e-5" is one piece,
        // "1-5" ends after the 1.
        while (end < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '.' ||
                                      ((text_[end] == '-' || text_[end] == '+') && end > start &&
                                       (text_[end - 1] == 'e' || text_[end - 1] == 'E'))))
            ++end;
        if (end == start)
            return std::nullopt;
        const std::string piece(text_.substr(start, end - start));
        if (!std::isdigit(static_cast<unsigned char>(piece[0])) && piece[0] != '.')
            return std::nullopt;
        char* stop = nullptr;
        const double value = System::String::parseDouble(piece.c_str(), &stop);
        // The whole piece must be used up, so "12abc" is refused, and so is a result that is not
        // finite.
        if (stop != piece.c_str() + piece.size() || !std::isfinite(value))
            return std::nullopt;
        position_ = end;
        return formatNumber(negative ? -value : value);
    }

    std::optional<std::string> readString()
    {
        const char quote = text_[position_++];
        std::string bytes;
        while (position_ < text_.size()) {
            const char c = text_[position_++];
            if (c == quote)
                return quoteLuaString(bytes);
            if (c == '\n' || c == '\r')
                return std::nullopt;
            if (c != '\\') {
                bytes += c;
                continue;
            }
            if (position_ >= text_.size())
                return std::nullopt;
            const char e = text_[position_++];
            switch (e) {
            case 'n': bytes += '\n'; break;
            case 't': bytes += '\t'; break;
            case 'r': bytes += '\r'; break;
            case 'a': bytes += '\a'; break;
            case 'b': bytes += '\b'; break;
            case 'f': bytes += '\f'; break;
            case 'v': bytes += '\v'; break;
            case '\\': case '"': case '\'': bytes += e; break;
            default:
                if (!std::isdigit(static_cast<unsigned char>(e)))
                    return std::nullopt;
                // A decimal escape takes one to three digits: \0651 gives byte 65 and then the
                // character 1, and \300 is refused since it does not fit a byte.
                int code = e - '0';
                for (int i = 0; i < 2 && position_ < text_.size() &&
                                std::isdigit(static_cast<unsigned char>(text_[position_]));
                     ++i)
                    code = code * 10 + (text_[position_++] - '0');
                if (code > 255)
                    return std::nullopt;
                bytes += static_cast<char>(code);
            }
        }
        return std::nullopt;
    }

    std::optional<std::string> readTable(int depth)
    {
        // The outermost table has depth 1, so 16 levels pass and a 17th fails the whole literal.
        if (depth > MaxTableDepth)
            return std::nullopt;
        ++position_; // "{"
        std::string out = "{";
        while (true) {
            skipSpace();
            if (position_ < text_.size() && text_[position_] == '}') {
                ++position_;
                return out + "}";
            }
            std::optional<std::string> key;
            // name = value
            size_t nameEnd = position_;
            // Looks ahead without moving the cursor, because a word here may be a key or a value
            // such as true. Only a single = behind it makes it a key.
            while (nameEnd < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[nameEnd])) || text_[nameEnd] == '_'))
                ++nameEnd;
            size_t afterName = nameEnd;
            while (afterName < text_.size() && std::isspace(static_cast<unsigned char>(text_[afterName])))
                ++afterName;
            if (nameEnd > position_ && !std::isdigit(static_cast<unsigned char>(text_[position_])) &&
                afterName < text_.size() && text_[afterName] == '=' &&
                (afterName + 1 >= text_.size() || text_[afterName + 1] != '=')) {
                // A bare name becomes a quoted key: {a=1; 2} comes out as {["a"]=1,2,}.
                key = quoteLuaString(text_.substr(position_, nameEnd - position_));
                position_ = afterName + 1;
            } else if (position_ < text_.size() && text_[position_] == '[') {
                ++position_;
                key = readValue(depth);
                skipSpace();
                if (!key || position_ >= text_.size() || text_[position_] != ']')
                    return std::nullopt;
                ++position_;
                skipSpace();
                if (position_ >= text_.size() || text_[position_] != '=')
                    return std::nullopt;
                ++position_;
            }
            std::optional<std::string> value = readValue(depth);
            if (!value)
                return std::nullopt;
            if (key)
                out += "[" + *key + "]=";
            out += *value;
            out += ",";
            skipSpace();
            // Without a separator only the closing brace may follow, so {1 2} is refused. The
            // brace is left for the next round to consume.
            if (position_ < text_.size() && (text_[position_] == ',' || text_[position_] == ';'))
                ++position_;
            else if (position_ >= text_.size() || text_[position_] != '}')
                return std::nullopt;
        }
    }

    std::string_view text_;
    size_t position_ = 0;
};

} // namespace

std::string quoteLuaString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, do not compare below 0x20 and
        // pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            // Three digits always, so that a digit after it stays a digit.
            char code[8];
            std::snprintf(code, sizeof code, "\\%03u", static_cast<unsigned>(byte));
            out += code;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::optional<std::string> canonicalLuaLiteral(std::string_view text) { return LiteralReader(text).readAll(); }

std::string canonicalNumberList(std::string_view text)
{
    std::string out;
    size_t position = 0;
    // The bound includes the end of the text, so a trailing comma gives one last empty piece,
    // which stops the loop below. What was read up to a bad piece is kept: "1,2,x,4" becomes
    // "1,2".
    while (position <= text.size()) {
        const size_t comma = text.find(',', position);
        const std::string piece(text.substr(position, comma == std::string_view::npos ? std::string_view::npos
                                                                                         : comma - position));
        const char* begin = piece.c_str();
        char* end = nullptr;
        const double value = System::String::parseDouble(begin, &end);
        while (end && *end && std::isspace(static_cast<unsigned char>(*end)))
            ++end;
        if (end == begin || *end != '\0' || !std::isfinite(value))
            break;
        if (!out.empty())
            out += ',';
        out += formatNumber(value);
        if (comma == std::string_view::npos)
            break;
        position = comma + 1;
    }
    return out;
}

} // namespace Plugin
