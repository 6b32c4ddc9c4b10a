#pragma once

// Puts failures of the disk in the way of the program's file calls: a test
// names the call, a part of the path and the errno, and the calls that match
// fail as a full, read-only or failing disk would make them fail. Removed
// again when the object goes.
#include "platform/file/FileSystem.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Test {

class FileFaults {
public:
    struct Rule {
        Platform::File::Call call;
        std::string pathPart; // matches every path that contains it
        int error;
        uint64_t bytesBefore = 0;
    };

    explicit FileFaults(std::vector<Rule> rules) : rules_(std::move(rules))
    {
        Platform::File::setFaultHook([this](Platform::File::Call call, const std::string& path) {
            for (const Rule& rule : rules_)
                if (rule.call == call && path.find(rule.pathPart) != std::string::npos) {
                    hits_.fetch_add(1);
                    return Platform::File::Fault{rule.error, rule.bytesBefore};
                }
            return Platform::File::Fault{};
        });
    }
    ~FileFaults() { Platform::File::setFaultHook(nullptr); }
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // How many calls failed as told.
    int hits() const { return hits_.load(); }

private:
    const std::vector<Rule> rules_;
    std::atomic<int> hits_{0};
};

} // namespace Test
