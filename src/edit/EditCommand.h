#pragma once

#include "edit/Object.h"

#include <memory>
#include <vector>

namespace Edit {

class EditService;
class Group;
class GroupNumberMap;
class ObjectList;
class Scene;
class UpdateSection;

// The commands that act on whole objects of the current scene: delete,
// split, cut (with or without closing the gap, of a frame range), trim,
// copy, paste, duplicate and separating the sound of a media object. Each
// runs its own transaction, records undo items before it changes anything
// and logs one line. They act on the targets: the selection, or else the
// focus object when it stands on a layer.
class EditCommand {
public:
    explicit EditCommand(EditService& service) : service_(service) {}

    void deleteObject();
    void splitObject(int frame);
    void cutObject(bool closeGap);
    void cutRangeObject(bool closeGap);
    void cutSelectRange(bool closeGap);
    void trimObject();
    void copyObject();
    void pasteObject();
    void pasteObject(int layer, int frame);
    void duplicateObject();
    bool canSeparateAudioObject() const;
    void separateAudioObject();

    // The objects a command acts on; objects that left their layer are
    // never targets.
    std::vector<ObjectPtr> getTargets() const;

private:
    struct RemovedRange {
        int layer;
        int start;
        int end;
    };
    // The three pieces a range cut or trim makes of one object (any may be
    // absent): before the range, inside it, after it.
    struct Pieces {
        ObjectPtr head;
        ObjectPtr middle;
        ObjectPtr tail;
    };

    Scene& scene() const;
    void pushDelete(const ObjectPtr& object);
    // Takes an object off its layer, recorded for undo.
    void takeOff(const ObjectPtr& object);
    // Takes a piece of this command off its layer without a record.
    void dropPiece(const ObjectPtr& piece);
    // Two fresh pieces on the object's layer holding the object cut at f;
    // false (pieces dropped) when f is not inside the object.
    bool splitInto(UpdateSection& edit, const ObjectPtr& object, int frame, ObjectPtr& left, ObjectPtr& right);
    void tellPiece(UpdateSection& edit, const ObjectPtr& piece, const Object& source);
    void keepPiece(UpdateSection& edit, const ObjectPtr& piece, const ObjectPtr& source,
                   const std::shared_ptr<Group>& group);
    // Cuts the object at e and g (g = the range end + 1); false (nothing
    // left behind) when a split fails.
    bool cutPieces(UpdateSection& edit, const ObjectPtr& object, int e, int g, Pieces& pieces);
    void clearSelection();
    void resetFrameSelection();
    void closeGaps(const std::vector<RemovedRange>& ranges);
    std::vector<RemovedRange> clipboardRanges() const;

    EditService& service_;
};

} // namespace Edit
