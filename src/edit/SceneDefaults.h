#pragma once

#include <string>

namespace Edit {

// The values a new scene starts with: the new-project defaults of the
// settings service's "Edit" section, or these built-in values when that
// service does not exist (tests, tools).
struct SceneDefaults {
    int width = 1920;
    int height = 1080;
    int videoRate = 30;
    int videoScale = 1;
    int audioRate = 44100;
    float tempoBpm = 120.0f;
    int tempoBeat = 4;
    float tempoOffset = 0.0f;
    int gridWidth = 200;
    int gridHeight = 200;
    std::wstring gridX = L"16,-16";
    std::wstring gridY = L"16,-16";
    float gridStep = 200.0f;
    float gridRange = 10000.0f;

    static SceneDefaults current();
};

// "Root" for scene 0, otherwise "Scene" and the id; the word is translated
// when a language is active.
std::wstring defaultSceneName(int id);

} // namespace Edit
