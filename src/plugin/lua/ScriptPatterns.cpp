// string.find, string.match, string.gmatch and string.gsub of the script
// states. The run times' own versions work inside one C call for as long as
// the pattern asks: a few ".-" items over a few thousand characters
// backtrack for hours, a set of many characters under `*` is scanned again
// for every character of the subject, `%b` scans to the end of the subject
// from every place it is tried, and no hook can stop a C call. These give
// the same results, by the same matcher (taken from the Lua 5.1 string
// library, MIT licence, Copyright (C) 1994-2012 Lua.org, PUC-Rio), but
// count all the work they do on a ScriptWorkMeter (every step of the
// matcher, every character of the pattern or the subject scanned or
// compared, every byte of a result copied) and end the script with the
// limit's error once it has passed; and they bound the matcher's
// recursion, which the originals leave to the C stack.
//
// The matcher is used under the following notice:
//
//   Copyright (C) 1994-2012 Lua.org, PUC-Rio.
//
//   Permission is hereby granted, free of charge, to any person obtaining
//   a copy of this software and associated documentation files (the
//   "Software"), to deal in the Software without restriction, including
//   without limitation the rights to use, copy, modify, merge, publish,
//   distribute, sublicense, and/or sell copies of the Software, and to
//   permit persons to whom the Software is furnished to do so, subject to
//   the following conditions:
//
//   The above copyright notice and this permission notice shall be
//   included in all copies or substantial portions of the Software.
//
//   THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND,
//   EXPRESS OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF
//   MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.
//   IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY
//   CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT,
//   TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE
//   SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.
//
// Each answers as the library of the run time it runs on: LuaJIT's has the
// class %g (printable characters but space) and classes of ASCII only, ends
// a match nested deeper than MaxMatchDepthLuaJit with "pattern too
// complex", reads find's and match's initial position as a 32-bit integer,
// and searches plainly only for a pattern without special characters in
// all of its bytes (Lua 5.1 looks up to the first zero byte). Lua 5.1 has
// no bound of its own on the nesting, which takes the C stack: here a
// match ends with "pattern too complex" where the thread's stack has no
// more than LuaInstance::StackReserveBytes left.
//
// Errors are raised by the run time (longjmp under Lua 5.1), so nothing here
// holds an object with a destructor while it may raise: the match state is
// plain data and the result buffer lives on the Lua stack.
#include "platform/sync/Thread.h"
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptArguments.h"
#include "plugin/lua/ScriptApi.h"
#include "plugin/lua/ScriptWorkMeter.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Plugin::ScriptApi {

namespace {

constexpr char Escape = '%';
constexpr const char* Specials = "^$*+?.([%-";
constexpr int MaxCaptures = 32;
constexpr ptrdiff_t CaptureUnfinished = -1;
constexpr ptrdiff_t CapturePosition = -2;
// Nested pattern items (each optional, repeated or captured item nests one
// level) LuaJIT's matcher takes; beyond it the pattern fails with "pattern
// too complex".
constexpr int MaxMatchDepthLuaJit = 200;
// Levels between two looks at the stack's room under Lua 5.1: each level
// takes less than a hundred bytes of it.
constexpr int StackCheckLevels = 64;
constexpr const char* PatternTooComplex = "pattern too complex";
// The work of one step of the matcher (one call of `match`: an item tried
// at one place of the subject), in the meter's units; the characters it
// scans count on top.
constexpr uint64_t StepUnits = 16;

struct MatchState {
    const LuaModule* lua;
    lua_State* L;
    const char* sourceBegin;
    const char* sourceEnd;
    int level;
    int depth;
    bool luaJit;
    ScriptWorkMeter meter;
    struct {
        const char* init;
        ptrdiff_t length;
    } capture[MaxCaptures];
};

void beginMatchState(MatchState& ms, const LuaModule& lua, lua_State* L, const char* source, size_t length)
{
    ms.lua = &lua;
    ms.L = L;
    ms.sourceBegin = source;
    ms.sourceEnd = source + length;
    ms.level = 0;
    ms.depth = 0;
    ms.luaJit = lua.isLuaJit();
    ms.meter = ScriptWorkMeter();
}

unsigned char uchar(char c) { return static_cast<unsigned char>(c); }

int checkCapture(MatchState& ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms.level || ms.capture[l].length == CaptureUnfinished)
        return ms.lua->luaL_error(ms.L, "invalid capture index");
    return l;
}

