#pragma once

#include "edit/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectItemNumber;
class EffectItemNumberGroup;
} // namespace Effect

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

    // --- objects and sections ---
    // Called with the new object inside the creating transaction (to give
    // it a file or a text).
    using ObjectSetup = std::function<void(const ObjectPtr& object, UpdateSection& edit)>;
    // A new object of the input effect at (layer, frame), moved behind the
    // objects it would meet and ended before the next; it becomes the focus.
    ObjectPtr createObject(const std::wstring& effectName, int layer, int frame, const ObjectSetup& setup = {});
    // An object of the input effect that takes the file: the effect is told
    // of the file (FileCreated) inside the creation, as a dropped file or a
    // scene made from a file expects.
    ObjectPtr createObjectFromFile(const std::wstring& effectName, int layer, int frame, const std::wstring& path);
    void createSection(const ObjectPtr& object, int frame);
    // Adds a point at the frame to every target in which the frame lies
    // strictly inside a section; the menus offer it when canCreateSection.
    void createSection(int frame);
    bool canCreateSection(int frame) const;
    // Removes section point `section` (Object::isRemovableSectionPoint).
    void deleteSection(const ObjectPtr& object, int section);
    // Removes, in every target, the section point standing exactly at the
    // frame; the menus and keys offer it when canDeleteSection.
    void deleteSection(int frame);
    bool canDeleteSection(int frame) const;
    void removeObjectLeftGap();
    void insertNullFrame(int frame);
    void changeObjectLength();
    void changeSectionLength(const ObjectPtr& object, int section);
    // Spaces the object's section points evenly over its length; its start,
    // end and item values stay.
    void changeSectionSpaceEvenly(const ObjectPtr& object);

    // --- properties ---
    void renameObject(const ObjectPtr& object);
    void setGroup();
    void clearGroup();
    void setEffect(const ObjectPtr& object, const std::wstring& effectName, const Object::EffectPtr& reference,
                   bool replace);
    void removeEffect(const ObjectPtr& object, const Object::EffectPtr& effect);
    void setEnableSelectObject(const ObjectPtr& object, bool enable);
    void setEnableObject(const std::vector<ObjectPtr>& objects, bool enable);
    void setLockSelectObject(const ObjectPtr& object, bool lock);
    void setLockObject(const std::vector<ObjectPtr>& objects, bool lock);
    // The item must belong to one of the object's effects.
    void setMovementSettings(const ObjectPtr& object, Effect::EffectItemNumber& item,
                             const std::vector<double>& parameters);
    void inputMovementSetting(const ObjectPtr& object, Effect::EffectItemNumber& item);
    void toggleMovementGroup(const ObjectPtr& object, Effect::EffectItemNumberGroup& group,
                             Effect::EffectItemNumber& item);
    void toggleLayerLock();
    void toggleLayerHide();

    // --- view ---
    void moveToSpecifiedTime();
    void moveNextSection();
    void movePrevSection();
    void setGridXY(bool enable);
    void setCameraGrid(bool enable);
    void setCameraFreeView(bool enable);
    void setVisibleClippingObjectView(bool enable);
    void editObjectText();
    void clearCache();

    // --- alias files ---
    void saveObjectAlias();
    void saveObjectEffectsAlias(const ObjectPtr& object);
    void saveEffectAlias(const Object::EffectPtr& effect);
    // False (the error posted, nothing left behind) when the alias cannot
    // be inserted.
    bool loadObjectAlias(const std::wstring& path, int layer, int frame);
    bool loadEffectAlias(const ObjectPtr& target, const std::wstring& path, const Object::EffectPtr& reference,
                         bool replace);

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
    // The object a command was given, or with Control held the whole
    // selection when the object is one of its targets.
    std::vector<ObjectPtr> clickedObjects(const ObjectPtr& object) const;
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
    void setViewSwitch(const char* place, const wchar_t* logFormat, const char* key, bool enable);
    void toggleLayerFlag(bool lock);
    // Asks for the alias name (again after a declined overwrite); false
    // when cancelled. path is the file to write.
    bool askAliasName(const std::wstring& title, const wchar_t* extension, std::wstring& path);
    // Lists the alias files again and gives the saved one its label.
    void registerSavedAlias(const wchar_t* extension);

    EditService& service_;
};

} // namespace Edit
