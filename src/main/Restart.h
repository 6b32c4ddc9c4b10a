#pragma once

namespace Main {

// Starts this executable again with "-restart", without a shell.
void restartSelf();

} // namespace Main
