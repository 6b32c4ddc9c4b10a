#pragma once

#include "effect/InputFileSource.h"

#include <atomic>

namespace Plugin {

class InputService;

// Publishes the input service to the media inputs of the effect framework:
// the open-file cache as file facts, and the media generation counter that
// clearing the cache advances.
class InputFileSourceBridge : public Effect::InputFileSource {
public:
    explicit InputFileSourceBridge(InputService& service);
    ~InputFileSourceBridge() override;
    InputFileSourceBridge(const InputFileSourceBridge&) = delete;
    InputFileSourceBridge& operator=(const InputFileSourceBridge&) = delete;

    bool getInputFile(const std::wstring& path, int32_t mode, Effect::InputFileFacts& out) override;
    int32_t mediaGeneration() const override { return generation_; }
    bool isMediaFileName(const std::wstring& path) const override;
    // Media files may have changed: readers read their facts again.
    void advanceMediaGeneration();

private:
    InputService& service_;
    std::atomic<int32_t> generation_{1};
};

} // namespace Plugin
