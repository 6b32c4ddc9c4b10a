#pragma once

#include "effect/ViewMatrix.h"

#include <memory>

namespace Edit {
class Object;
}

namespace Effect {

// What a camera control gives the objects it governs: its camera matrix
// (view, roll and projection) of the current frame, its target point and
// its look direction (target - eye). The camera control effect derives
// from it; views find it as the first effect of their camera object.
class CameraViewSource {
public:
    // The camera a script reads and sets: eye, target, up (as the camera
    // keeps it), roll in degrees and focal distance in pixels.
    struct ScriptCamera {
        float eye[3];
        float target[3];
        float up[3];
        float tilt;
        float focal;
    };

    virtual ~CameraViewSource() = default;
    virtual Matrix4 getCameraMatrix() const = 0;
    virtual Vector4 getCameraTarget() const = 0;
    virtual Vector4 getViewDirection() const = 0;
    // The camera's own record of the frame; false when scripts cannot
    // reach it. Set before the camera builds its matrix, it changes the
    // camera of that frame. On the video object thread.
    virtual bool getScriptCamera(ScriptCamera& camera) const { return false; }
    virtual bool setScriptCamera(const ScriptCamera& camera) { return false; }
    // Where the scene's focus object stands this frame (w = 1), which the
    // camera marks with its axis lines. Set by the focus object's handles
    // between the camera's two passes, on the video object thread.
    virtual void setFocusPosition(const Vector4& position) {}
};

// What a group control gives its members: the group matrix applied to
// member objects and the group camera matrix they are projected with.
class GroupViewSource {
public:
    virtual ~GroupViewSource() = default;
    virtual Matrix4 getGroupMatrix() const = 0;
    virtual Matrix4 getGroupCameraMatrix() const = 0;
    // Whether the group, with every group around it, only moves its
    // members in the screen's plane (no turn, no scale, no depth).
    virtual bool isPlainTranslation() const { return false; }
};

// What a group-audio control gives the sound of its members.
class GroupAudioSource {
public:
    virtual ~GroupAudioSource() = default;
    virtual float getLeftGain() const = 0;
    virtual float getRightGain() const = 0;
};

// The first effect of a control object as that kind of source, or null
// when there is no object, no effect or the first effect is of another
// kind.
const CameraViewSource* findCameraSource(const std::shared_ptr<Edit::Object>& object);
// The same camera source for a script that sets its camera.
CameraViewSource* findScriptCameraSource(const std::shared_ptr<Edit::Object>& object);
// The same camera source for the objects it governs that report to it.
CameraViewSource* findWritableCameraSource(const std::shared_ptr<Edit::Object>& object);
const GroupViewSource* findGroupSource(const std::shared_ptr<Edit::Object>& object);
const GroupAudioSource* findGroupAudioSource(const std::shared_ptr<Edit::Object>& object);

} // namespace Effect
