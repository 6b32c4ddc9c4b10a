#pragma once

#include "render/RenderVideoWorker.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>

namespace ScriptTest {

// Runs `task` on the render object worker, as a frame of the editor runs a
// script, and gives its answer. A run that never ends leaves the worker
// stuck with the caller's objects: the test program then ends as failed
// instead of hanging until ctest's time-out.
template <typename Result>
Result onRenderWorker(Render::RenderVideoWorker& worker, const std::function<Result()>& task)
{
    constexpr auto NeverEnded = std::chrono::seconds(120);
    std::promise<Result> done;
    worker.objectThread().addTask(0, [&] { done.set_value(task()); });
    std::future<Result> finished = done.get_future();
    if (finished.wait_for(NeverEnded) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the script run on the render worker never ended\n");
        std::_Exit(EXIT_FAILURE);
    }
    return finished.get();
}

} // namespace ScriptTest
