#pragma once

// Renders through the program's own video render worker (the render
// service), for effects that ask that worker for further renders of the
// frame (samples, before pictures).
#include "BuiltinRenderFixture.h"

namespace BuiltinTest {

class ProgramRender : public BuiltinRender {
protected:
    std::vector<Pixel> renderProgram(int32_t frame)
    {
        Render::RenderVideoWorker& video = service.instance()->video;
        std::vector<Pixel> out;
        std::promise<void> done;
        video.requestRenderingFrame(Render::RenderTaskType::OneShot, frame,
                                    [&](int32_t, Media::RenderBuffer& target, Anchor::AnchorList*) {
                                        out = FrameFixture::read(target);
                                        done.set_value();
                                    });
        auto finished = done.get_future();
        EXPECT_EQ(std::future_status::ready, finished.wait_for(std::chrono::seconds(60))) << "frame never completed";
        video.sectionThread().waitAllTasks();
        video.objectThread().waitAllTasks();
        return out;
    }

    System::Singleton<Render::RenderService> service;
};

} // namespace BuiltinTest
