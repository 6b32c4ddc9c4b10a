#pragma once

#include "edit/Object.h"
#include "system/IniFile.h"

#include <memory>
#include <string>

namespace Edit {

class GroupNumberMap;
class ObjectList;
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
    // Creates the object of a legacy object section (layer, start and end
    // counted from 1, group, effects). On any failure the object leaves
    // its group and its layer again and the error is thrown on.
    static ObjectPtr loadObjectGvoFile(Scene& scene, const System::IniFile& file,
                                       const System::IniFile::SectionRef& section, GroupNumberMap& groups);

    // "frame": the first frame, each further section's first frame, the last
    // frame, joined by ",".
    static void writeObjectFrames(System::IniFile::Save& writer, const Object& object);
    // "camera" (only when off), "clipping" (only when on), "name" (when set).
    static void writeObjectFlags(System::IniFile::Save& writer, const Object& object);
    static void readObjectFlags(const System::IniFile::SectionRef& section, Object& object);

    // --- alias files (AliasFile.cpp) ---
    // Reads one object section of a multi-object alias (absolute layer and
    // frames) into a detached object that joins the list.
    static void pushObjectAliasFileToObjectList(const System::IniFile& file, const System::IniFile::SectionRef& section,
                                                GroupNumberMap& groups, ObjectList& list);
    // Creates the object of a single-object alias on the layer from start.
    // With place set it is moved past the objects in its way (and, without
    // section points, ended before the next one); without, an overlap fails.
    // On failure nothing of it stays in the scene.
    static ObjectPtr loadObjectAliasFile(Scene& scene, const System::IniFile& file, int layer, int start,
                                         int defaultLast, bool place);
    // A new object on the layer holding the effects of an effect alias,
    // placed like a single-object alias without section points.
    static ObjectPtr loadObjectAliasFileEffect(Scene& scene, const System::IniFile& file, int layer, int start,
                                               int last);
};

} // namespace Edit
