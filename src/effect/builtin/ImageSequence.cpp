/*
 * Finds the numbered files beside a chosen one and answers which of them stands for a given
 * number. The public lookups take the mutex, rescan if the index was invalidated or the path
 * differs from the last one, then search the digits map. An empty map means there is no usable
 * sequence, and the chosen path itself is returned.
 */
#include "effect/builtin/ImageSequence.h"

#include "system/TextPatterns.h"
#include "system/File.h"

#include <algorithm>
#include <limits>
#include <regex>

namespace Effect {

namespace {

// The number of a digits text; false when it does not fit 32 bits.
bool toNumber(const std::wstring& digits, int32_t& number)
{
    if (digits.empty())
        return false;
    // The check after each digit keeps the value below 2^31, so the next multiplication cannot
    // overflow 64 bits. Leading zeros vanish: "0005" becomes 5.
    int64_t value = 0;
    for (wchar_t c : digits) {
        value = value * 10 + (c - L'0');
        if (value > std::numeric_limits<int32_t>::max())
            return false;
    }
    number = int32_t(value);
    return true;
}

} // namespace

void ImageSequence::invalidate()
{
    std::lock_guard lock(mutex_);
    scanned_ = false;
}

// The caller must hold the mutex. The scan is marked done before the early returns, so a path
// without a number is not examined again on each frame.
void ImageSequence::scanLocked(const std::wstring& path)
{
    digits_.clear();
    first_ = last_ = 0;
    scanned_ = true;
    scannedPath_ = path;
    std::wsmatch match;
    if (!std::regex_match(path, match, System::TextPattern::numberedFileName()))
        return;
    prefix_ = match[1].str();
    suffix_ = match[3].str();
    int32_t chosen = 0;
    if (!toNumber(match[2].str(), chosen))
        return;
    first_ = last_ = chosen;
    // Listed entries are compared by file name: the listing may spell the
    // folder differently from the chosen path.
    const size_t slash = prefix_.find_last_of(L"/\\");
    const std::wstring namePrefix = slash == std::wstring::npos ? prefix_ : prefix_.substr(slash + 1);
    // The wildcard also lets through names such as "img_a.png", so each entry is checked again
    // below.
    for (const auto& entry : System::File::findFilesByPattern(prefix_ + L"*" + suffix_)) {
        const size_t cut = entry.path.find_last_of(L"/\\");
        const std::wstring name = cut == std::wstring::npos ? entry.path : entry.path.substr(cut + 1);
        // The name must be longer than prefix and suffix together: this leaves at least one
        // character for the number and keeps the two from overlapping in the substr below.
        if (name.size() <= namePrefix.size() + suffix_.size() || name.compare(0, namePrefix.size(), namePrefix) != 0 ||
            name.compare(name.size() - suffix_.size(), suffix_.size(), suffix_) != 0)
            continue;
        const std::wstring digits = name.substr(namePrefix.size(), name.size() - namePrefix.size() - suffix_.size());
        if (digits.find_first_not_of(L"0123456789") != std::wstring::npos)
            continue;
        int32_t number = 0;
        // A single number too large for 32 bits gives up the whole sequence; the emptied map makes
        // lookups return the chosen path.
        if (!toNumber(digits, number)) {
            digits_.clear();
            first_ = last_ = 0;
            return;
        }
        if (number < first_)
            continue;
        last_ = std::max(last_, number);
        // The digits are kept as written so the name can be rebuilt with its zeros. If "img5" and
        // "img0005" both exist, the one listed later wins.
        digits_[number] = digits;
    }
}

std::wstring ImageSequence::fileFor(const std::wstring& path, int64_t number)
{
    std::lock_guard lock(mutex_);
    if (!scanned_ || scannedPath_ != path)
        scanLocked(path);
    return lookUpLocked(path, number);
}

std::wstring ImageSequence::fileAfterFirst(const std::wstring& path, int64_t offset)
{
    std::lock_guard lock(mutex_);
    if (!scanned_ || scannedPath_ != path)
        scanLocked(path);
    // Widened before adding, so a large offset cannot overflow 32 bits.
    return lookUpLocked(path, int64_t(first_) + offset);
}

std::wstring ImageSequence::lookUpLocked(const std::wstring& path, int64_t number) const
{
    if (digits_.empty())
        return path;
    // Clamps first, then steps down over gaps. With files 5, 6 and 9 and 5 chosen: 3 gives 5, 8
    // finds neither 8 nor 7 and gives 6, and 20 gives 9.
    const int64_t start = std::min<int64_t>(last_, std::max<int64_t>(number, first_));
    for (int64_t i = start; i >= first_; --i)
        if (auto found = digits_.find(int32_t(i)); found != digits_.end())
            return prefix_ + found->second + suffix_;
    return path;
}

} // namespace Effect
