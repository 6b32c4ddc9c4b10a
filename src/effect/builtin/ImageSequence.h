#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Effect {

// The numbered files beside a chosen image file ("img0005.png" with
// "img0006.png" … beside it): the files from the chosen number upwards,
// found once and looked up per frame. Thread-safe: the render workers and
// the editing thread may use one index at once.
class ImageSequence {
public:
    // Forgets the scan; the next lookup lists the files again.
    void invalidate();
    // The file for sequence number `number`: the nearest number at or below
    // it (but not below the chosen one) that exists, numbers past the last
    // showing the last. `path` itself when it is not numbered or no file is
    // found.
    std::wstring fileFor(const std::wstring& path, int64_t number);
    // The file `offset` numbers after the chosen one: the sequence played
    // one file per frame.
    std::wstring fileAfterFirst(const std::wstring& path, int64_t offset);

    int32_t first() const { return first_; }
    int32_t last() const { return last_; }

private:
    void scanLocked(const std::wstring& path);
    std::wstring lookUpLocked(const std::wstring& path, int64_t number) const;

    std::mutex mutex_;
    bool scanned_ = false;
    std::wstring scannedPath_;
    int32_t first_ = 0;
    int32_t last_ = 0;
    std::wstring prefix_;
    std::wstring suffix_;
    // Sequence number → its digits as written in the file name.
    std::unordered_map<int32_t, std::wstring> digits_;
};

} // namespace Effect
