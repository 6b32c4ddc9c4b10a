#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Edit {
class EditService;
}

namespace Component {

// Whether a dropped file can become an object: an object alias file
// ("object") or a file that an input effect reads.
bool isObjectSourceFile(const std::wstring& file);

// With the edit setting "AdjustSceneByDropFile" on, a single file dropped on
// an empty scene (no frame beyond 0, no layer used beyond the first, no
// object on it) first gives the scene its size and rates.
void adjustSceneToDroppedFile(Edit::EditService& edit, const std::vector<std::wstring>& files);

// Places dropped files as objects at a frame, each on the next layer from
// `layer`: an object alias file is loaded, any other file becomes an object
// of the input effect that reads it, its sound split onto an object of its
// own when the edit setting "SeparateVideoAudio" is on, as it is at the
// drop. Each object is its own edit step. Files
// past the last layer are left out. A file no input effect reads ends the
// drop with the error box and false; the objects made before it stay.
// Main thread only.
bool placeDroppedFiles(Edit::EditService& edit, const std::vector<std::wstring>& files, int32_t layer,
                       int32_t frame);

} // namespace Component
