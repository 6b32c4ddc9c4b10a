/*
 * Checks an ELF file's headers against its real size before the loader may map it. The checks run
 * from the outside in: file type and size, ELF header, the place of both header tables, then the
 * file range of the segments. Each step relies on the ones before it, so their order matters: the
 * program headers are read only once their count, entry size and position are known to be sound.
 * The first failure ends the check with its reason.
 */
#include "platform/dll/ElfCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace Platform::Dll {

namespace {

#if defined(__x86_64__)
constexpr uint16_t hostMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t hostMachine = EM_AARCH64;
#else
#error "no ELF machine number for this processor"
#endif

// More program headers than any linker writes: a count beyond it is damage.
constexpr uint16_t programHeaderMax = 4096;

// Closes the descriptor on every way out.
class Descriptor {
public:
    explicit Descriptor(int handle) : handle_(handle) {}
    ~Descriptor()
    {
        if (handle_ >= 0)
            ::close(handle_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return handle_; }

private:
    int handle_;
};

// Fills the whole buffer or fails. pread may return fewer bytes than asked, so the loop goes on
// from what is done; an interrupted call is repeated, and a return of 0, the end of the file,
// counts as failure.
bool readAt(int handle, void* buffer, size_t size, uint64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(handle, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Whether `count` items of `size` bytes from `offset` end inside a file of
// `fileSize` bytes, without overflowing.
bool liesInside(uint64_t offset, uint64_t count, uint64_t size, uint64_t fileSize)
{
    if (offset > fileSize)
        return false;
    // Dividing the room left avoids a product or sum that could wrap. With offset 64 and 13 items
    // of 56 bytes, a file of 792 bytes has room for 728 / 56 = 13 and passes; one of 791 has room
    // for 12 and fails. A size of 0 skips the division.
    if (size != 0 && count > (fileSize - offset) / size)
        return false;
    return true;
}

// Returns false so that a failed check can set the reason and leave in one statement.
bool refuse(std::string& reason, const std::string& path, const char* what)
{
    reason = path + ": " + what;
    return false;
}

} // namespace

bool checkSharedObjectFile(const std::string& path, std::string& reason)
{
    // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before fstat could
    // tell what the file is.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return refuse(reason, path, std::strerror(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return refuse(reason, path, std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return refuse(reason, path, "not a regular file");
    const uint64_t fileSize = static_cast<uint64_t>(status.st_size);

    Elf64_Ehdr header{};
    if (fileSize < sizeof header || !readAt(file.get(), &header, sizeof header, 0))
        return refuse(reason, path, "file too short for an ELF header");
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return refuse(reason, path, "not an ELF file");
    if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_machine != hostMachine)
        return refuse(reason, path, "not an ELF file of this machine (64-bit, little-endian, this processor)");
    if (header.e_type != ET_DYN)
        return refuse(reason, path, "not a shared object");
    if (header.e_ehsize != sizeof(Elf64_Ehdr))
        return refuse(reason, path, "damaged ELF header");

    // The table is read straight into an array of Elf64_Phdr, so the entry size must match
    // exactly. The limit on the count also bounds that array's memory.
    if (header.e_phnum == 0 || header.e_phnum > programHeaderMax || header.e_phentsize != sizeof(Elf64_Phdr))
        return refuse(reason, path, "damaged program header table");
    if (!liesInside(header.e_phoff, header.e_phnum, header.e_phentsize, fileSize))
        return refuse(reason, path, "program headers lie beyond the end of the file (cut short)");
    // The section headers are not loaded, but the linker writes them last:
    // a table beyond the end is the surest sign of a copy cut short.
    if (header.e_shnum != 0 &&
        (header.e_shentsize != sizeof(Elf64_Shdr) ||
         !liesInside(header.e_shoff, header.e_shnum, header.e_shentsize, fileSize)))
        return refuse(reason, path, "section headers lie beyond the end of the file (cut short)");

    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!readAt(file.get(), segments.data(), segments.size() * sizeof(Elf64_Phdr), header.e_phoff))
        return refuse(reason, path, "program headers could not be read");
    bool loadable = false;
    for (const Elf64_Phdr& segment : segments) {
        // Entries without file bytes have no range to check. A PT_LOAD of this kind is skipped
        // too, so it does not count as loadable.
        if (segment.p_type == PT_NULL || segment.p_type == PT_GNU_STACK || segment.p_filesz == 0)
            continue;
        loadable = loadable || segment.p_type == PT_LOAD;
        if (!liesInside(segment.p_offset, 1, segment.p_filesz, fileSize))
            return refuse(reason, path, "a segment lies beyond the end of the file (cut short)");
    }
    if (!loadable)
        return refuse(reason, path, "no loadable segment");
    return true;
}

} // namespace Platform::Dll
