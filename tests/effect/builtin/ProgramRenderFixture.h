#pragma once

// Renders through the program's own video render worker (the render
// service), for effects that ask that worker for further renders of the
// frame (samples, before pictures).
#include "BuiltinRenderFixture.h"

namespace BuiltinTest {

class ProgramRender : public BuiltinRender {
protected:
    std::vector<Pixel> renderProgram(int32_t frame) { return renderOn(service.instance()->video, frame); }

    System::Singleton<Render::RenderService> service;
};

} // namespace BuiltinTest
