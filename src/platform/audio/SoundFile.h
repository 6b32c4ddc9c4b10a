#pragma once

#include <string>

namespace Platform::Audio {

// Plays a WAV file once without waiting, stopping a sound this call started
// before, as PlaySoundW with SND_FILENAME | SND_ASYNC does. False (with
// errno set) when the file cannot be read; true otherwise, even when there
// is no device or application object and nothing is heard.
bool playSoundFile(const std::wstring& path);

} // namespace Platform::Audio
