#pragma once

#include <memory>
#include <string>

namespace Platform::Text {

class FaceData;

// The font engine's library and the faces opened through it, shared by every
// font of the collections made from it. Faces stay open once opened, so that
// their glyph caches live across text objects. Thread-safe.
class FaceLibrary {
public:
    FaceLibrary();
    ~FaceLibrary();
    FaceLibrary(const FaceLibrary&) = delete;
    FaceLibrary& operator=(const FaceLibrary&) = delete;

    // The face `index` of the font file, opened on first use; null when the
    // file cannot be opened as a font.
    std::shared_ptr<FaceData> face(const std::string& path, int index);

    struct Core;
    const std::shared_ptr<Core>& core() const { return core_; }

private:
    std::shared_ptr<Core> core_;
};

} // namespace Platform::Text