int captureToClose(MatchState& ms)
{
    for (int level = ms.level - 1; level >= 0; level--)
        if (ms.capture[level].length == CaptureUnfinished)
            return level;
    return ms.lua->luaL_error(ms.L, "invalid pattern capture");
}

const char* classEnd(MatchState& ms, const char* p)
{
    switch (*p++) {
    case Escape:
        if (*p == '\0')
            ms.lua->luaL_error(ms.L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        do {
            if (*p == '\0')
                ms.lua->luaL_error(ms.L, "malformed pattern (missing ']')");
            if (*(p++) == Escape && *p != '\0')
                p++;
        } while (*p != ']');
        return p + 1;
    default:
        return p;
    }
}

// LuaJIT's classes: ASCII only, whatever the process's locale.
bool asciiClass(int c, int lowered, bool& known)
{
    known = true;
    const bool ascii = c < 0x80;
    switch (lowered) {
    case 'a': return ascii && std::isalpha(c);
    case 'c': return c < 0x20 || c == 0x7f;
    case 'd': return c >= '0' && c <= '9';
    case 'g': return c > 0x20 && c < 0x7f;
    case 'l': return c >= 'a' && c <= 'z';
    case 'p': return c > 0x20 && c < 0x7f && !std::isalnum(c);
    case 's': return c == ' ' || (c >= '\t' && c <= '\r');
    case 'u': return c >= 'A' && c <= 'Z';
    case 'w': return ascii && std::isalnum(c);
    case 'x': return ascii && std::isxdigit(c);
    case 'z': return c == 0;
    default: known = false; return false;
    }
}

bool matchClass(const MatchState& ms, int c, int cl)
{
    int result;
    const int lowered = std::tolower(cl);
    if (ms.luaJit) {
        bool known = false;
        result = asciiClass(c, lowered, known);
        if (!known)
            return cl == c;
        return std::islower(cl) ? result != 0 : result == 0;
    }
    switch (lowered) {
    case 'a': result = std::isalpha(c); break;
    case 'c': result = std::iscntrl(c); break;
    case 'd': result = std::isdigit(c); break;
    case 'l': result = std::islower(c); break;
    case 'p': result = std::ispunct(c); break;
    case 's': result = std::isspace(c); break;
    case 'u': result = std::isupper(c); break;
    case 'w': result = std::isalnum(c); break;
    case 'x': result = std::isxdigit(c); break;
    case 'z': result = (c == 0); break;
    default: return cl == c;
    }
    return std::islower(cl) ? result != 0 : result == 0;
}

bool matchBracketClass(const MatchState& ms, int c, const char* p, const char* ec)
{
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == Escape) {
            p++;
            if (matchClass(ms, c, uchar(*p)))
                return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (uchar(*(p - 2)) <= c && c <= uchar(*p))
                return sig;
        } else if (uchar(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

// The pattern bytes of the item [p, ep): what classEnd scans to find its
// end, and the most singleMatch compares for one character of the subject.
uint64_t itemUnits(const char* p, const char* ep)
{
    return static_cast<uint64_t>(ep - p);
}

bool singleMatch(const MatchState& ms, int c, const char* p, const char* ep)
{
    switch (*p) {
    case '.': return true;
    case Escape: return matchClass(ms, c, uchar(*(p + 1)));
    case '[': return matchBracketClass(ms, c, p, ep - 1);
    default: return uchar(*p) == c;
    }
}

const char* match(MatchState& ms, const char* s, const char* p);

const char* matchBalance(MatchState& ms, const char* s, const char* p)
{
    if (*p == 0 || *(p + 1) == 0)
        ms.lua->luaL_error(ms.L, "unbalanced pattern");
    if (*s != *p)
        return nullptr;
    const int b = *p;
    const int e = *(p + 1);
    int open = 1;
    while (++s < ms.sourceEnd) {
        // Tried at every place of the subject, this scan may take the rest
        // of it each time.
        if (!ms.meter.count(1))
            return nullptr;
        if (*s == e) {
            if (--open == 0)
                return s + 1;
        } else if (*s == b) {
            open++;
        }
    }
    return nullptr;
}

const char* maxExpand(MatchState& ms, const char* s, const char* p, const char* ep)
{
    const uint64_t units = itemUnits(p, ep);
    ptrdiff_t i = 0;
    while (s + i < ms.sourceEnd && ms.meter.count(units) && singleMatch(ms, uchar(*(s + i)), p, ep))
        i++;
    // Tries the most repetitions first, then one fewer each time.
    while (i >= 0 && !ms.meter.expired()) {
        const char* result = match(ms, s + i, ep + 1);
        if (result)
            return result;
        i--;
    }
    return nullptr;
}

const char* minExpand(MatchState& ms, const char* s, const char* p, const char* ep)
{
    const uint64_t units = itemUnits(p, ep);
    for (;;) {
        const char* result = match(ms, s, ep + 1);
        if (result)
            return result;
        if (!ms.meter.count(units))
            return nullptr;
        if (s < ms.sourceEnd && singleMatch(ms, uchar(*s), p, ep))
            s++;
        else
            return nullptr;
    }
}

const char* startCapture(MatchState& ms, const char* s, const char* p, ptrdiff_t what)
{
    const int level = ms.level;
    if (level >= MaxCaptures)
        ms.lua->luaL_error(ms.L, "too many captures");
    ms.capture[level].init = s;
    ms.capture[level].length = what;
    ms.level = level + 1;
    const char* result = match(ms, s, p);
    if (!result)
        ms.level--;
    return result;
}

const char* endCapture(MatchState& ms, const char* s, const char* p)
{
    const int l = captureToClose(ms);
    ms.capture[l].length = s - ms.capture[l].init;
    const char* result = match(ms, s, p);
    if (!result)
        ms.capture[l].length = CaptureUnfinished;
    return result;
}

const char* matchCapture(MatchState& ms, const char* s, int l)
{
    l = checkCapture(ms, l);
    const size_t length = static_cast<size_t>(ms.capture[l].length);
    if (!ms.meter.count(length))
        return nullptr;
    if (static_cast<size_t>(ms.sourceEnd - s) >= length && std::memcmp(ms.capture[l].init, s, length) == 0)
        return s + length;
    return nullptr;
}

const char* matchItems(MatchState& ms, const char* s, const char* p);

// Once the running script's time is up the match unwinds as a failure, and
// the caller raises the limit's error (ms.meter.expired()).
const char* match(MatchState& ms, const char* s, const char* p)
{
    if (!ms.meter.count(StepUnits))
        return nullptr;
    ++ms.depth;
    if (ms.luaJit ? ms.depth > MaxMatchDepthLuaJit
                  : ms.depth % StackCheckLevels == 0 && Platform::Sync::stackRoomLeft() < LuaInstance::StackReserveBytes)
        ms.lua->luaL_error(ms.L, "%s", PatternTooComplex);
    const char* result = matchItems(ms, s, p);
    ms.depth--;
    return result;
}

const char* matchItems(MatchState& ms, const char* s, const char* p)
{
    for (;;) {
        switch (*p) {
        case '(':
            if (*(p + 1) == ')')
                return startCapture(ms, s, p + 2, CapturePosition);
            return startCapture(ms, s, p + 1, CaptureUnfinished);
        case ')':
            return endCapture(ms, s, p + 1);
        case '\0':
            return s;
        case '$':
            if (*(p + 1) == '\0')
                return s == ms.sourceEnd ? s : nullptr;
            break;
        case Escape:
            if (*(p + 1) == 'b') {
                s = matchBalance(ms, s, p + 2);
                if (!s)
                    return nullptr;
                p += 4;
                continue;
            }
            if (*(p + 1) == 'f') {
                p += 2;
                if (*p != '[')
                    ms.lua->luaL_error(ms.L, "missing '[' after '%%f' in pattern");
                const char* ep = classEnd(ms, p);
                // The set is scanned to its end, then for two characters.
                if (!ms.meter.count(3 * itemUnits(p, ep)))
                    return nullptr;
                const char previous = s == ms.sourceBegin ? '\0' : *(s - 1);
                if (matchBracketClass(ms, uchar(previous), p, ep - 1) || !matchBracketClass(ms, uchar(*s), p, ep - 1))
                    return nullptr;
                p = ep;
                continue;
            }
            if (std::isdigit(uchar(*(p + 1)))) {
                s = matchCapture(ms, s, uchar(*(p + 1)));
                if (!s)
                    return nullptr;
                p += 2;
                continue;
            }
            break;
        default:
            break;
        }
        // A single-character item, maybe repeated.
        const char* ep = classEnd(ms, p);
        // Scanned to its end, then for one character.
        if (!ms.meter.count(2 * itemUnits(p, ep)))
            return nullptr;
        const bool matched = s < ms.sourceEnd && singleMatch(ms, uchar(*s), p, ep);
        switch (*ep) {
        case '?': {
            if (matched) {
                const char* result = match(ms, s + 1, ep + 1);
                if (result)
                    return result;
                if (ms.meter.expired())
                    return nullptr;
            }
            p = ep + 1;
            continue;
        }
        case '*':
            return maxExpand(ms, s, p, ep);
        case '+':
            return matched ? maxExpand(ms, s + 1, p, ep) : nullptr;
        case '-':
            return minExpand(ms, s, p, ep);
        default:
            if (!matched)
                return nullptr;
            s++;
            p = ep;
            continue;
        }
    }
}

void pushOneCapture(MatchState& ms, int i, const char* s, const char* e)
{
    if (i >= ms.level) {
        if (i == 0) {
            ms.meter.countOrRaise(ms.L, static_cast<uint64_t>(e - s));
            ms.lua->lua_pushlstring(ms.L, s, static_cast<size_t>(e - s));
        } else {
            ms.lua->luaL_error(ms.L, "invalid capture index");
        }
        return;
    }
    const ptrdiff_t length = ms.capture[i].length;
    if (length == CaptureUnfinished)
        ms.lua->luaL_error(ms.L, "unfinished capture");
    if (length == CapturePosition) {
        ms.lua->lua_pushinteger(ms.L, ms.capture[i].init - ms.sourceBegin + 1);
        return;
    }
    ms.meter.countOrRaise(ms.L, static_cast<uint64_t>(length));
    ms.lua->lua_pushlstring(ms.L, ms.capture[i].init, static_cast<size_t>(length));
}

int pushCaptures(MatchState& ms, const char* s, const char* e)
{
    const int levels = (ms.level == 0 && s) ? 1 : ms.level;
    ms.lua->luaL_checkstack(ms.L, levels, "too many captures");
    for (int i = 0; i < levels; i++)
        pushOneCapture(ms, i, s, e);
    return levels;
}

ptrdiff_t relativePosition(ptrdiff_t position, size_t length)
{
    if (position < 0)
        position += static_cast<ptrdiff_t>(length) + 1;
    return position >= 0 ? position : 0;
}

Lua::Integer optionalInteger(const LuaModule& lua, lua_State* L, int index, Lua::Integer fallback)
{
    return lua.lua_type(L, index) <= Lua::typeNil ? fallback : lua.luaL_checkinteger(L, index);
}

// Whether a pattern has a special character anywhere (LuaJIT) or before
// its first zero byte (Lua 5.1).
bool hasSpecials(const MatchState& ms, const char* pattern, size_t length)
{
    if (!ms.luaJit)
        return std::strpbrk(pattern, Specials) != nullptr;
    for (size_t i = 0; i < length; ++i)
        if (pattern[i] != '\0' && std::strchr(Specials, pattern[i]))
            return true;
    return false;
}

int findOrMatch(lua_State* L, bool find)
{
    const LuaModule& lua = LuaInstance::currentModule();
    size_t sourceLength = 0, patternLength = 0;
    const char* source = lua.luaL_checklstring(L, 1, &sourceLength);
    const char* pattern = lua.luaL_checklstring(L, 2, &patternLength);
    const Lua::Integer first =
        lua.isLuaJit() ? optionalLibraryInt(L, lua, 3, 1) : optionalInteger(lua, L, 3, 1);
    ptrdiff_t init = relativePosition(first, sourceLength) - 1;
    if (init < 0)
        init = 0;
    else if (static_cast<size_t>(init) > sourceLength)
        init = static_cast<ptrdiff_t>(sourceLength);
    MatchState ms;
    beginMatchState(ms, lua, L, source, sourceLength);
    if (find && (lua.lua_toboolean(L, 4) || !hasSpecials(ms, pattern, patternLength))) {
        // A plain search (linear time): the pattern and the subject from
        // `init` are scanned at most once each.
        ScriptWorkMeter().countOrRaise(L, sourceLength - static_cast<size_t>(init) + patternLength);
        const void* found = patternLength == 0 ? source + init
                                               : ::memmem(source + init, sourceLength - static_cast<size_t>(init),
                                                          pattern, patternLength);
        if (found) {
            const ptrdiff_t at = static_cast<const char*>(found) - source;
            lua.lua_pushinteger(L, at + 1);
            lua.lua_pushinteger(L, at + static_cast<ptrdiff_t>(patternLength));
            return 2;
        }
        lua.lua_pushnil(L);
        return 1;
    }
    const bool anchor = *pattern == '^';
    if (anchor)
        pattern++;
    const char* s1 = source + init;
    do {
        ms.level = 0;
        const char* result = match(ms, s1, pattern);
        if (result) {
            if (find) {
                lua.lua_pushinteger(L, s1 - source + 1);
                lua.lua_pushinteger(L, result - source);
                return pushCaptures(ms, nullptr, nullptr) + 2;
            }
            return pushCaptures(ms, s1, result);
        }
        if (ms.meter.expired())
            ScriptWorkMeter::raise(L);
    } while (s1++ < ms.sourceEnd && !anchor);
    lua.lua_pushnil(L);
    return 1;
}

int stringFind(lua_State* L) { return findOrMatch(L, true); }
int stringMatch(lua_State* L) { return findOrMatch(L, false); }

int gmatchNext(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    size_t sourceLength = 0;
    const char* source = lua.lua_tolstring(L, Lua::upvalueIndex(1), &sourceLength);
    const char* pattern = lua.lua_tolstring(L, Lua::upvalueIndex(2), nullptr);
    MatchState ms;
    beginMatchState(ms, lua, L, source, sourceLength);
    for (const char* from = source + static_cast<size_t>(lua.lua_tointeger(L, Lua::upvalueIndex(3)));
         from <= ms.sourceEnd; from++) {
        ms.level = 0;
        const char* end = match(ms, from, pattern);
        if (end) {
            Lua::Integer next = end - source;
            if (end == from)
                next++; // an empty match: go on at least one character
            lua.lua_pushinteger(L, next);
            lua.lua_replace(L, Lua::upvalueIndex(3));
            return pushCaptures(ms, from, end);
        }
        if (ms.meter.expired())
            ScriptWorkMeter::raise(L);
    }
    return 0;
}

int stringGmatch(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    lua.luaL_checklstring(L, 1, nullptr);
    lua.luaL_checklstring(L, 2, nullptr);
    lua.lua_settop(L, 2);
    lua.lua_pushinteger(L, 0);
    lua.lua_pushcclosure(L, &libraryFunction<gmatchNext>, 3);
    return 1;
}

// The growing result of gsub: a block of Lua memory kept at a fixed stack
// slot (so the memory cap counts it and the collector frees it, whatever
// way the call ends); a larger block takes the slot as it grows. The bytes
// it copies count on the match's meter.
struct ResultBuffer {
    const LuaModule* lua;
    lua_State* L;
    ScriptWorkMeter* meter;
    int slot;
    char* data;
    size_t size;
    size_t capacity;
};

constexpr size_t FirstBufferBytes = 256;

void beginBuffer(ResultBuffer& buffer, const LuaModule& lua, lua_State* L, ScriptWorkMeter& meter)
{
    buffer.lua = &lua;
    buffer.L = L;
    buffer.meter = &meter;
    buffer.data = static_cast<char*>(lua.lua_newuserdata(L, FirstBufferBytes));
    buffer.slot = lua.lua_gettop(L);
    buffer.size = 0;
    buffer.capacity = FirstBufferBytes;
}

void addToBuffer(ResultBuffer& buffer, const char* text, size_t length)
{
    buffer.meter->countOrRaise(buffer.L, length);
    if (length > buffer.capacity - buffer.size) {
        buffer.meter->countOrRaise(buffer.L, buffer.size);
        size_t capacity = buffer.capacity * 2;
        if (capacity - buffer.size < length)
            capacity = buffer.size + length;
        auto* grown = static_cast<char*>(buffer.lua->lua_newuserdata(buffer.L, capacity));
        std::memcpy(grown, buffer.data, buffer.size);
        buffer.lua->lua_replace(buffer.L, buffer.slot);
        buffer.data = grown;
        buffer.capacity = capacity;
    }
    std::memcpy(buffer.data + buffer.size, text, length);
    buffer.size += length;
}

// Adds the string on top of the stack and pops it.
void addTopToBuffer(ResultBuffer& buffer)
{
    size_t length = 0;
    const char* text = buffer.lua->lua_tolstring(buffer.L, -1, &length);
    addToBuffer(buffer, text, length);
    buffer.lua->lua_settop(buffer.L, -2);
}

const char* typeName(int type)
{
    static constexpr const char* names[] = {"nil",   "boolean",  "userdata", "number", "string",
                                            "table", "function", "userdata", "thread"};
    return type >= Lua::typeNil && type <= Lua::typeThread ? names[type] : "no value";
}

void addReplacementString(MatchState& ms, ResultBuffer& buffer, const char* s, const char* e)
{
    size_t length = 0;
    const char* replacement = ms.lua->lua_tolstring(ms.L, 3, &length);
    for (size_t i = 0; i < length; i++) {
        // A long replacement of empty captures ("%0" over empty matches)
        // grows nothing, so the memory cap never ends it: each of its
        // characters counts.
        ms.meter.countOrRaise(ms.L, 1);
        if (replacement[i] != Escape) {
            addToBuffer(buffer, replacement + i, 1);
            continue;
        }
        i++;
        if (!std::isdigit(uchar(replacement[i]))) {
            addToBuffer(buffer, replacement + i, 1);
        } else if (replacement[i] == '0') {
            addToBuffer(buffer, s, static_cast<size_t>(e - s));
        } else {
            pushOneCapture(ms, replacement[i] - '1', s, e);
            addTopToBuffer(buffer);
        }
    }
}

void addReplacement(MatchState& ms, ResultBuffer& buffer, const char* s, const char* e)
{
    const LuaModule& lua = *ms.lua;
    lua_State* L = ms.L;
    switch (lua.lua_type(L, 3)) {
    case Lua::typeNumber:
    case Lua::typeString:
        addReplacementString(ms, buffer, s, e);
        return;
    case Lua::typeFunction: {
        lua.lua_pushvalue(L, 3);
        const int count = pushCaptures(ms, s, e);
        ScriptValueAccess(lua, L).callInRun(count, 1, "string.gsub");
        break;
    }
    default: // a table
        pushOneCapture(ms, 0, s, e);
        ScriptValueAccess(lua, L).indexInRun(3, "string.gsub");
        break;
    }
    if (!lua.lua_toboolean(L, -1)) {
        // nil or false keeps the original text.
        lua.lua_settop(L, -2);
        lua.lua_pushlstring(L, s, static_cast<size_t>(e - s));
    } else if (!lua.lua_isstring(L, -1)) {
        lua.luaL_error(L, "invalid replacement value (a %s)", typeName(lua.lua_type(L, -1)));
    }
    addTopToBuffer(buffer);
}

int stringGsub(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    size_t sourceLength = 0;
    const char* source = lua.luaL_checklstring(L, 1, &sourceLength);
    const char* pattern = lua.luaL_checklstring(L, 2, nullptr);
    const int replacementType = lua.lua_type(L, 3);
    // An int, as both run times read it (the low 32 bits of the integer).
    const int maxReplacements =
        static_cast<int>(optionalInteger(lua, L, 4, static_cast<Lua::Integer>(sourceLength) + 1));
    if (replacementType != Lua::typeNumber && replacementType != Lua::typeString &&
        replacementType != Lua::typeFunction && replacementType != Lua::typeTable)
        return lua.luaL_argerror(L, 3, "string/function/table expected");
    const bool anchor = *pattern == '^';
    if (anchor)
        pattern++;
    lua.lua_settop(L, 4);
    MatchState ms;
    beginMatchState(ms, lua, L, source, sourceLength);
    ResultBuffer buffer;
    beginBuffer(buffer, lua, L, ms.meter);
    const char* s = source;
    int replaced = 0;
    while (replaced < maxReplacements) {
        ms.level = 0;
        const char* e = match(ms, s, pattern);
        if (ms.meter.expired())
            ScriptWorkMeter::raise(L);
        if (e) {
            replaced++;
            addReplacement(ms, buffer, s, e);
        }
        if (e && e > s)
            s = e;
        else if (s < ms.sourceEnd)
            addToBuffer(buffer, s++, 1);
        else
            break;
        if (anchor)
            break;
    }
    addToBuffer(buffer, s, static_cast<size_t>(ms.sourceEnd - s));
    ms.meter.countOrRaise(L, buffer.size);
    lua.lua_pushlstring(L, buffer.data, buffer.size);
    lua.lua_pushinteger(L, replaced);
    return 2;
}

} // namespace

void registerPatterns(LuaFunctions& functions)
{
    functions.defineString("find", libraryFunction<stringFind>);
    functions.defineString("match", libraryFunction<stringMatch>);
    functions.defineString("gmatch", libraryFunction<stringGmatch>);
    functions.defineString("gsub", libraryFunction<stringGsub>);
}

} // namespace Plugin::ScriptApi
