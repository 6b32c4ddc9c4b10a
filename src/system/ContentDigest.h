#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace System {

// A quick fingerprint of a byte sequence: its length and a 64-bit hash, the
// same however the bytes are fed in. It tells whether a file still holds
// the bytes this program wrote or read, at memory speed. It is no defence
// against a collision made on purpose, and its hash may differ between
// builds of the program: it is kept in memory only, never stored.
class ContentDigest {
public:
    struct Value {
        uint64_t size = 0;
        uint64_t hash = 0;
        bool operator==(const Value& other) const { return size == other.size && hash == other.hash; }
        bool operator!=(const Value& other) const { return !(*this == other); }
    };

    void add(std::string_view bytes);
    // The digest of everything added so far; more may be added after.
    Value value() const;

    static Value of(std::string_view bytes);

private:
    // The hash runs over blocks of this size, so that where the caller cut
    // the bytes does not change it; only a block's rest is copied.
    static constexpr size_t blockSize = 64 * 1024;

    std::string pending_;
    uint64_t size_ = 0;
    uint64_t hash_ = 0;
};

} // namespace System
