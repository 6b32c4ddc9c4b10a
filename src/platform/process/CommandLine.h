#pragma once

#include <string>
#include <vector>

namespace Platform::Process {

// GetCommandLineW with CommandLineToArgvW: the arguments the process was
// started with, the program's own first, as UTF-8 (the bytes as the system
// passed them). False with `error` set to the errno value when they cannot
// be read.
bool getCommandLineArguments(std::vector<std::string>& arguments, int& error);

} // namespace Platform::Process
