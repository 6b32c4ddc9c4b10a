/*
 * Turns an OBJ model file and the material files it names into a ModelBuffer. The text is streamed
 * line by line: parseLine collects positions, texture coordinates, normals and groups of corner
 * indices in the loader's members, and an mtllib line reads a whole material file in between.
 * Faces and material names stay unresolved until build runs after the last line, so a file may use
 * a vertex or material before defining it. The member state serves one load at a time, and
 * loadFromFile clears it first. Malformed numbers, indices out of range and undefined materials
 * end the load with an exception.
 */
#include "media/ModelLoaderObj.h"

#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace Media {

namespace {

constexpr const char* LoadPlace = "Media::ModelLoaderObj::loadFromFile";

// ---------------------------------------------------------------- lines and tokens

bool isBlank(char c)
{
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative and count as blank.
    return static_cast<unsigned char>(c) <= ' ';
}

// Calls `handle` with every line of a file, read in blocks so that a large
// model is never held twice; a carriage return before the line feed is
// dropped. False when the file cannot be opened or read.
template <typename Handle>
bool readLines(const std::wstring& path, Handle handle)
{
    System::File file;
    int64_t size = 0;
    try {
        file.open(path, System::File::ModeRead);
        size = file.getSize();
    } catch (const std::exception&) {
        return false;
    }
    // The start of a line whose line feed has not been read yet; it carries over from one block to
    // the next.
    std::string pending;
    // At most 1 MiB (1 << 20 bytes). An empty file gives an empty block, skips the loop and counts
    // as read.
    std::string block(size_t(std::min<int64_t>(size, int64_t(1) << 20)), '\0');
    int64_t left = size;
    // The view points into the block or into pending and is overwritten later, so a handler must
    // copy whatever it keeps.
    auto emit = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        handle(line);
    };
    while (left > 0) {
        size_t count = size_t(std::min<int64_t>(left, int64_t(block.size())));
        // Only the read is guarded here; exceptions thrown by the handler pass through to the
        // caller of readLines.
        try {
            file.readBlock(block.data(), count);
        } catch (const std::exception&) {
            return false;
        }
        left -= int64_t(count);
        std::string_view data(block.data(), count);
        size_t start = 0;
        for (size_t lf = data.find('\n'); lf != std::string_view::npos; lf = data.find('\n', start)) {
            // A line lying wholly inside the block is passed on without a copy. One cut by the
            // block's end is joined first: "v 1 2" left in pending and " 3" from the next block
            // give "v 1 2 3".
            if (pending.empty()) {
                emit(data.substr(start, lf - start));
            } else {
                pending.append(data.substr(start, lf - start));
                emit(pending);
                pending.clear();
            }
            start = lf + 1;
        }
        pending.append(data.substr(start));
    }
    // The last line may end without a line feed.
    if (!pending.empty())
        emit(pending);
    return true;
}

// A line split into its keyword and its argument text: leading spaces and
// tabs skipped, the keyword the run of characters above the space, the
// arguments after the keyword and one following character.
struct Statement {
    // Both views point into the line given to splitStatement and live no longer than it.
    std::string_view keyword;
    std::string_view arguments;
};

// "usemtl red" gives the keyword "usemtl" and the arguments "red". A blank line gives an empty
// keyword, and a line without arguments gives an empty argument text.
Statement splitStatement(std::string_view line)
{
    size_t start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    size_t end = start;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    Statement statement;
    statement.keyword = line.substr(start, end - start);
    statement.arguments = end < line.size() ? line.substr(end + 1) : std::string_view();
    return statement;
}

// Tokens separated by single spaces; a token ends at any character at or
// below the space, and the list ends at the first empty token.
std::vector<std::string_view> splitTokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    size_t position = 0;
    while (position < text.size()) {
        size_t end = position;
        while (end < text.size() && !isBlank(text[end]))
            ++end;
        if (end == position)
            break;
        tokens.push_back(text.substr(position, end - position));
        // Only a space leads on to another token; a tab or other control character ends the list.
        if (end >= text.size() || text[end] != ' ')
            break;
        position = end + 1;
    }
    return tokens;
}

// ---------------------------------------------------------------- numbers

