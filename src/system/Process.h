#pragma once

namespace System::Process {

// Gives the calling thread a Windows thread priority (-2 lowest .. 2
// highest, -15 idle, 15 time critical), best effort: a refused change is
// logged at ERROR and ignored. 0 leaves the priority as it is. The value
// comes from the settings (Setting::readThreadPriority).
void applyThreadPriority(int priority);

} // namespace System::Process
