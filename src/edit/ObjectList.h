#pragma once

#include "edit/Object.h"

#include <map>
#include <memory>
#include <vector>

namespace Edit {

class EditService;
class Scene;
class UpdateSection;

// Copies of objects that stand on no layer, with the layer and frame bounds
// of the set: the object clipboard, the working list of duplicate and the
// list an alias file is read into.
class ObjectList {
public:
    struct Range {
        int min;
        int max;
    };

    std::vector<ObjectPtr> objects;
    int minLayer = 0;
    int maxLayer = 0;
    int minStart = 0;
    int maxEnd = 0;
    // Per layer holding objects: earliest start and latest end. Valid after
    // calcRange; emptied by every paste.
    std::map<int, Range> perLayer;

    bool empty() const { return objects.empty(); }
    size_t size() const { return objects.size(); }
    void clear();

    // Appends a detached copy: frames, layer, flags, sections, a copy of the
    // chain and the source's group (held, not joined); not the name.
    void pushObject(const Object& source);
    void calcRange();
    // The objects of a multi-object alias (sections 0, 1 ...), detached,
    // each in the group its number names; throws on the first bad object.
    static ObjectList loadObjectAliasFile(const System::IniFile& file);
    // Whether the list fits into the scene shifted by dl layers and df
    // frames; otherwise false with df moved past the object in the way.
    bool canPlace(const Scene& scene, int dl, int& df) const;
    // Whether the list fits at its own frames shifted by dl layers;
    // otherwise false with dl one higher.
    bool canPlaceAtLayer(const Scene& scene, int& dl) const;
    // Creates the copies in the transaction's scene, recorded for undo;
    // copies of members of one group join one new group. Returns the first
    // new object.
    ObjectPtr pasteToScene(UpdateSection& edit, int dl, int df, bool focus);
    // pasteToScene in a transaction of its own.
    ObjectPtr pasteAt(EditService& service, int dl, int df, bool focus);

private:
    // The last object of the target slot that could overlap [m, x] + df.
    static const Object* findBlocking(const Scene& scene, int layer, int first, int last);
};

} // namespace Edit