// A decimal number at the start of the text (blanks before it skipped,
// anything after it ignored). No number, or one beyond the float range,
// fails the load; "nan", "inf" and hexadecimal forms are not decimal
// numbers here.
float parseFloat(std::string_view text)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    text.remove_prefix(start);
    // The number parser needs a terminated string, which a view is not. Texts of up to 63
    // characters are copied to the stack, longer ones to the heap.
    char small[64];
    std::string large;
    const char* number;
    if (text.size() < sizeof(small)) {
        std::copy(text.begin(), text.end(), small);
        small[text.size()] = '\0';
        number = small;
    } else {
        large.assign(text);
        number = large.c_str();
    }
    // Looking at digits[1] below stays inside the string, because it is reached only when
    // digits[0] is not the terminator.
    const char* digits = number + (number[0] == '+' || number[0] == '-' ? 1 : 0);
    bool decimal = std::isdigit(static_cast<unsigned char>(digits[0])) ||
                   (digits[0] == '.' && std::isdigit(static_cast<unsigned char>(digits[1])));
    if (!decimal)
        throw std::invalid_argument("model number invalid");
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return 0.0f; // the decimal number is the leading zero
    char* end = nullptr;
    double value = System::String::parseDouble(number, &end);
    // The range is tested before the cast, since converting a double beyond the float range is
    // undefined.
    if (end == number || !std::isfinite(value) || std::fabs(value) > FLT_MAX)
        throw std::invalid_argument("model number invalid");
    return float(value);
}

// A decimal integer: leading spaces skipped, an optional sign, digits; what
// follows is ignored. No digits, or a value beyond 32 bits, fails.
int32_t parseInt(std::string_view text)
{
    size_t position = 0;
    while (position < text.size() && text[position] == ' ')
        ++position;
    const char* first = text.data() + position;
    const char* last = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus sign, so the plus is stepped over here.
    if (first != last && *first == '+')
        ++first;
    int32_t value = 0;
    auto result = std::from_chars(first, last, value);
    // The error code covers both a text without digits and a value that does not fit in 32 bits.
    if (result.ec != std::errc())
        throw std::invalid_argument("model index invalid");
    return value;
}

// One face corner "position/texture/normal": each part runs up to "/" or a
// control character; the texture part may be empty.
struct CornerText {
    std::string_view parts[3];
    int count = 0;
};

// "5/2/7" gives three parts, "5//7" gives three with an empty middle one, and "5" gives one. The
// count lets parseFace refuse a corner that has no normal part.
CornerText splitCorner(std::string_view token)
{
    CornerText corner;
    size_t start = 0;
    while (corner.count < 3) {
        size_t end = start;
        while (end < token.size() && token[end] != '/' && static_cast<unsigned char>(token[end]) >= ' ')
            ++end;
        corner.parts[corner.count++] = token.substr(start, end - start);
        if (end >= token.size() || token[end] != '/')
            break;
        start = end + 1;
    }
    return corner;
}

// An index as read: the number less one, kept in 32 bits (a number at the
// bottom of the range stays there and is refused later as negative).
int32_t indexOf(int32_t number)
{
    // File numbers start at 1 and the arrays at 0: 1 becomes 0, and 0 becomes -1. Subtracting from
    // INT32_MIN would overflow, hence the special case.
    return number == INT32_MIN ? INT32_MIN : number - 1;
}

// ---------------------------------------------------------------- names

bool isValidUtf8(std::string_view text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length: 0xC3 >> 5 is 0x6, so two bytes. A
        // continuation byte in lead position, such as 0x80, gives 0 and fails.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        // Each following byte must have the bit pattern 10xxxxxx.
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// A file name from a model file: UTF-8 when it is valid UTF-8, else the
// ANSI code page; "\" separators become "/".
std::wstring fileNameOf(std::string_view name)
{
    std::string text(name);
    std::wstring wide = isValidUtf8(text) ? System::fromUtf8(text) : System::fromAnsi(text);
    System::FileName::normalizeSeparators(wide);
    return wide;
}

// The reported index is the one already lowered by indexOf, so a 0 in the file shows as -1.
[[noreturn]] void indexError(const char* message, int32_t index)
{
    throw System::Exception::messageFormat(LoadPlace, message, L"%d", int(index));
}

} // namespace

// ---------------------------------------------------------------- ModelLoaderObj

bool ModelLoaderObj::isObjFile(const std::wstring& path)
{
    return System::FileName::getExtension(path) == L"obj";
}

