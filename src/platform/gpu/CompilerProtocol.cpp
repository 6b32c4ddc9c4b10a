#include "platform/gpu/CompilerProtocol.h"

#include <cstring>

namespace Platform::Gpu::CompilerProtocol {

namespace {

constexpr size_t CountBytes = 8;

void put(std::string& out, std::string_view field)
{
    uint64_t count = field.size();
    for (size_t i = 0; i < CountBytes; ++i, count >>= 8)
        out.push_back(static_cast<char>(count & 0xff));
    out.append(field);
}

// Reads the next field into `field`; false at the end or on a cut message.
bool take(std::string_view& bytes, std::string_view& field)
{
    if (bytes.size() < CountBytes)
        return false;
    uint64_t count = 0;
    for (size_t i = CountBytes; i-- > 0;)
        count = (count << 8) | static_cast<unsigned char>(bytes[i]);
    bytes.remove_prefix(CountBytes);
    if (count > bytes.size())
        return false;
    field = bytes.substr(0, static_cast<size_t>(count));
    bytes.remove_prefix(static_cast<size_t>(count));
    return true;
}

bool takeString(std::string_view& bytes, std::string& out)
{
    std::string_view field;
    if (!take(bytes, field))
        return false;
    out.assign(field);
    return true;
}

bool takeFlag(std::string_view& bytes, bool& out)
{
    std::string_view field;
    if (!take(bytes, field) || field.size() != 1 || (field[0] != '0' && field[0] != '1'))
        return false;
    out = field[0] == '1';
    return true;
}

} // namespace

std::string sourceTooLarge()
{
    return "shader source too large (at most " + std::to_string(MaxSourceBytes) + " bytes)";
}

std::string encode(const Request& request)
{
    std::string out;
    put(out, request.name);
    put(out, request.source);
    put(out, request.entryPoint);
    put(out, request.profile);
    put(out, request.warningsAsErrors ? "1" : "0");
    return out;
}

std::string encode(const Reply& reply)
{
    std::string out;
    put(out, reply.succeeded ? "1" : "0");
    put(out, reply.messages);
    put(out, std::string_view(reinterpret_cast<const char*>(reply.words.data()), reply.words.size() * 4));
    return out;
}

bool decode(std::string_view bytes, Request& request)
{
    return takeString(bytes, request.name) && takeString(bytes, request.source) &&
           takeString(bytes, request.entryPoint) && takeString(bytes, request.profile) &&
           takeFlag(bytes, request.warningsAsErrors) && bytes.empty();
}

bool decode(std::string_view bytes, Reply& reply)
{
    std::string_view words;
    if (!takeFlag(bytes, reply.succeeded) || !takeString(bytes, reply.messages) || !take(bytes, words) ||
        !bytes.empty() || words.size() % 4 != 0)
        return false;
    reply.words.resize(words.size() / 4);
    if (!words.empty())
        std::memcpy(reply.words.data(), words.data(), words.size());
    return true;
}

} // namespace Platform::Gpu::CompilerProtocol
