#pragma once

#include <string>
#include <vector>

namespace Edit {

class Project;

// A file the project reads and what reads it, as the user is told it: the
// project file, or an object (scene, layer and effect).
struct ProjectInput {
    std::wstring path;
    std::wstring user;
};

// Every file the project reads: the project file first, then each file an
// effect item of any object of any scene names, in scene and layer order.
// Main thread (reads the project without the edit lock).
std::vector<ProjectInput> listProjectInputs(const Project& project);

// What of `inputs` reads the file at `path`, or empty. Paths compare as
// files: variables expanded, links and relative names resolved.
std::wstring findProjectInput(const std::vector<ProjectInput>& inputs, const std::wstring& path);

} // namespace Edit
