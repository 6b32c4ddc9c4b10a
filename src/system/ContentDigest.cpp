/*
 * Hashes a byte stream in fixed blocks, each seeded with the hash before it, and keeps the
 * unfinished rest in pending_, which stays shorter than a block between calls.
 */
#include "system/ContentDigest.h"

#include <QHashFunctions>

#include <algorithm>

namespace System {

namespace {

// Each block's hash seeds the next: the order of the blocks counts.
uint64_t chained(uint64_t seed, const char* data, size_t size)
{
    return static_cast<uint64_t>(qHashBits(data, size, static_cast<size_t>(seed)));
}

} // namespace

void ContentDigest::add(std::string_view bytes)
{
    size_ += bytes.size();
    if (!pending_.empty()) {
        // Tops up the started block first. With 34464 bytes pending, an add of 40000 gives 31072
        // to complete 65536, and the other 8928 become the new rest.
        const size_t taken = std::min(bytes.size(), blockSize - pending_.size());
        pending_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        // Must return here, or the assign at the end would replace the pending bytes with nothing.
        if (pending_.size() < blockSize)
            return;
        hash_ = chained(hash_, pending_.data(), pending_.size());
        pending_.clear();
    }
    while (bytes.size() >= blockSize) {
        hash_ = chained(hash_, bytes.data(), blockSize);
        bytes.remove_prefix(blockSize);
    }
    pending_.assign(bytes);
}

ContentDigest::Value ContentDigest::value() const
{
    if (pending_.empty())
        return {size_, hash_};
    // Hashes the rest without storing the result, so later adds carry on from whole blocks.
    return {size_, chained(hash_, pending_.data(), pending_.size())};
}

ContentDigest::Value ContentDigest::of(std::string_view bytes)
{
    ContentDigest digest;
    digest.add(bytes);
    return digest.value();
}

} // namespace System
