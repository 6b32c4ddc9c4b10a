#pragma once

#include "menu/OptionList.h"
#include "resource/PathData.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Media {
class ResourceBuffer;
}

namespace Resource {

// The clipping and blur filters that the wipes borrow from the built-in
// effects. The effect registry fills them in when it registers those
// filters; an empty one is a filter that is not registered, and asking for
// a wipe that needs it raises "default effect not found".
struct TransitionFilters {
    // The fan clip: image, base angle, range angle (degrees), centre offset
    // x and y, blur, centre-on-base flag.
    std::function<void(Media::ResourceBuffer& image, float baseAngle, float rangeAngle, float centerX, float centerY,
                       float blur, bool centerOnBase)>
        angleClip;
    // The straight clip: image, angle (degrees), blur, centre offset x and
    // y, width.
    std::function<void(Media::ResourceBuffer& image, float angle, float blur, float centerX, float centerY,
                       float width)>
        lineClip;
    // The blur in place (modes 1 and 2 keep the size): image, size,
    // aspect, mode.
    std::function<void(Media::ResourceBuffer& image, float size, float aspect, int32_t mode)> blur;
};

// The masks of the wipes and scene changes: seven built-in wipes made from
// shapes and clips, then one entry per PNG image of %Transition%, whose
// luminance sets the order in which pixels are revealed. Filled once when
// the registry is made; afterwards only read, from any thread.
class TransitionList {
public:
    enum Mode : int32_t {
        GrowingShape = 0,
        Clock = 1,
        Horizontal = 2,
        Vertical = 3,
    };

    class Entry {
    public:
        std::wstring name;
        const PathData* shape = nullptr; // none for image entries
        float scale = 1.0f;              // size of the shape at full progress
        std::wstring imageFile;          // empty for built-in entries
        int32_t mode = GrowingShape;

        // A mask of width × height in the pipeline's pixel format whose
        // alpha grows with progress (0..1); softness widens its edge. None
        // for a side of 0 or above 16384, or an image that cannot be read.
        std::unique_ptr<Media::ResourceBuffer> createMaskImage(uint32_t width, uint32_t height, float progress,
                                                               int32_t softness, bool keepAspect) const;
        // The image entries' path of createMaskImage.
        std::unique_ptr<Media::ResourceBuffer> loadMaskImage(uint32_t width, uint32_t height, float progress,
                                                             int32_t softness, bool keepAspect) const;

        const TransitionFilters* filters = nullptr;
    };

    explicit TransitionList(const PathDataList& paths);
    TransitionList(const TransitionList&) = delete;
    TransitionList& operator=(const TransitionList&) = delete;

    size_t size() const { return entries.size(); }
    const Entry& operator[](size_t index) const { return entries[index]; }

    std::vector<Entry> entries;
    // Each entry's name under its index, for the effects' transition choice.
    Menu::OptionList list;
    TransitionFilters filters;
};

} // namespace Resource
