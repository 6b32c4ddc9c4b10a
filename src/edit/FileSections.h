#pragma once

// The parts that the project, scene and alias files share.
#include "edit/Scene.h"
#include "edit/SkippedObjects.h"
#include "system/IniFile.h"

#include <functional>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Edit {

class GroupNumberMap;

// Project and scene files say the layout of their text in their head
// section. From layout 2 on, the writer ends every file with an end section
// line, so that a text cut short anywhere, also inside its last object, is
// told from a whole one. Files of earlier builds carry no layout key and
// no end: they are read as they always were. Readers of earlier builds pass
// over the key and the empty section.
void writeFileLayout(System::IniFile::Save& writer);
void writeFileEnd(System::IniFile::Save& writer);

// Whether the text read is less than what was written: damaged lines (a
// line cut short inside its key or section name), or a file of a layout
// that ends with the end section without it. Logged at `place`.
bool isCutShort(const System::IniFile& file, const System::IniFile::SectionRef& head, const char* place);

// Writes the scene's non-default layer sections "layer.K" and its object
// sections "n" (with their effect sections), slot by slot up to the highest
// used layer; K and n count on across calls for one file.
void writeSceneContent(System::IniFile::Save& writer, const Scene& scene, int sceneId, GroupNumberMap& groups,
                       int& layerCounter, int& objectCounter);

// The object sections writeSceneContent writes for the scene.
int countSceneObjects(const Scene& scene);

// Reads the object sections "n" of a file, each into the scene `sceneOf`
// gives for its section. An object that cannot be read is logged at
// `place`, with where it stood and the effect missing, described in
// `skipped` and left out; the result says whether every one was read.
bool readObjectSections(const System::IniFile& file,
                        const std::function<ScenePtr(const System::IniFile::SectionRef&)>& sceneOf, const char* place,
                        std::vector<SkippedObject>& skipped);

// The slot index of a "layer.K" section, or -1 (logged) when it is outside
// the scene's range and the section is to be skipped.
int readLayerSlot(const System::IniFile::SectionRef& section, const char* place);

// A value holding a line break cannot be written back: every later save of
// the project would fail on it. An effect read with one is refused with
// "value contains a line break." at `place`, naming the section and key.
void refuseLineBreaks(const Effect::EffectBase& effect, const System::IniFile::SectionRef& section,
                      const char* place);

} // namespace Edit
