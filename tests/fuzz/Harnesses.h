#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// One harness per reader of outside input: each hands the bytes to the
// reader as the program would (from memory, or as a file of the reader's
// kind) and reads everything the reader then offers. A reader may refuse
// the input with an error; any crash, leak, hang or sanitizer report is a
// finding. The same harnesses run under libFuzzer and in the replay test.
namespace Fuzz {

using Harness = void (*)(const uint8_t* data, size_t size);

struct Reader {
    const char* name;
    Harness run;
    // Needs a process of its own: it makes the program's effect registry,
    // and the first registry of a process is the one every reader uses.
    bool ownProcess = false;
};

std::span<const Reader> readers();
const Reader* findReader(std::string_view name);

} // namespace Fuzz
