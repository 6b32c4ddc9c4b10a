#pragma once

#include "edit/FrameZoom.h"
#include "edit/LayerObjectList.h"
#include "edit/Object.h"
#include "edit/Selection.h"
#include "system/IniFile.h"
#include "system/RelaxedAtomic.h"
#include "undo/UndoHistory.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Edit {

struct SceneDialogValues;

// One scene: its settings, view state, selection and stack of layer slots.
// Changed only on the main thread inside an edit transaction; other threads
// read it under the shared edit lock.
class Scene {
public:
    // Layer indexes run from 0 to layerMax - 1. A layer number outside that
    // range (from a file, a plug-in or a script) is refused rather than
    // allocating that many slots.
    static constexpr int layerMax = 1000;
    // The reach recorded for a control whose range value is 0 (all layers).
    static constexpr int reachAll = 1000000;

    Scene(int id, int displayOrder);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    int highestLayer = 0;
    int lastFrame = 0;
    std::vector<std::unique_ptr<LayerObjectList>> layers;
    Undo::UndoHistory undoSteps;
    std::wstring name;
    int id;
    int videoRate;
    int videoScale;
    int width;
    int height;
    std::array<float, 4> background{0.0f, 0.0f, 0.0f, 0.0f}; // alpha 0: none
    int audioRate;
    int cursorFrame = 0;
    int cursorLayer = 0;
    bool playing = false;
    int playStartFrame = 0;
    ObjectPtr focusObject;
    // The frame range selection and the timeline's view (first visible frame
    // and layer, their counts, the zoom) are written by the main thread
    // without the edit lock and read by plug-ins from any thread.
    System::RelaxedAtomic<int> frameSelectionStart = -1;
    System::RelaxedAtomic<int> frameSelectionEnd = -1;
    int frameSelectionAnchor = 0;
    float tempoBpm;
    int tempoBeat;
    float tempoOffset;
    std::vector<int> gridX;
    std::vector<int> gridY;
    int gridWidth;
    int gridHeight;
    float gridStep;
    float gridRange;
    // The preview's free viewpoint: eye x, y, z, then target x, y, z.
    static constexpr std::array<float, 6> defaultCamera{0.0f, 0.0f, -1024.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 6> camera = defaultCamera;
    System::RelaxedAtomic<int> displayFrame = 0;
    System::RelaxedAtomic<int> displayFrameCount = 0;
    System::RelaxedAtomic<int> displayLayer = 0;
    System::RelaxedAtomic<int> displayLayerCount = 0;
    FrameZoom zoom;
    Selection selection;
    int displayOrder;

    // --- queries ---
    int layerCount() const { return static_cast<int>(layers.size()); }
    // The slot at the index, or a shared empty slot outside the vector.
    const LayerObjectList& getLayer(int index) const;
    LayerObjectList* findLayer(int index);
    // The object at (layer, frame) that may take part in rendering for media
    // kind k (0 any, 1 video, 2 audio, 3 both, 4 camera, 5 none).
    ObjectPtr findEnabledObject(int layer, int frame, int mediaKind) const;
    // With an empty selection: whether the focus object stands on a layer and
    // satisfies the predicate; otherwise whether any selected object does.
    bool anySelectObject(const std::function<bool(const Object&)>& predicate) const;
    // Every object standing on a layer whose frames contain the frame, from
    // layer 0 up.
    std::vector<ObjectPtr> getObjectsAtFrame(int frame) const;

    // --- layer slots ---
    static void checkLayerIndex(int index, const char* place);
    void updateLayers();
    void ensureLayer(int index);
    void clearLayers();
    std::shared_ptr<Layer> insertLayer(int index, std::shared_ptr<Layer> settings);
    std::shared_ptr<Layer> deleteLayer(int index);
    bool moveLayer(int from, int to);

    // --- objects ---
    ObjectPtr createObject(int layer, int start, int end);
    ObjectPtr createObjectWithEffect(const std::wstring& effectName, int layer, int start, int end);
    // Takes an object that could not be read completely back out: out of
    // its group first, so that the group never lists an object the model
    // dropped, then off its slot.
    void discardObject(const ObjectPtr& object);
    void setObjectLayer(const ObjectPtr& object, int layer);
    // Marks an object deleted (layer -1); the upkeep takes it out of its slot.
    void removeObject(const ObjectPtr& object);
    bool setObjectLength(Object& object, int length, bool fromLeft);
    void resizeObject(Object& object, int length);
    void setSectionLength(Object& object, int section, int length);
    void forEachControlRange(int layer, int first, int last,
                             const std::function<void(int start, int end, bool exact)>& callback) const;

    // --- selection ---
    void selectObject(const ObjectPtr& object);
    bool selectObjectGroup(const ObjectPtr& object);

    // --- settings as ini keys (project, scene and alias files) ---
    // Writes the "scene" key and the scene keys; the section line is the
    // caller's.
    void saveSetting(System::IniFile::Save& writer, int sceneId) const;
    // Sets the fields from the keys. Sizes and rates of 0 or less, and
    // names holding a line break, fail like a bad number.
    void loadSetting(const System::IniFile::SectionRef& section);
    // The header of a legacy object file: size, rate, scale and audio rate
    // (sizes and rates of 0 or less fail); the name given, or the default
    // name when it is empty or holds a line break.
    void loadGvoSetting(const System::IniFile::SectionRef& section, const std::wstring& sceneName);
    // The size, rates and background the scene dialog gives; the name
    // stays.
    void applyFormat(const SceneDialogValues& values);

    // Makes this scene a copy of the source's settings, view state, layers
    // and objects (fresh objects, fresh groups); name, id, order, focus,
    // selection and undo history stay.
    void copyFrom(const Scene& source);
    // Name, total time, video and audio figures, one per line.
    std::wstring getInfoText() const;

private:
    // The object that follows `object` on its slot (by start), or null.
    const Object* nextObjectOnLayer(const Object& object) const;
    const Object* previousObjectOnLayer(const Object& object) const;
    void markMoved(const Object& object);
};

using ScenePtr = std::shared_ptr<Scene>;

} // namespace Edit
