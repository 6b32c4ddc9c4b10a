#pragma once

namespace Platform::Codec {

// Sends FFmpeg's own messages (warnings about damaged data and the like) to
// the program's log at VERBOSE instead of the terminal. Safe to call often;
// the first call installs it.
void installLogging();

} // namespace Platform::Codec
