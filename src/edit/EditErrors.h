#pragma once

#include <string>

namespace Edit {

// Posts an error text to the main thread, which shows it later in an error
// box; without the event service the text goes to the log.
void postError(const std::wstring& text);

} // namespace Edit
