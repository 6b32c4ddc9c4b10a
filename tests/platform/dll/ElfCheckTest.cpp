/*
 * Takes a real shared object from the system, damages a copy of it in one way per table row, and
 * checks that checkSharedObjectFile refuses the copy with a fitting reason. A refused file then
 * goes to loadLibrary, which must fail with the same text and leave nothing loaded. The helpers
 * view the raw bytes as ELF headers in place, so a damage function can change a single field or
 * find where the segments end. The undamaged copy runs through the same loop as the accepted case.
 */
#include "platform/dll/DynamicLibrary.h"
#include "platform/dll/ElfCheck.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <dlfcn.h>
#include <elf.h>

namespace {

// A shared object of this machine as the system installed it.
std::string systemLibraryFile()
{
    Dl_info info{};
    // std::cos is overloaded; the typed pointer selects the double version, whose address dladdr
    // can trace back to its file.
    double (*cosine)(double) = &std::cos;
    EXPECT_NE(::dladdr(reinterpret_cast<void*>(cosine), &info), 0);
    return info.dli_fname ? info.dli_fname : "";
}

// The reference points into the string's own buffer, so writing through it edits the file image.
// It is good only until the string is resized or assigned.
Elf64_Ehdr& headerOf(std::string& bytes) { return *reinterpret_cast<Elf64_Ehdr*>(bytes.data()); }

Elf64_Phdr& firstLoadOf(std::string& bytes)
{
    // Reads e_phoff and e_phnum from the bytes as they stand, so call this before damaging those
    // fields.
    const Elf64_Ehdr& header = headerOf(bytes);
    for (int i = 0; i < header.e_phnum; ++i) {
        auto& segment = *reinterpret_cast<Elf64_Phdr*>(bytes.data() + header.e_phoff + size_t(i) * sizeof(Elf64_Phdr));
        if (segment.p_type == PT_LOAD)
            return segment;
    }
    ADD_FAILURE() << "no loadable segment";
    // ADD_FAILURE marks the test as failed but does not leave the function, and a reference must
    // still be returned.
    return *reinterpret_cast<Elf64_Phdr*>(bytes.data() + header.e_phoff);
}

// Where the last byte any segment takes from the file ends.
size_t segmentsEnd(std::string& bytes)
{
    const Elf64_Ehdr& header = headerOf(bytes);
    size_t end = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        const auto& segment =
            *reinterpret_cast<const Elf64_Phdr*>(bytes.data() + header.e_phoff + size_t(i) * sizeof(Elf64_Phdr));
        // Takes the largest end, so the result does not depend on the order of the program
        // headers.
        if (segment.p_type == PT_LOAD)
            end = std::max<size_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

} // namespace

// The loader maps what the headers say: a file cut short faults inside it
// (SIGBUS), past any guard. Such a file, and one of another machine, is
// refused with the reason before the loader sees it.
TEST(ElfCheck, OnlyWholeSharedObjectsOfThisMachineReachTheLoader)
{
    ::Test::TempDir dir;
    const std::string whole = ::Test::readFile(systemLibraryFile());
    // The cuts below need a file longer than 3000 bytes; a small or unread file stops the test
    // here.
    ASSERT_GT(whole.size(), 8192u);
    struct Case {
        const char* name;
        std::function<void(std::string& bytes)> damage;
        const char* reason; // empty: accepted
    };
    // The offsets are chosen to fail narrowly. With e_phoff at size - 8, just 8 bytes remain for a
    // 56-byte program header. With e_phoff at 2^64 - 9, adding one 56-byte header wraps round to
    // 47, so a plain "offset + size <= file size" test would let it pass.
    const Case cases[] = {
        {"whole", [](std::string&) {}, ""},
        {"cut after 3000 bytes", [](std::string& bytes) { bytes.resize(3000); }, "cut short"},
        {"cut inside the ELF header", [](std::string& bytes) { bytes.resize(40); }, "too short"},
        {"cut one byte before its last segment ends",
         [](std::string& bytes) {
             // With no section headers declared, the cut cannot be refused on their account and
             // has to be noticed by the segment check.
             headerOf(bytes).e_shnum = 0;
             bytes.resize(segmentsEnd(bytes) - 1);
         },
         "segment"},
        {"a segment past the end",
         [](std::string& bytes) { firstLoadOf(bytes).p_filesz = bytes.size() * 2; }, "segment"},
        {"program headers past the end",
         [](std::string& bytes) { headerOf(bytes).e_phoff = bytes.size() - 8; }, "program headers"},
        {"section headers past the end",
         [](std::string& bytes) { headerOf(bytes).e_shoff = bytes.size(); }, "section headers"},
        {"headers whose end overflows",
         [](std::string& bytes) { headerOf(bytes).e_phoff = ~Elf64_Off(0) - 8; }, "program headers"},
        {"32-bit", [](std::string& bytes) { headerOf(bytes).e_ident[EI_CLASS] = ELFCLASS32; }, "this machine"},
        {"big-endian", [](std::string& bytes) { headerOf(bytes).e_ident[EI_DATA] = ELFDATA2MSB; }, "this machine"},
        {"another processor", [](std::string& bytes) { headerOf(bytes).e_machine = EM_RISCV; }, "this machine"},
        {"a program, not a shared object", [](std::string& bytes) { headerOf(bytes).e_type = ET_EXEC; },
         "not a shared object"},
        {"not ELF at all", [](std::string& bytes) { bytes = "MZ" + std::string(200, '\0'); }, "not an ELF file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy per case keeps one damage from leaking into the next.
        std::string bytes = whole;
        c.damage(bytes);
        const std::string path = (dir / (std::string(c.name) + ".plf2")).string();
        ::Test::writeFile(path, bytes);
        std::string reason;
        const bool accepted = Platform::Dll::checkSharedObjectFile(path, reason);
        if (!*c.reason) {
            EXPECT_TRUE(accepted) << reason;
            continue;
        }
        EXPECT_FALSE(accepted);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // rfind with position 0 tests for a prefix: the reason has to begin with the file's path.
        EXPECT_EQ(reason.rfind(path, 0), 0u) << reason;
        // The loader is never asked: the file stays unmapped.
        std::string error;
        // Widening char by char is right just for ASCII paths; the case names keep to that.
        const std::wstring wide(path.begin(), path.end());
        EXPECT_EQ(Platform::Dll::loadLibrary(wide, error), nullptr);
        EXPECT_EQ(error, reason);
        EXPECT_FALSE(Platform::Dll::isLibraryLoaded(wide));
    }
}
