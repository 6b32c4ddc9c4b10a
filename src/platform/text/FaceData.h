#pragma once

// Inside the text layer only: one opened font face with its engines' handles.

#include "platform/text/FaceLibrary.h"
#include "platform/text/FontTypes.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform::Text {

struct FaceLibrary::Core {
    FT_Library library = nullptr;
    // Opening and closing faces go through the library and must not overlap.
    std::mutex mutex;
    std::mutex facesMutex;
    std::map<std::pair<std::string, int>, std::shared_ptr<FaceData>> faces;

    ~Core()
    {
        if (library != nullptr)
            FT_Done_FreeType(library);
    }
};

class FaceData {
public:
    // Opens the face; `valid()` tells whether it worked.
    FaceData(std::shared_ptr<FaceLibrary::Core> core, std::string path, int index);
    ~FaceData();
    FaceData(const FaceData&) = delete;
    FaceData& operator=(const FaceData&) = delete;

    bool valid() const { return face_ != nullptr; }
    int error() const { return error_; }
    const std::string& path() const { return path_; }
    int index() const { return index_; }
    const FontMetrics& metrics() const { return metrics_; }
    uint32_t glyphCount() const { return glyphCount_; }

    uint16_t glyphIndex(uint32_t codePoint);
    GlyphMetrics glyphMetrics(uint16_t glyph, uint32_t simulations);
    bool hasVerticalVariants() const { return !verticalLookups_.empty(); }
    uint16_t verticalVariant(uint16_t glyph);
    // The outline in design units, y down, origin on the baseline; FreeType's
    // error code, 0 when it worked (a glyph without outline gives an empty path).
    int outline(uint16_t glyph, uint32_t simulations, QPainterPath& path);
    bool colorGlyph(uint16_t glyph, float emSize, uint32_t simulations, ColorGlyph& result);

    // Simulation amounts in design units.
    int32_t boldStrength() const { return metrics_.designUnitsPerEm / 24; }
    static constexpr double obliqueSlant = 0.2126; // tangent of about 12 degrees

private:
    int loadDesignOutline(uint16_t glyph, uint32_t simulations, QPainterPath& path, FT_BBox* box);
    void readMetrics();
    void readVerticalOrigins();
    void readVerticalLookups();

    std::shared_ptr<FaceLibrary::Core> core_;
    std::string path_;
    int index_;
    FT_Face face_ = nullptr;
    int error_ = 0;
    hb_face_t* hbFace_ = nullptr;
    std::mutex mutex_;
    FontMetrics metrics_;
    uint32_t glyphCount_ = 0;
    bool hasVerticalMetrics_ = false;
    bool hasVerticalOrigins_ = false;
    int16_t defaultVerticalOrigin_ = 0;
    std::unordered_map<uint16_t, int16_t> verticalOrigins_;
    std::vector<unsigned> verticalLookups_;
    std::unordered_map<uint32_t, uint16_t> glyphIndexCache_;
    std::unordered_map<uint16_t, uint16_t> verticalCache_;
    std::unordered_map<uint32_t, GlyphMetrics> metricsCache_;
    std::unordered_map<uint32_t, QPainterPath> outlineCache_;
};

} // namespace Platform::Text
