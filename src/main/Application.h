#pragma once

namespace Main {

// The whole life of the process on the main thread: creates every service
// in one fixed order inside one guarded block, runs the message loop, and
// releases everything in reverse order. Returns the process exit code (0 on
// every path, as a failed start-up has already been reported to the user).
int run(int argc, char** argv);

} // namespace Main
