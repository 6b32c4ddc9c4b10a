#pragma once

#include "media/Color.h"
#include "menu/OptionList.h"
#include "resource/PathData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Media {
class ResourceBuffer;
}

namespace Resource {

// The frame size of the scene a figure is drawn for: the background figure
// takes it instead of the size asked for.
struct SceneSize {
    int32_t width = 0;
    int32_t height = 0;
};

class StrokeStyleList;

// The figures that the figure effect, the mask choices and the built-in
// filters draw: eight built-in shapes, then every SVG file of %Figure%.
// Filled once when the registry is made; afterwards only read, from any
// thread. Every call draws a new image; nothing is cached here.
class FigureList {
public:
    enum Kind : int32_t {
        Shape = 0,
        Background = 1, // takes the scene's frame size
        Rectangle = 2,
        Circle = 3,
    };

    struct Entry {
        std::wstring name;
        const PathData* path = nullptr; // none for an SVG figure
        std::wstring svgFile;           // empty for a built-in figure
        int32_t kind = Shape;
    };

    // The line width of a filled figure.
    static constexpr float FillLineWidth = 65536.0f;

    FigureList(const PathDataList& paths, StrokeStyleList& strokeStyles);
    FigureList(const FigureList&) = delete;
    FigureList& operator=(const FigureList&) = delete;

    size_t size() const { return entries.size(); }
    const Entry& operator[](size_t index) const { return entries[index]; }

    // The figure in the Direct3D service's pixel format, outlined with the
    // line width (filled when the outline would cover it), rounded corners
    // on request. None for an index outside the list or a side of 0.
    std::unique_ptr<Media::ResourceBuffer> createFigureImage(int32_t index, const SceneSize* scene, uint32_t width,
                                                             uint32_t height, const Media::ColorRGBA& color,
                                                             float lineWidth, bool rounded) const;
    // The figure filled, in the mask format.
    std::unique_ptr<Media::ResourceBuffer> createFigureMask(int32_t index, const SceneSize* scene, uint32_t width,
                                                            uint32_t height) const;

    // Format 0 is the Direct3D service's pixel format.
    std::unique_ptr<Media::ResourceBuffer> renderFigure(const Entry& entry, const SceneSize* scene, uint32_t width,
                                                        uint32_t height, const Media::ColorRGBA& color,
                                                        float lineWidth, bool rounded, uint32_t format) const;

    std::vector<Entry> entries;
    // Each entry's name under its index, for the figure choices of the
    // effect items.
    Menu::OptionList list;

private:
    StrokeStyleList* strokeStyles_;
};

} // namespace Resource