// The extension is tested first, so isFile is asked only about names with a listed extension.
bool ModelLoaderObj::isVideoFile(const std::wstring& path)
{
    static const wchar_t* const extensions[] = {L"bmp", L"tga", L"png", L"jpg", L"gif", L"avi"};
    std::wstring extension = System::FileName::getExtension(path);
    if (std::find(std::begin(extensions), std::end(extensions), extension) == std::end(extensions))
        return false;
    return System::FileName::isFile(path);
}

// Resets what the previous load collected, including one that ended in an exception.
// currentMaterial_ points into materials_, so it must not outlive the clearing of that container.
// textureFileTest is a setting of the caller and stays.
void ModelLoaderObj::clear()
{
    folder_.clear();
    positions_.clear();
    texCoords_.clear();
    normals_.clear();
    groups_.clear();
    materials_.clear();
    currentGroup_ = NoGroup;
    usedMaterial_.clear();
    currentMaterial_ = nullptr;
    cornerCount_ = 0;
}

std::shared_ptr<ModelBuffer> ModelLoaderObj::loadFromFile(const std::wstring& path, bool mirror)
{
    clear();
    mirror_ = mirror;
    std::wstring expanded = System::FileName::makeExpandedPath(path);
    std::wstring directory = System::FileName::getDirectory(expanded);
    // Without a directory part folder_ stays empty, and material and texture names are used as
    // they stand.
    if (!directory.empty())
        folder_ = directory + L"/";
    if (!readLines(expanded, [this](std::string_view line) { parseLine(line); }))
        throw System::Exception::message(LoadPlace, "obj file read failed");
    return build();
}

// The current group is remembered by index because growing groups_ may move its elements. For the
// same reason the returned reference holds only until the next startGroup.
ModelLoaderObj::Group& ModelLoaderObj::startGroup()
{
    groups_.emplace_back();
    currentGroup_ = groups_.size() - 1;
    return groups_.back();
}

void ModelLoaderObj::parseLine(std::string_view line)
{
    Statement statement = splitStatement(line);
    std::string_view keyword = statement.keyword;
    if (keyword.empty())
        return;
    // Handled before the arguments are split, because the file name is the whole rest of the line
    // and may contain spaces.
    if (keyword == "mtllib") {
        parseMaterial(statement.arguments);
        return;
    }
    std::vector<std::string_view> tokens = splitTokens(statement.arguments);
    if (keyword == "v" && tokens.size() >= 3) {
        // The y axis is turned over: "v 1 2 3" is stored as (1, -2, 3). Normals get the same
        // change below, so that they keep matching the surface.
        positions_.push_back({parseFloat(tokens[0]), -parseFloat(tokens[1]), parseFloat(tokens[2])});
    } else if (keyword == "vt" && tokens.size() >= 2) {
        texCoords_.push_back({parseFloat(tokens[0]), parseFloat(tokens[1])});
    } else if (keyword == "vn" && tokens.size() >= 3) {
        normals_.push_back({parseFloat(tokens[0]), -parseFloat(tokens[1]), parseFloat(tokens[2])});
    } else if (keyword == "f") {
        parseFace(tokens);
    } else if (keyword == "g" && !tokens.empty()) {
        // A group that has no corners yet is used again, so consecutive "g" lines add no empty
        // groups. The group's name itself is not kept.
        if (currentGroup_ == NoGroup || !groups_[currentGroup_].corners.empty()) {
            // The material in use goes on into the new group, as in the
            // format's own rules.
            startGroup().material = usedMaterial_;
        }
    } else if (keyword == "usemtl" && !tokens.empty()) {
        // An entry has a single material, so a change after faces needs a new group, while a
        // change before the first face only replaces the name. "g", "usemtl" and then faces thus
        // make one group.
        if (currentGroup_ == NoGroup || !groups_[currentGroup_].corners.empty())
            startGroup();
        usedMaterial_ = std::string(tokens[0]);
        groups_[currentGroup_].material = usedMaterial_;
    }
}

