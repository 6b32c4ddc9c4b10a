#pragma once

#include "media/FontManager.h"

#include "platform/draw2d/Factory.h"
#include "platform/text/WriteFactory.h"

#include <memory>

namespace Media {

// The program's 2D drawing and font factories with the registered system
// fonts. One instance, opened and closed through System::Singleton by
// start-up and shutdown, before the Direct3D service.
class Direct2DService {
public:
    Direct2DService();
    ~Direct2DService();
    Direct2DService(const Direct2DService&) = delete;
    Direct2DService& operator=(const Direct2DService&) = delete;

    // Throws "Direct2D service not created." outside its scope.
    static Direct2DService& Get();

    FontManager fontManager;
    std::shared_ptr<Platform::Draw2D::Factory> factory;
    std::shared_ptr<Platform::Text::WriteFactory> writeFactory;
};

} // namespace Media
