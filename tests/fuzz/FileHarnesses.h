#pragma once

#include <cstddef>
#include <cstdint>

// The harnesses of the editor's own files (project, scene, alias, legacy
// object import, language), of the decoded images and of the values that
// reach a script or come back from a plug-in. Listed in Harnesses.cpp.
namespace Fuzz {

void runProject(const uint8_t* data, size_t size);
// The program's effect registry with every built-in effect, on the
// software device, and the edit service; made once, kept to the exit.
void makeStartUpWorld();
// A project read against the program's own registry must save, read back
// whole and save again to the same bytes.
void runProjectRoundTrip(const uint8_t* data, size_t size);
void runScene(const uint8_t* data, size_t size);
void runAlias(const uint8_t* data, size_t size);
void runLegacyObject(const uint8_t* data, size_t size);
void runLanguage(const uint8_t* data, size_t size);
void runPng(const uint8_t* data, size_t size);
void runJpeg(const uint8_t* data, size_t size);
void runScriptValues(const uint8_t* data, size_t size);
void runPluginValues(const uint8_t* data, size_t size);

} // namespace Fuzz
