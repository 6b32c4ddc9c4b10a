/*
 * Supplies the defaults of a media file: reads that throw unless a reader overrides them, and the
 * conversion from seconds to a frame number.
 */
#include "plugin/InputFile.h"

#include "system/Exception.h"

#include <cmath>

namespace Plugin {

std::shared_ptr<Media::ImageBuffer> InputFile::readVideo(int32_t)
{
    throw System::Exception::message("Plugin::InputFile::readVideo", "not implement.");
}

std::shared_ptr<Media::AudioBlockBuffer> InputFile::readAudio(int32_t)
{
    throw System::Exception::message("Plugin::InputFile::readAudio", "not implement.");
}

int32_t InputFile::timeToFrame(double seconds)
{
    // A file without a frame rate has nothing but frame 0.
    if (scale == 0 || !std::isfinite(seconds))
        return 0;
    const double frame = std::round(double(rate) * seconds / double(scale));
    // Limits are applied while the value is still a double, as converting one too large for
    // int32_t is undefined.
    if (frame > double(frameCount) - 1.0)
        return frameCount > 0 ? frameCount - 1 : 0;
    if (frame < 0.0)
        return 0;
    return static_cast<int32_t>(frame);
}

} // namespace Plugin
