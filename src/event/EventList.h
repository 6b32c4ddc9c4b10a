#pragma once

#include "event/ListenerList.h"

#include <cstdint>
#include <memory>
#include <tuple>

namespace Edit {
class Object;
}

namespace Render {
// The kind of a render request (1 edit preview, 2 playback, 3 one-shot).
enum class RenderTaskType : int32_t;
}

namespace Event {

// The nineteen kinds of change the user interface listens to; the value is
// the list's index.
enum class EventList : int {
    CurrentFrame = 0,      // (frame)
    VisibleRange = 1,      // (first frame, frame count) of the timeline
    FrameSelection = 2,    // (start, end); -1 means none
    FocusObject = 3,       // (object, may be empty)
    CurrentLayer = 4,      // (layer)
    AnchorSection = 5,     // (section) chosen in the object settings
    CurrentScene = 6,      // (scene id) switched, reloaded or set up again
    RenderedFrame = 7,     // (task type, frame) a preview frame is ready
    RenderedAudio = 8,     // (task type, frame) preview audio is ready
    WaveformChanged = 9,   // ()
    ObjectChanged = 10,    // (object, empty = any object)
    LayerChanged = 11,     // ()
    SelectionChanged = 12, // ()
    BookmarkChanged = 13,  // () the explorers' shared bookmarks
    PlaybackChanged = 14,  // (playing)
    BeforeMainLoop = 15,   // () start-up only
    AfterMainLoop = 16,    // () start-up only
    ProjectLoaded = 17,    // () loaded or closed
    ProjectSaved = 18,     // ()
};

constexpr int EventListCount = 19;

using ObjectPointer = std::shared_ptr<Edit::Object>;

// The lists in index order, each with its callback's arguments.
using EventListTuple = std::tuple<
    ListenerList<int>,                          // 0
    ListenerList<int, int>,                     // 1
    ListenerList<int, int>,                     // 2
    ListenerList<const ObjectPointer&>,         // 3
    ListenerList<int>,                          // 4
    ListenerList<int>,                          // 5
    ListenerList<int>,                          // 6
    ListenerList<Render::RenderTaskType, int>,  // 7
    ListenerList<Render::RenderTaskType, int>,  // 8
    ListenerList<>,                             // 9
    ListenerList<const ObjectPointer&>,         // 10
    ListenerList<>,                             // 11
    ListenerList<>,                             // 12
    ListenerList<>,                             // 13
    ListenerList<bool>,                         // 14
    ListenerList<>,                             // 15
    ListenerList<>,                             // 16
    ListenerList<>,                             // 17
    ListenerList<>>;                            // 18

static_assert(std::tuple_size_v<EventListTuple> == EventListCount);

template <EventList list>
using ListenerListOf = std::tuple_element_t<static_cast<size_t>(list), EventListTuple>;

} // namespace Event
