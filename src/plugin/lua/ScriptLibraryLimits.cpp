// table.sort, table.concat, table.insert and string.rep of the script
// states. The run-time limit is a hook, and a hook never runs inside one
// call of a C function, so each library function a script may call must
// end in a time bounded by what it was given, or look at the limit itself.
// The run times' own versions of these do neither well enough:
//
// - table.sort is a quicksort with a median-of-three pivot: an order made
//   against it (McIlroy's adversary) takes it quadratic time, minutes for a
//   table of a hundred thousand numbers, inside one call. This one is the
//   same quicksort, so that every order comes out exactly as the run
//   time's own sorts it (equal keys, the calls of the order function, the
//   errors), and it counts its comparisons on a ScriptWorkMeter, and the
//   bytes of the strings `<` compares (one string of hundreds of megabytes,
//   many times in a table, takes that long at every comparison): an order
//   that would take longer than the run-time limit ends at the limit. The
//   order function and the `__lt` metamethods are called as the library
//   calls them, inside the script's run, where the hook limits them.
// - table.insert moves every value from its position to the table's end,
//   and the position may lie two billion places below the first value:
//   one call moves nils for a minute. This one makes the same moves, and
//   counts them on a ScriptWorkMeter.
// - string.rep repeats its string once per count even when the string is
//   empty: string.rep("", 2^31 - 1) loops for seconds with nothing to
//   allocate. This one answers an empty result at once, refuses a result
//   no run time can hold, and builds the rest by doubling in one block.
// - Lua 5.1 builds the results of string.rep and table.concat in pieces of
//   a few kilobytes that it joins again and again: a few hundred megabytes
//   take seconds in one call. These copy each byte once (table.concat
//   measures first, then copies), and count the values read and the bytes
//   copied on a ScriptWorkMeter.
// - loadstring and load hand the whole text to the parser, which runs
//   without the hook: a hundred megabytes parse for seconds in one call.
//   These give the run time's own `load`, run in their own frame, the text
//   (or what the script's reader function returns) in pieces of
//   TextPieceBytes and look at the limit before each piece; the parsing,
//   the messages and the results stay the run time's own. Where a state
//   takes source text only, a precompiled chunk is refused at its first
//   byte.
//
// The quicksort is taken from the Lua 5.1 table library, used under the
// following notice:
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
// Errors are raised by the run time (longjmp under Lua 5.1), so nothing here
// holds an object with a destructor while it may raise: the sort's state is
// plain data and the values live on the Lua stack.
#include "plugin/LuaFunctions.h"
#include "plugin/LuaGuard.h"
#include "plugin/LuaMemoryCap.h"
#include "plugin/LuaModule.h"
#include "plugin/ScriptValueAccess.h"
#include "plugin/lua/LuaInstance.h"
#include "plugin/lua/ScriptApi.h"
#include "plugin/lua/ScriptArguments.h"
#include "plugin/lua/ScriptWorkMeter.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Plugin::ScriptApi {

