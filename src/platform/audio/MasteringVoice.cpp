/*
 * Keeps a private copy of the chosen output device; a null device is not stored, so it behaves
 * exactly like default construction.
 */
#include "platform/audio/MasteringVoice.h"

#include <QAudioDevice>

namespace Platform::Audio {

MasteringVoice::MasteringVoice() = default;

MasteringVoice::MasteringVoice(const QAudioDevice& device)
{
    if (!device.isNull())
        device_ = std::make_unique<QAudioDevice>(device);
}

MasteringVoice::~MasteringVoice() = default;

std::string MasteringVoice::deviceName() const
{
    return device_ ? device_->description().toStdString() : std::string("none");
}

} // namespace Platform::Audio
