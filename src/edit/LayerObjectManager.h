#pragma once

#include "edit/Object.h"
#include "system/IniFile.h"

#include <memory>
#include <string>

namespace Edit {

class GroupNumberMap;
class Scene;

// Objects as sections of the project, scene and alias files: the object
// keys ("layer", "scene", "focus", "frame", the flags and "group") followed
// by the object's effect sections.
class LayerObjectManager {
public:
    static void saveObjectIniFile(System::IniFile::Save& writer, int sceneId, const std::string& sectionName,
                                  const Object& object, GroupNumberMap& groups, const ObjectPtr& focusObject);
    // Creates the object described by the section on its layer of the scene
    // and returns it. On any failure the object leaves its group and its
    // layer again and the error is thrown on.
    static ObjectPtr loadObjectIniFile(Scene& scene, const System::IniFile& file,
                                       const System::IniFile::SectionRef& section, GroupNumberMap& groups);

    // "frame": the first frame, each further section's first frame, the last
    // frame, joined by ",".
    static void writeObjectFrames(System::IniFile::Save& writer, const Object& object);
    // "camera" (only when off), "clipping" (only when on), "name" (when set).
    static void writeObjectFlags(System::IniFile::Save& writer, const Object& object);
    static void readObjectFlags(const System::IniFile::SectionRef& section, Object& object);
};

} // namespace Edit
