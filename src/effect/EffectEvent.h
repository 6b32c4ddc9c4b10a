#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace Edit {
class Object;
class UpdateSection;
} // namespace Edit

namespace Effect {

class EffectBase;
class EffectItem;

// The frames of an object before an edit command changed them (event 3).
struct ObjectFrameState {
    int32_t frameBegin = 0;
    int32_t frameEnd = 0;
    std::vector<int32_t> sectionFrames;
};

// What happened to an effect, as `EffectBase::notifyEvent` receives it.
struct EffectEvent {
    enum : int {
        ItemChanged = 1,     // argument: the item
        FileCreated = 2,     // argument: the file path
        FramesChanged = 3,   // argument: the frames before the change
        BeginDragged = 4,    // argument: the start frame before the drag
        EndDragged = 5,      // argument: the end frame before the drag
        AudioSeparated = 6,  // argument: the audio track index
        FileAction = 100,    // no argument; edit, object and effect are empty
    };

    using Argument = std::variant<std::monostate, EffectItem*, const std::wstring*, const ObjectFrameState*, int32_t>;

    int code = 0;
    Edit::UpdateSection* edit = nullptr;
    Edit::Object* object = nullptr;
    std::shared_ptr<EffectBase> effect;
    Argument argument;

    EffectItem* getItem() const
    {
        auto* p = std::get_if<EffectItem*>(&argument);
        return p ? *p : nullptr;
    }
    const std::wstring* getPath() const
    {
        auto* p = std::get_if<const std::wstring*>(&argument);
        return p ? *p : nullptr;
    }
    const ObjectFrameState* getFrames() const
    {
        auto* p = std::get_if<const ObjectFrameState*>(&argument);
        return p ? *p : nullptr;
    }
    int32_t getInt(int32_t fallback = 0) const
    {
        auto* p = std::get_if<int32_t>(&argument);
        return p ? *p : fallback;
    }
};

} // namespace Effect
