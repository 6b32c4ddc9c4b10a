#pragma once

#include "plomer2/host.h"

#include <string>

namespace Plugin {

// The section functions that change objects, their items, the scene's
// tempo grid and the timeline's view, each acting on the running section's
// scene. Changes are recorded for undo once per object or effect and
// section; the refreshes they need run when the section ends. Main thread
// only, inside a section.
struct CommonEditSection {
    static OBJECT_PTR createObjectFromAlias(const char* alias, int32_t layer, int32_t frame, int32_t length);
    static const char* getObjectAliasText(OBJECT_PTR object);
    static const char* getItemValueText(OBJECT_PTR object, const wchar_t* effect, const wchar_t* item);
    static bool setItemValueText(OBJECT_PTR object, const wchar_t* effect, const wchar_t* item, const char* value);
    static bool moveObjectTo(OBJECT_PTR object, int32_t layer, int32_t frame);
    static void removeObject(OBJECT_PTR object);
    static bool canCreateObjectFromFile(const wchar_t* file, bool needInputEffect);
    static OBJECT_PTR createObjectFromMediaFile(const wchar_t* file, int32_t layer, int32_t frame, int32_t length);
    static OBJECT_PTR createObject(const wchar_t* effect, int32_t layer, int32_t frame, int32_t length);
    static void scrollTimelineTo(int32_t layer, int32_t frame);
    static void setTempoGrid(float bpm, int32_t beat, float offset);
    static void setObjectName(OBJECT_PTR object, const wchar_t* name);

    // "name" or "name:N": the registry name and which of the matching
    // effects (from 0) is meant.
    static std::wstring parseEffectName(const wchar_t* text, int& index);
};

} // namespace Plugin