// Adds one polygon to the current group as a fan of triangles. Only the indices are stored; build
// checks their range once all arrays are complete.
void ModelLoaderObj::parseFace(const std::vector<std::string_view>& tokens)
{
    // Faces before any "g" or "usemtl" go into a group without a material, which build leaves in
    // the default colour of ModelBuffer::Entry.
    if (currentGroup_ == NoGroup)
        startGroup();
    if (tokens.size() < 3)
        return;
    std::vector<Corner> corners;
    corners.reserve(tokens.size());
    for (std::string_view token : tokens) {
        CornerText text = splitCorner(token);
        if (text.count < 3)
            throw std::invalid_argument("model face corner without a normal index");
        Corner corner;
        corner.position = indexOf(parseInt(text.parts[0]));
        corner.texture = text.parts[1].empty() ? -1 : indexOf(parseInt(text.parts[1]));
        corner.normal = indexOf(parseInt(text.parts[2]));
        corners.push_back(corner);
    }
    // A polygon of n corners makes n - 2 triangles: a quad adds (4 - 2) * 3 = 6 corners. The size
    // test above keeps the subtraction from wrapping round.
    size_t added = (corners.size() - 2) * 3;
    // The limit applies to the sum over all groups of the model, and is tested before anything is
    // added.
    if (cornerCount_ + added > MaxCorners)
        throw System::Exception::message(LoadPlace, "obj file read failed", "too many face corners");
    cornerCount_ += added;
    std::vector<Corner>& target = groups_[currentGroup_].corners;
    // All triangles share the first corner: a quad 0 1 2 3 becomes 0 1 2 and 0 2 3, with the
    // winding unchanged.
    for (size_t i = 0; i + 2 < corners.size(); ++i) {
        target.push_back(corners[0]);
        target.push_back(corners[i + 1]);
        target.push_back(corners[i + 2]);
    }
}

void ModelLoaderObj::parseMaterial(std::string_view arguments)
{
    std::wstring path = System::FileName::makeExpandedPath(folder_ + fileNameOf(arguments));
    // Each material file starts without a current material, so a value line before its first
    // "newmtl" fails instead of changing a material from an earlier file.
    currentMaterial_ = nullptr;
    if (!readLines(path, [this](std::string_view line) { parseMaterialLine(line); }))
        throw System::Exception::message("Media::ModelLoaderObj::parseMaterial", "mtllib file read failed");
    currentMaterial_ = nullptr;
}

void ModelLoaderObj::parseMaterialLine(std::string_view line)
{
    Statement statement = splitStatement(line);
    std::string_view keyword = statement.keyword;
    if (keyword == "newmtl") {
        parseMaterialNew(splitTokens(statement.arguments));
    } else if (keyword == "Kd") {
        parseMaterialK(splitTokens(statement.arguments));
    } else if (keyword == "d") {
        getCurrentMaterial().alpha = parseFloat(statement.arguments);
    } else if (keyword == "Tr") {
        // "Tr" is transparency, the reverse of "d": "Tr 0.75" and "d 0.25" both give alpha 0.25.
        // When a material has both, the later line counts.
        getCurrentMaterial().alpha = 1.0f - parseFloat(statement.arguments);
    } else if (keyword == "map_Kd") {
        Material& material = getCurrentMaterial();
        // Copied into a string, because the view points into the line being read.
        material.texture = std::string(parseMaterialMapOption(statement.arguments));
    }
}

// Only the first token is the name, as with "usemtl", so both sides look up the same key.
void ModelLoaderObj::parseMaterialNew(const std::vector<std::string_view>& tokens)
{
    if (tokens.empty())
        throw System::Exception::message("Media::ModelLoaderObj::parseMaterialNew", "invalid newmtl params");
    // A name already known keeps its values.
    currentMaterial_ = &materials_[std::string(tokens[0])];
}

void ModelLoaderObj::parseMaterialK(const std::vector<std::string_view>& tokens)
{
    if (tokens.size() < 3)
        throw System::Exception::message("Media::ModelLoaderObj::parseMaterialK", "invalid Kd params");
    Material& material = getCurrentMaterial();
    material.red = parseFloat(tokens[0]);
    material.green = parseFloat(tokens[1]);
    material.blue = parseFloat(tokens[2]);
}

// Guards the value lines of a material file: one that comes before any "newmtl" has no material to
// write to, and the load fails.
ModelLoaderObj::Material& ModelLoaderObj::getCurrentMaterial()
{
    if (!currentMaterial_)
        throw System::Exception::message("Media::ModelLoaderObj::getCurrentMaterial", "invalid material");
    return *currentMaterial_;
}

