/*
 * Runs a whole string through iconv in a loop that enlarges the output when it is full and puts a
 * substitute in place of input that cannot be converted. A second loop then flushes what the
 * converter still holds, and the result is trimmed to the bytes written.
 */
#include "platform/encoding/Iconv.h"

#include <cerrno>
#include <iconv.h>

namespace Platform::Encoding {

const char* wideCode()
{
    static_assert(sizeof(wchar_t) == 4, "wchar_t is UTF-32 on this platform");
    return "UTF-32LE";
}

std::string convert(const char* fromCode, const char* toCode, const std::string& input,
                    const std::string& substitute, size_t inputUnit)
{
    if (input.empty())
        return {};
    iconv_t cd = iconv_open(toCode, fromCode);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};

    std::string out;
    out.resize(input.size() * 4 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    size_t done = 0;
    auto ensure = [&](size_t extra) {
        if (out.size() - done < extra)
            out.resize((out.size() + extra) * 2);
    };
    while (inLeft > 0) {
        // Taken anew on each round, since a resize may move the buffer; `done` as an offset stays
        // valid.
        char* dst = out.data() + done;
        size_t outLeft = out.size() - done;
        size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
        done = out.size() - outLeft;
        if (r != static_cast<size_t>(-1))
            break;
        // iconv has already moved `in` and `inLeft` past what it converted, so the next round
        // resumes there.
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ or EINVAL (a truncated sequence at the end): substitute one unit.
        ensure(substitute.size());
        out.replace(done, substitute.size(), substitute);
        done += substitute.size();
        // Capped so that a fragment shorter than a unit at the end cannot make inLeft wrap around.
        size_t skip = inLeft < inputUnit ? inLeft : inputUnit;
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // With no input, iconv writes the sequence that returns a stateful target encoding to its
    // initial state, which may need more room as well.
    for (;;) {
        char* dst = out.data() + done;
        size_t outLeft = out.size() - done;
        size_t r = iconv(cd, nullptr, nullptr, &dst, &outLeft);
        done = out.size() - outLeft;
        if (r == static_cast<size_t>(-1) && errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        break;
    }
    iconv_close(cd);
    out.resize(done);
    return out;
}

} // namespace Platform::Encoding