namespace {

// --- table.sort ---

constexpr int TableArgument = 1;
constexpr int OrderArgument = 2;
// Stack slots the sort takes at most at once (values and a call of the
// order function), as the library's own reserves.
constexpr int SortStackSlots = 40;
// The work of one comparison (two table reads and a `<` or a call of the
// order function), in the meter's units; the bytes of two strings compared
// count on top.
constexpr uint64_t ComparisonUnits = 64;
constexpr const char* InvalidOrder = "invalid order function for sorting";

struct SortState {
    const LuaModule* lua;
    lua_State* L;
    bool ordered; // an order function was given
    ScriptWorkMeter meter;
};

const char* typeName(int type)
{
    static constexpr const char* names[] = {"nil",   "boolean",  "userdata", "number", "string",
                                            "table", "function", "userdata", "thread"};
    return type >= Lua::typeNil && type <= Lua::typeThread ? names[type] : "no value";
}

// Raises the library's "bad argument" error unless the argument is of the
// type; the message names the type given.
void checkType(const LuaModule& lua, lua_State* L, int index, int type)
{
    if (lua.lua_type(L, index) == type)
        return;
    char message[64];
    std::snprintf(message, sizeof message, "%s expected, got %s", typeName(type), typeName(lua.lua_type(L, index)));
    lua.luaL_argerror(L, index, message);
}

void pushAt(SortState& s, Lua::Integer position)
{
    ScriptValueAccess(*s.lua, s.L).getElement(TableArgument, static_cast<int>(position));
}

// Pops the two values on top into the positions: the top one into `i`, the
// one below into `j`.
void setTwo(SortState& s, Lua::Integer i, Lua::Integer j)
{
    const ScriptValueAccess values(*s.lua, s.L);
    values.setElement(TableArgument, static_cast<int>(i));
    values.setElement(TableArgument, static_cast<int>(j));
}

void pop(SortState& s, int count)
{
    s.lua->lua_settop(s.L, -count - 1);
}

// Whether the value at stack index `a` sorts before the one at `b` (both
// relative to the top): the script's order function, else `<` with its
// metamethods.
bool lessThan(SortState& s, int a, int b)
{
    if (!s.ordered) {
        // `<` on two strings compares them byte by byte.
        uint64_t units = ComparisonUnits;
        if (s.lua->lua_type(s.L, a) == Lua::typeString && s.lua->lua_type(s.L, b) == Lua::typeString)
            units += std::min(s.lua->lua_objlen(s.L, a), s.lua->lua_objlen(s.L, b));
        s.meter.countOrRaise(s.L, units);
        return ScriptValueAccess(*s.lua, s.L).lessThanInRun(a, b, "table.sort");
    }
    s.meter.countOrRaise(s.L, ComparisonUnits);
    s.lua->lua_pushvalue(s.L, OrderArgument);
    s.lua->lua_pushvalue(s.L, a - 1);
    s.lua->lua_pushvalue(s.L, b - 2);
    ScriptValueAccess(*s.lua, s.L).callInRun(2, 1, "table.sort");
    const bool result = s.lua->lua_toboolean(s.L, -1) != 0;
    pop(s, 1);
    return result;
}

// The library's quicksort of [l, u].
void quickSort(SortState& s, Lua::Integer l, Lua::Integer u)
{
    while (l < u) {
        // Sort a[l], a[(l+u)/2] and a[u].
        pushAt(s, l);
        pushAt(s, u);
        if (lessThan(s, -1, -2)) // a[u] < a[l]?
            setTwo(s, l, u);
        else
            pop(s, 2);
        if (u - l == 1)
            break;
        Lua::Integer i = l + (u - l) / 2;
        pushAt(s, i);
        pushAt(s, l);
        if (lessThan(s, -2, -1)) { // a[i] < a[l]?
            setTwo(s, i, l);
        } else {
            pop(s, 1);
            pushAt(s, u);
            if (lessThan(s, -1, -2)) // a[u] < a[i]?
                setTwo(s, i, u);
            else
                pop(s, 2);
        }
        if (u - l == 2)
            break;
        // The pivot P = a[i] goes to u - 1; a[l] <= P == a[u-1] <= a[u].
        pushAt(s, i);
        s.lua->lua_pushvalue(s.L, -1);
        pushAt(s, u - 1);
        setTwo(s, i, u - 1);
        i = l;
        Lua::Integer j = u - 1;
        for (;;) { // invariant: a[l..i] <= P <= a[j..u]
            while (pushAt(s, ++i), lessThan(s, -1, -2)) {
                if (i > u)
                    s.lua->luaL_error(s.L, "%s", InvalidOrder);
                pop(s, 1);
            }
            while (pushAt(s, --j), lessThan(s, -3, -1)) {
                if (j < l)
                    s.lua->luaL_error(s.L, "%s", InvalidOrder);
                pop(s, 1);
            }
            if (j < i) {
                pop(s, 3);
                break;
            }
            setTwo(s, i, j);
        }
        pushAt(s, u - 1);
        pushAt(s, i);
        setTwo(s, u - 1, i);
        // a[l..i-1] <= a[i] == P <= a[i+1..u]: the smaller side recursively,
        // the larger one in this loop.
        if (i - l < u - i) {
            j = l;
            i = i - 1;
            l = i + 2;
        } else {
            j = i + 1;
            i = u;
            u = j - 2;
        }
        quickSort(s, j, i);
    }
}

int tableSort(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    checkType(lua, L, TableArgument, Lua::typeTable);
    // The length as the library reads it (no `__len`); positions are ints
    // to the run times' raw accessors.
    const size_t length = lua.lua_objlen(L, TableArgument);
    const Lua::Integer n = length > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<Lua::Integer>(length);
    lua.luaL_checkstack(L, SortStackSlots, "");
    const bool ordered = lua.lua_type(L, OrderArgument) > Lua::typeNil;
    if (ordered)
        checkType(lua, L, OrderArgument, Lua::typeFunction);
    lua.lua_settop(L, OrderArgument);
    SortState s{&lua, L, ordered, ScriptWorkMeter()};
    quickSort(s, 1, n);
    return 0;
}

// --- results built in one block ---

// The work of reading one table value, in the meter's units; its bytes
// count on top.
constexpr uint64_t ValueUnits = 16;

// A block of Lua memory for a result of `size` bytes, on the stack (so the
// memory cap counts it and the collector frees it whatever way the call
// ends); the string is made from it with lua_pushlstring. Lua 5.1's own
// string buffer grows in pieces of a few kilobytes that it joins again and
// again, seconds for a few hundred megabytes; this costs one copy.
// A result larger than a state may hold fails as the run times' own
// functions fail then, with their memory error.
char* newBlock(const LuaModule& lua, lua_State* L, uint64_t size)
{
    if (size > LuaMemoryCap::limit())
        LuaMemoryCap::raiseMemoryError(lua, L);
    return static_cast<char*>(lua.lua_newuserdata(L, size > 0 ? static_cast<size_t>(size) : 1));
}

// --- string.rep ---

constexpr int RepeatedArgument = 1;
constexpr int CountArgument = 2;
constexpr int SeparatorArgument = 3;

// string.rep, whose count is an int of the library's (checkLibraryInt).
// LuaJIT puts its third argument between the copies; Lua 5.1 takes none.
int stringRep(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    size_t length = 0;
    const char* text = lua.luaL_checklstring(L, RepeatedArgument, &length);
    const int count = checkLibraryInt(L, lua, CountArgument);
    const bool separated = lua.isLuaJit() && lua.lua_type(L, SeparatorArgument) > Lua::typeNil;
    size_t separatorLength = 0;
    const char* separator = separated ? lua.luaL_checklstring(L, SeparatorArgument, &separatorLength) : "";
    if (count <= 0 || length + separatorLength == 0) {
        lua.lua_pushlstring(L, "", 0);
        return 1;
    }
    // Every copy but the last is followed by the separator, which the
    // block takes too.
    const uint64_t unit = static_cast<uint64_t>(length) + separatorLength;
    const uint64_t full = static_cast<uint64_t>(count) * unit;
    // The result is bounded by the memory cap, but a loop of calls each
    // making a large one is not, in instructions.
    ScriptWorkMeter().countOrRaise(L, full);
    // Copies of (text, separator), doubling what is there already; the
    // last separator is cut off.
    char* block = newBlock(lua, L, full);
    std::memcpy(block, text, length);
    std::memcpy(block + length, separator, separatorLength);
    for (uint64_t filled = unit; filled < full;) {
        const uint64_t more = std::min(filled, full - filled);
        std::memcpy(block + filled, block, static_cast<size_t>(more));
        filled += more;
    }
    lua.lua_pushlstring(L, block, static_cast<size_t>(full - separatorLength));
    return 1;
}

// --- table.insert ---

constexpr int InsertTableArgument = 1;
constexpr int InsertPositionArgument = 2;
constexpr int ValueOnlyArguments = 2;
constexpr int PositionAndValueArguments = 3;

// The run times' own table.insert: the values from the position up to the
// end move up by one, read and written raw, from the end down. The
// position is an int of the library's (checkLibraryInt) and may lie far
// below the table's first value: table.insert({}, -2^31 + 2, v) moves two
// billion nils, for a minute, inside one call. The moves count on a
// ScriptWorkMeter, so that such a call ends at the limit.
int tableInsert(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    const ScriptValueAccess table(lua, L);
    checkType(lua, L, InsertTableArgument, Lua::typeTable);
    const int end = static_cast<int>(lua.lua_objlen(L, InsertTableArgument)) + 1;
    int position = end;
    switch (lua.lua_gettop(L)) {
    case ValueOnlyArguments:
        break;
    case PositionAndValueArguments: {
        position = checkLibraryInt(L, lua, InsertPositionArgument);
        ScriptWorkMeter meter;
        for (int at = end; at > position; --at) {
            meter.countOrRaise(L, ValueUnits);
            table.getElement(InsertTableArgument, at - 1);
            table.setElement(InsertTableArgument, at);
        }
        break;
    }
    default:
        return lua.luaL_error(L, "wrong number of arguments to 'insert'");
    }
    table.setElement(InsertTableArgument, position);
    return 0;
}

// --- table.concat ---

constexpr int ConcatTableArgument = 1;
constexpr int ConcatSeparatorArgument = 2;
constexpr int FirstArgument = 3;
constexpr int LastArgument = 4;

// The values first..last of the table joined by the separator, as the run
// times' own: every value a string or a number, read raw. The positions
// are ints of the library's (checkLibraryInt); LuaJIT checks the table
// before the separator, Lua 5.1 after it.
int tableConcat(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    if (lua.isLuaJit())
        checkType(lua, L, ConcatTableArgument, Lua::typeTable);
    size_t separatorLength = 0;
    const char* separator = lua.lua_type(L, ConcatSeparatorArgument) > Lua::typeNil
                                ? lua.luaL_checklstring(L, ConcatSeparatorArgument, &separatorLength)
                                : "";
    checkType(lua, L, ConcatTableArgument, Lua::typeTable);
    const Lua::Integer first = optionalLibraryInt(L, lua, FirstArgument, 1);
    const Lua::Integer last = optionalLibraryInt(
        L, lua, LastArgument, static_cast<int>(lua.lua_objlen(L, ConcatTableArgument)));
    if (first > last) {
        lua.lua_pushlstring(L, "", 0);
        return 1;
    }
    // The length first, so that the result is copied once. What is copied
    // counts as it is measured.
    ScriptWorkMeter meter;
    uint64_t total = 0;
    for (Lua::Integer position = first; position <= last; ++position) {
        meter.countOrRaise(L, ValueUnits);
        ScriptValueAccess(lua, L).getElement(ConcatTableArgument, static_cast<int>(position));
        if (!lua.lua_isstring(L, -1))
            return lua.luaL_error(L, "invalid value (%s) at index %d in table for 'concat'",
                                  typeName(lua.lua_type(L, -1)), static_cast<int>(position));
        size_t length = 0;
        lua.lua_tolstring(L, -1, &length);
        lua.lua_settop(L, -2);
        const size_t added = length + (position < last ? separatorLength : 0);
        total += added;
        meter.countOrRaise(L, added);
    }
    char* block = newBlock(lua, L, total);
    uint64_t at = 0;
    for (Lua::Integer position = first; position <= last; ++position) {
        ScriptValueAccess(lua, L).getElement(ConcatTableArgument, static_cast<int>(position));
        size_t length = 0;
        const char* value = lua.lua_tolstring(L, -1, &length);
        // Nothing ran between the two walks that could change the table;
        // the copy stays inside the block all the same.
        length = static_cast<size_t>(std::min<uint64_t>(length, total - at));
        std::memcpy(block + at, value, length);
        at += length;
        lua.lua_settop(L, -2);
        if (position < last) {
            const size_t gap = static_cast<size_t>(std::min<uint64_t>(separatorLength, total - at));
            std::memcpy(block + at, separator, gap);
            at += gap;
        }
    }
    lua.lua_pushlstring(L, block, static_cast<size_t>(at));
    return 1;
}

// --- loadstring and load ---

// Bytes of text the parser is given between two looks at the clock: a few
// milliseconds of parsing.
constexpr size_t TextPieceBytes = size_t{1} << 16;
constexpr int SourceArgument = 1;
constexpr int ChunkNameArgument = 2;
constexpr int ModeArgument = 3;
constexpr int EnvironmentArgument = 4;
// The upvalues of a piece reader: the script's reader function (nil for a
// text), the text being handed out, how much of it was handed out, and
// whether the first byte of the chunk is still to come.
constexpr int ReaderFunctionUpvalue = 1;
constexpr int ReaderTextUpvalue = 2;
constexpr int ReaderOffsetUpvalue = 3;
constexpr int ReaderFirstUpvalue = 4;
constexpr int ReaderUpvalues = 4;
// The first byte of a precompiled chunk.
constexpr char PrecompiledMark = '\x1b';
constexpr const char* PrecompiledRefused = "precompiled chunks are not accepted";

// The reader the run time's own `load` calls for the next piece: the rest
// of the text in pieces, then, with a reader function, what it returns
// next in pieces. Nil and "" end the text, and a value that is no string
// goes back as it came, for `load` to refuse with its own message. An
// error here (the limit's, the script reader's, or the refusal of a
// precompiled chunk where the state takes source text only) ends the
// load, which answers it as its result.
int pieceReader(lua_State* L)
{
    const LuaModule& lua = LuaInstance::currentModule();
    if (LuaInstance::pastRunTimeLimit())
        LuaInstance::raiseRunTimeExceeded(L, 1);
    const int textUpvalue = Lua::upvalueIndex(ReaderTextUpvalue);
    size_t length = 0;
    const char* text = lua.lua_type(L, textUpvalue) == Lua::typeString ? lua.lua_tolstring(L, textUpvalue, &length)
                                                                       : nullptr;
    size_t offset = static_cast<size_t>(lua.lua_tointeger(L, Lua::upvalueIndex(ReaderOffsetUpvalue)));
    if (!text || offset >= length) {
        if (lua.lua_type(L, Lua::upvalueIndex(ReaderFunctionUpvalue)) != Lua::typeFunction) {
            lua.lua_pushnil(L);
            return 1;
        }
        lua.lua_pushvalue(L, Lua::upvalueIndex(ReaderFunctionUpvalue));
        ScriptValueAccess(lua, L).callInRun(0, 1, "load");
        const int type = lua.lua_type(L, -1);
        if (type != Lua::typeString && type != Lua::typeNumber)
            return 1;
        // A number becomes its text in place, as the run times read it.
        lua.lua_tolstring(L, -1, &length);
        if (length == 0)
            return 1;
        lua.lua_replace(L, textUpvalue);
        text = lua.lua_tolstring(L, textUpvalue, &length);
        offset = 0;
    }
    if (lua.lua_toboolean(L, Lua::upvalueIndex(ReaderFirstUpvalue))) {
        if (text[offset] == PrecompiledMark && LuaFunctions::refusesPrecompiledChunks(lua, L))
            return lua.luaL_error(L, "%s", PrecompiledRefused);
        lua.lua_pushboolean(L, 0);
        lua.lua_replace(L, Lua::upvalueIndex(ReaderFirstUpvalue));
    }
    const size_t piece = std::min(TextPieceBytes, length - offset);
    lua.lua_pushinteger(L, static_cast<Lua::Integer>(offset + piece));
    lua.lua_replace(L, Lua::upvalueIndex(ReaderOffsetUpvalue));
    lua.lua_pushlstring(L, text + offset, piece);
    return 1;
}

// Ends the run with the limit's error once the run has passed its limit: a
// load answers an error inside it (the reader's) as its result.
void endIfTimedOut(lua_State* L)
{
    if (const LuaInstance* running = LuaInstance::current(); running && running->timedOut())
        LuaInstance::raiseRunTimeExceeded(L, 1);
}

void checkOptionalString(const LuaModule& lua, lua_State* L, int index)
{
    if (lua.lua_type(L, index) > Lua::typeNil)
        lua.luaL_checklstring(L, index, nullptr);
}

// loadstring (`text` true) and load. The arguments are checked as the run
// time's own function checks them, in the same order; then the source goes
// into a piece reader, a text's chunk name (the text, unless one is given)
// is set, and the run time's own `load` runs in this function's frame, as
// if the script had called it: its parsing, its messages and the names
// and positions in them are the run time's own. (LuaJIT's load and
// loadstring are one function that takes a text or a reader, a mode and an
// environment; Lua 5.1's load takes a reader only.)
int loadInPieces(lua_State* L, bool text)
{
    const LuaModule& lua = LuaInstance::currentModule();
    bool fromText = false;
    if (lua.isLuaJit()) {
        checkOptionalString(lua, L, ChunkNameArgument);
        checkOptionalString(lua, L, ModeArgument);
        const int type = lua.lua_type(L, SourceArgument);
        fromText = type == Lua::typeString || type == Lua::typeNumber;
        if (!fromText)
            checkType(lua, L, SourceArgument, Lua::typeFunction);
    } else if (text) {
        lua.luaL_checklstring(L, SourceArgument, nullptr);
        checkOptionalString(lua, L, ChunkNameArgument);
        fromText = true;
    } else {
        checkOptionalString(lua, L, ChunkNameArgument);
        checkType(lua, L, SourceArgument, Lua::typeFunction);
    }
    LuaFunctions::pushOriginal(lua, L, "_G", "load");
    const Lua::CFunction ownLoad = lua.lua_tocfunction(L, -1);
    lua.lua_settop(L, -2);
    if (!ownLoad)
        return lua.luaL_error(L, "%s", "load is not available");
    lua.lua_settop(L, EnvironmentArgument);
    if (fromText) {
        lua.luaL_checklstring(L, SourceArgument, nullptr); // a number becomes its text
        if (lua.lua_type(L, ChunkNameArgument) <= Lua::typeNil) {
            lua.lua_pushvalue(L, SourceArgument);
            lua.lua_replace(L, ChunkNameArgument);
        }
        lua.lua_pushnil(L);
        lua.lua_pushvalue(L, SourceArgument);
    } else {
        lua.lua_pushvalue(L, SourceArgument);
        lua.lua_pushnil(L);
    }
    lua.lua_pushinteger(L, 0);
    lua.lua_pushboolean(L, 1);
    lua.lua_pushcclosure(L, libraryFunction<pieceReader>, ReaderUpvalues);
    lua.lua_replace(L, SourceArgument);
    const int results = ownLoad(L);
    endIfTimedOut(L);
    return results;
}

int loadString(lua_State* L)
{
    return loadInPieces(L, true);
}

int load(lua_State* L)
{
    return loadInPieces(L, false);
}

} // namespace

void registerLibraryLimits(LuaFunctions& functions)
{
    functions.defineBase("loadstring", libraryFunction<loadString>);
    functions.defineBase("load", libraryFunction<load>);
    functions.defineTable("sort", libraryFunction<tableSort>);
    functions.defineTable("concat", libraryFunction<tableConcat>);
    functions.defineTable("insert", libraryFunction<tableInsert>);
    functions.defineString("rep", libraryFunction<stringRep>);
}

} // namespace Plugin::ScriptApi
