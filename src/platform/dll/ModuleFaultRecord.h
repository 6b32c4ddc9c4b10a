#pragma once

#include <string>

// Which plug-in a fault, an abort or an exit that ends the process came from. A plug-in's code runs
// long after it was loaded (its own threads, callbacks); a fault there that
// no guard takes ends every start that loads it. The signal handlers write
// the plug-in's key into a record file before the process ends, so that
// the next start can leave that plug-in out. The address ranges of the
// watched plug-ins' code are taken when they are watched: the handler only
// compares numbers and writes one small file.
namespace Platform::Dll {

// The file the record is written to (created or replaced, holding the
// key's bytes alone). Until it is set no record is written.
void setModuleFaultRecord(const std::string& recordPath);

// Watches the code of the loaded library at `path` (any path naming the
// same file) under `key`, which is what the record will hold. False when
// no loaded library is that file, or when too many are watched already.
bool watchModuleFaults(const std::string& path, const std::string& key);

// Stops watching libraries that are no longer mapped (after an unload).
void forgetUnloadedModules();

// Async-signal-safe: when `address` lies in the code of a watched library,
// writes the record (once per process) and answers true.
bool recordModuleFault(const void* address);

// The same for the code that ends the process on purpose (abort(), exit(),
// quick_exit()): when a return address on the calling thread's stack lies
// in the code of a watched library, writes the record and answers true.
// Async-signal-safe once a library is watched (the stack walker is loaded
// then). Run by the SIGABRT handler and, from the first watch on, by exit
// handlers: a plug-in that ends the process from its own thread is named at
// the next start as one that faulted.
bool recordModuleOnStack();

} // namespace Platform::Dll
