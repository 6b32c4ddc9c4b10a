/*
 * Turns compile requests and replies into length-prefixed fields and back. Both encoders append
 * through put; both decoders cut the fields out with splitFields, check them, and take the message
 * off the caller's view only once it is complete and well formed. Fields carry no tag, so the
 * order of the put calls must match the indexes the decoder reads. A stream reader calls
 * decodeFront repeatedly on one view; decode is for bytes that must hold exactly one message.
 */
#include "platform/gpu/CompilerProtocol.h"

#include <cstring>

namespace Platform::Gpu::CompilerProtocol {

namespace {

constexpr size_t CountBytes = 8;

// A field of 300 bytes is preceded by 2c 01 and six zero bytes. Shifting the count out by value
// gives the same order on any host.
void put(std::string& out, std::string_view field)
{
    uint64_t count = field.size();
    for (size_t i = 0; i < CountBytes; ++i, count >>= 8)
        out.push_back(static_cast<char>(count & 0xff));
    out.append(field);
}

// The first `count` fields of `bytes`, taking `used` bytes in all; a
// message longer than `limit` is TooLarge.
Decoded splitFields(std::string_view bytes, size_t count, size_t limit, std::string_view* fields, size_t& used)
{
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        // `at` never passes the end of `bytes`, so the subtraction cannot wrap.
        if (bytes.size() - at < CountBytes)
            return at + CountBytes > limit ? Decoded::TooLarge : Decoded::Incomplete;
        uint64_t length = 0;
        for (size_t b = CountBytes; b-- > 0;)
            length = (length << 8) | static_cast<unsigned char>(bytes[at + b]);
        at += CountBytes;
        // Comparing with what is left of the limit avoids an overflowing sum, and refuses an
        // overlong message from its count alone, before its bytes are gathered.
        if (at > limit || length > limit - at)
            return Decoded::TooLarge;
        if (bytes.size() - at < length)
            return Decoded::Incomplete;
        // The fields point into `bytes`; they are good only as long as the caller's buffer.
        fields[i] = bytes.substr(at, static_cast<size_t>(length));
        at += static_cast<size_t>(length);
    }
    used = at;
    return Decoded::Complete;
}

bool numberOf(std::string_view field, uint32_t& out)
{
    // Ten digits hold the largest value, 4294967295; a larger one such as 9999999999 still fits
    // the 64-bit sum and is refused after the loop.
    if (field.empty() || field.size() > 10)
        return false;
    uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value > UINT32_MAX)
        return false;
    out = uint32_t(value);
    return true;
}

bool flagOf(std::string_view field, bool& out)
{
    if (field.size() != 1 || (field[0] != '0' && field[0] != '1'))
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
    put(out, request.trial.device);
    put(out, std::to_string(request.trial.imageFormat));
    put(out, std::to_string(request.trial.loopRoundLimit));
    return out;
}

std::string encode(const Reply& reply)
{
    std::string out;
    put(out, reply.succeeded ? "1" : "0");
    put(out, reply.messages);
    // The words go out in the host's byte order, and come back the same way.
    put(out, std::string_view(reinterpret_cast<const char*>(reply.words.data()), reply.words.size() * 4));
    put(out, reply.notice ? "1" : "0");
    return out;
}

Decoded decodeFront(std::string_view& bytes, Request& request)
{
    std::string_view fields[8];
    size_t used = 0;
    const Decoded decoded = splitFields(bytes, std::size(fields), MaxRequestBytes, fields, used);
    if (decoded != Decoded::Complete)
        return decoded;
    if (!flagOf(fields[4], request.warningsAsErrors) || !numberOf(fields[6], request.trial.imageFormat) ||
        !numberOf(fields[7], request.trial.loopRoundLimit))
        return Decoded::Malformed;
    request.trial.device.assign(fields[5]);
    request.name.assign(fields[0]);
    request.source.assign(fields[1]);
    request.entryPoint.assign(fields[2]);
    request.profile.assign(fields[3]);
    bytes.remove_prefix(used);
    return Decoded::Complete;
}

Decoded decodeFront(std::string_view& bytes, Reply& reply)
{
    std::string_view fields[4];
    size_t used = 0;
    const Decoded decoded = splitFields(bytes, std::size(fields), MaxReplyBytes, fields, used);
    if (decoded != Decoded::Complete)
        return decoded;
    const std::string_view words = fields[2];
    if (!flagOf(fields[0], reply.succeeded) || !flagOf(fields[3], reply.notice) || words.size() % 4 != 0)
        return Decoded::Malformed;
    reply.messages.assign(fields[1]);
    reply.words.resize(words.size() / 4);
    // Copied by bytes, as the field may start at an address not aligned for a word.
    if (!words.empty())
        std::memcpy(reply.words.data(), words.data(), words.size());
    bytes.remove_prefix(used);
    return Decoded::Complete;
}

// Bytes left over after the message make this false, although `request` is filled by then.
bool decode(std::string_view bytes, Request& request)
{
    return decodeFront(bytes, request) == Decoded::Complete && bytes.empty();
}

bool decode(std::string_view bytes, Reply& reply)
{
    return decodeFront(bytes, reply) == Decoded::Complete && bytes.empty();
}

} // namespace Platform::Gpu::CompilerProtocol
