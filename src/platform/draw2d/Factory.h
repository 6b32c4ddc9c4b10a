#pragma once

#include "platform/draw2d/Geometry.h"
#include "platform/draw2d/StrokeStyle.h"
#include "platform/sync/ShutdownDeadline.h"

#include <memory>
#include <mutex>
#include <vector>

namespace Platform::Draw2D {

// Makes the target-independent drawing objects and holds the one lock that
// serialises drawing into GPU images from several threads (recursive, so a
// drawing may nest another); the close waits for it only until its
// deadline.
class Factory {
public:
    std::shared_ptr<PathGeometry> createPathGeometry() const { return std::make_shared<PathGeometry>(); }
    std::shared_ptr<StrokeStyle> createStrokeStyle(const StrokeStyleProperties& properties,
                                                   std::vector<float> dashes = {}) const
    {
        return std::make_shared<StrokeStyle>(properties, std::move(dashes));
    }
    std::shared_ptr<TransformedGeometry> createTransformedGeometry(std::shared_ptr<const Geometry> source,
                                                                   const Matrix3x2& matrix) const
    {
        return std::make_shared<TransformedGeometry>(std::move(source), matrix);
    }

    void enter() { lock_.lock(); }
    // Without waiting: false while another thread draws.
    bool tryEnter() { return lock_.try_lock(); }
    void leave() { lock_.unlock(); }

private:
    Platform::Sync::ShutdownBoundedMutex<std::recursive_timed_mutex> lock_{"the 2D drawing lock"};
};

} // namespace Platform::Draw2D