// Returns the file name part of a "map_Kd" line. The options are checked and skipped, and their
// numbers are not used: "-s 1 1 1 wood.png" gives "wood.png".
std::string_view ModelLoaderObj::parseMaterialMapOption(std::string_view arguments)
{
    // Options "-o", "-s" and "-t", each with up to three numbers, come
    // before the file name, which is the rest of the line as written.
    while (!arguments.empty() && arguments.front() == '-') {
        size_t end = 0;
        while (end < arguments.size() && !isBlank(arguments[end]))
            ++end;
        std::string_view option = arguments.substr(0, end);
        if (option != "-o" && option != "-s" && option != "-t")
            throw System::Exception::message("Media::ModelLoaderObj::parseMaterialMapOption", "invalid map option");
        arguments = end < arguments.size() ? arguments.substr(end + 1) : std::string_view();
        for (int i = 0; i < 3 && !arguments.empty(); ++i) {
            size_t numberEnd = 0;
            while (numberEnd < arguments.size() && !isBlank(arguments[numberEnd]))
                ++numberEnd;
            // parseFloat serves only as a test here. The first text that is not a number ends the
            // option early, so "-o 0.5 wood.png" stops at the file name.
            try {
                parseFloat(arguments.substr(0, numberEnd));
            } catch (const std::invalid_argument&) {
                break;
            }
            arguments = numberEnd < arguments.size() ? arguments.substr(numberEnd + 1) : std::string_view();
        }
    }
    return arguments;
}

// Makes one entry for each group, in file order, replacing indices by full vertices. It relies on
// the whole file having been read.
std::shared_ptr<ModelBuffer> ModelLoaderObj::build()
{
    // A group that got no corners still passes and becomes an entry without vertices, which
    // ModelBuffer::draw skips.
    if (groups_.empty())
        throw System::Exception::message(LoadPlace, "no model object");
    auto model = std::make_shared<ModelBuffer>();
    model->entries.reserve(groups_.size());
    for (const Group& group : groups_) {
        ModelBuffer::Entry entry;
        if (!group.material.empty()) {
            // Looked up with find, since operator[] would quietly create a default material for an
            // unknown name. Groups without faces are checked as well.
            auto found = materials_.find(group.material);
            if (found == materials_.end())
                throw std::out_of_range("model material not defined");
            const Material& material = found->second;
            entry.red = material.red;
            entry.green = material.green;
            entry.blue = material.blue;
            entry.alpha = material.alpha;
            if (!material.texture.empty()) {
                // Texture names are relative to the model's folder, even when the material file
                // lies in a subfolder.
                std::wstring texture = folder_ + fileNameOf(material.texture);
                // With no test function set, no texture is taken; the entry then keeps an empty
                // path and is drawn in its colour.
                if (textureFileTest && textureFileTest(texture))
                    entry.texturePath = texture;
                else
                    System::Log::warn(LoadPlace, "map file not available : %s", System::toUtf8(texture).c_str());
            }
        }
        entry.vertices.reserve(group.corners.size());
        for (size_t i = 0; i < group.corners.size(); ++i) {
            // Negating z below turns the winding of every triangle round, so the corners are taken
            // from the end to restore it: a b c d e f becomes f e d, c b a. The triangles also
            // come in reverse order.
            const Corner& corner = mirror_ ? group.corners[group.corners.size() - 1 - i] : group.corners[i];
            // The sign is tested before the cast, which would turn a negative index into a huge
            // positive one.
            if (corner.position < 0 || size_t(corner.position) >= positions_.size())
                indexError("invalid vertex index", corner.position);
            // -1 (an empty or zero texture part) stands for (0, 0).
            if (corner.texture < -1 || (corner.texture >= 0 && size_t(corner.texture) >= texCoords_.size()))
                indexError("invalid texture index", corner.texture);
            if (corner.normal < 0 || size_t(corner.normal) >= normals_.size())
                indexError("invalid normal index", corner.normal);
            const Position& p = positions_[size_t(corner.position)];
            TexCoord t = corner.texture >= 0 ? texCoords_[size_t(corner.texture)] : TexCoord{0.0f, 0.0f};
            const Position& n = normals_[size_t(corner.normal)];
            ModelVertex v{p.x, p.y, p.z, t.u, t.v, n.x, n.y, n.z};
            // Position and normal are both reflected in z, so lighting stays consistent with the
            // surface. The texture's v is turned over as well: 0.25 becomes 0.75.
            if (mirror_) {
                v.z = -v.z;
                v.normalZ = -v.normalZ;
                v.v = 1.0f - v.v;
            }
            entry.vertices.push_back(v);
        }
        model->entries.push_back(std::move(entry));
    }
    return model;
}

} // namespace Media
