/*
 * Opens a font face with FreeType and HarfBuzz and answers queries about its metrics, glyph
 * indices, outlines, vertical variants and colour glyphs. The constructor reads the tables that
 * later queries rely on, and stops early with error_ set when the face cannot be opened. Queries
 * that load a glyph share the face's single glyph slot, so they hold mutex_ while they use it;
 * several keep their results in caches that are emptied when full. FaceLibrary shares one FaceData
 * per path and index, and each FaceData keeps the library core alive.
 */
#include "platform/text/FaceData.h"

#include FT_OUTLINE_H
#include FT_BBOX_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_COLOR_H
#include FT_ADVANCES_H
#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Platform::Text {
namespace {

// Entries kept per face before a cache starts over; outlines are the
// large ones (a few kilobytes each).
constexpr size_t cacheLimit = 16384;
constexpr size_t outlineCacheLimit = 4096;

// Passed to the four callbacks below as their user pointer. FreeType reports where a contour
// starts but not where it ends, so `open` records that one still needs closing.
struct OutlineWriter {
    QPainterPath* path;
    bool open = false;
};

// FreeType's y grows upwards and QPainterPath's downwards: (100, 700) becomes (100, -700).
// Outlines are loaded unscaled, so there is no division by 64.
QPointF point(const FT_Vector* v)
{
    return QPointF(static_cast<double>(v->x), -static_cast<double>(v->y));
}

int moveTo(const FT_Vector* to, void* user)
{
    auto* writer = static_cast<OutlineWriter*>(user);
    if (writer->open)
        writer->path->closeSubpath();
    writer->path->moveTo(point(to));
    writer->open = true;
    return 0;
}

int lineTo(const FT_Vector* to, void* user)
{
    static_cast<OutlineWriter*>(user)->path->lineTo(point(to));
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
{
    static_cast<OutlineWriter*>(user)->path->quadTo(point(control), point(to));
    return 0;
}

int cubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user)
{
    static_cast<OutlineWriter*>(user)->path->cubicTo(point(control1), point(control2), point(to));
    return 0;
}

// Sfnt tables are big-endian: the bytes 0x03 0x70 read as 880 on any host.
uint16_t readU16(const FT_Byte* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

int16_t readS16(const FT_Byte* p)
{
    return static_cast<int16_t>(readU16(p));
}

uint16_t clampU16(long value)
{
    return static_cast<uint16_t>(std::clamp<long>(value, 0, 65535));
}

int16_t clampS16(long value)
{
    return static_cast<int16_t>(std::clamp<long>(value, -32768, 32767));
}

} // namespace

FaceData::FaceData(std::shared_ptr<FaceLibrary::Core> core, std::string path, int index)
    : core_(std::move(core)), path_(std::move(path)), index_(index)
{
    {
        // Opening and closing a face both change the shared FT_Library, so each takes the core's
        // mutex.
        std::lock_guard lock(core_->mutex);
        error_ = FT_New_Face(core_->library, path_.c_str(), index_, &face_);
        if (error_ != 0) {
            face_ = nullptr;
            return;
        }
    }
    // FreeType selects a Unicode charmap itself when the font has one. A face left without any
    // tries its symbol charmap, which glyphIndex() searches with an offset.
    if (face_->charmap == nullptr)
        FT_Select_Charmap(face_, FT_ENCODING_MS_SYMBOL);
    glyphCount_ = static_cast<uint32_t>(std::max<FT_Long>(face_->num_glyphs, 0));
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(path_.c_str());
    if (blob != nullptr) {
        hbFace_ = hb_face_create(blob, static_cast<unsigned>(index_));
        hb_blob_destroy(blob);
    }
    readMetrics();
    readVerticalOrigins();
    readVerticalLookups();
}

FaceData::~FaceData()
{
    if (hbFace_ != nullptr)
        hb_face_destroy(hbFace_);
    if (face_ != nullptr) {
        std::lock_guard lock(core_->mutex);
        FT_Done_Face(face_);
    }
}

void FaceData::readMetrics()
{
    FontMetrics& m = metrics_;
    m.designUnitsPerEm = face_->units_per_EM != 0 ? face_->units_per_EM : 1000;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
    // FreeType marks a missing OS/2 table with version 0xFFFF, so a non-null pointer is not
    // enough.
    if (os2 != nullptr && os2->version != 0xFFFF) {
        if (os2->fsSelection & (1u << 7)) { // the font asks for its typographic metrics
            m.ascent = clampU16(os2->sTypoAscender);
            m.descent = clampU16(-static_cast<long>(os2->sTypoDescender));
            m.lineGap = clampS16(os2->sTypoLineGap);
        } else {
            m.ascent = os2->usWinAscent;
            m.descent = os2->usWinDescent;
            // The gap is what the hhea line height has beyond the Windows ascent and descent: 950,
            // -250 and 100 make 1300, and with 1000 + 200 covered, 100 remain. A negative rest
            // counts as 0.
            long gap = 0;
            if (hhea != nullptr)
                gap = static_cast<long>(hhea->Ascender) - hhea->Descender + hhea->Line_Gap - (m.ascent + m.descent);
            m.lineGap = clampS16(std::max(0L, gap));
        }
        m.strikethroughPosition = os2->yStrikeoutPosition;
        m.strikethroughThickness = clampU16(os2->yStrikeoutSize);
        if (os2->version >= 2) {
            m.capHeight = clampU16(os2->sCapHeight);
            m.xHeight = clampU16(os2->sxHeight);
        }
    } else {
        m.ascent = clampU16(face_->ascender);
        m.descent = clampU16(-static_cast<long>(face_->descender));
        m.lineGap = clampS16(std::max(0L, static_cast<long>(face_->height) - m.ascent - m.descent));
    }
    // A line must not have zero height, so the em is split 4 to 1. Descent takes the rounding
    // rest: 2048 gives 1638 and 410.
    if (m.ascent + m.descent == 0) {
        m.ascent = static_cast<uint16_t>(m.designUnitsPerEm * 4 / 5);
        m.descent = static_cast<uint16_t>(m.designUnitsPerEm - m.ascent);
    }
    m.underlinePosition = face_->underline_position;
    m.underlineThickness = clampU16(face_->underline_thickness);
    // These fallbacks build on each other, so their order matters. With an ascent of 800 and no
    // other values, the cap height becomes 560, the x-height 400 and the strikethrough position
    // 200.
    if (m.underlineThickness == 0)
        m.underlineThickness = static_cast<uint16_t>(std::max(1, m.designUnitsPerEm / 14));
    if (m.capHeight == 0)
        m.capHeight = static_cast<uint16_t>(m.ascent * 7 / 10);
    if (m.xHeight == 0)
        m.xHeight = static_cast<uint16_t>(m.ascent / 2);
    if (m.strikethroughThickness == 0)
        m.strikethroughThickness = m.underlineThickness;
    if (m.strikethroughPosition == 0)
        m.strikethroughPosition = static_cast<int16_t>(m.xHeight / 2);
}

void FaceData::readVerticalOrigins()
{
    hasVerticalMetrics_ = FT_HAS_VERTICAL(face_);
    const FT_ULong tag = FT_MAKE_TAG('V', 'O', 'R', 'G');
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0 || length < 8)
        return;
    std::vector<FT_Byte> table(length);
    if (FT_Load_Sfnt_Table(face_, tag, 0, table.data(), &length) != 0)
        return;
    defaultVerticalOrigin_ = readS16(&table[4]);
    const size_t count = readU16(&table[6]);
    // The count comes from the file, so each 4-byte entry is also held against the table's real
    // size: a 20-byte table claiming 10 entries yields 3.
    for (size_t i = 0; i < count && 8 + i * 4 + 4 <= table.size(); ++i)
        verticalOrigins_[readU16(&table[8 + i * 4])] = readS16(&table[8 + i * 4 + 2]);
    hasVerticalOrigins_ = true;
}

void FaceData::readVerticalLookups()
{
    if (hbFace_ == nullptr)
        return;
    hb_set_t* lookups = hb_set_create();
    const hb_tag_t features[] = {HB_TAG('v', 'e', 'r', 't'), HB_TAG_NONE};
    hb_ot_layout_collect_lookups(hbFace_, HB_OT_TAG_GSUB, nullptr, nullptr, features, lookups);
    hb_codepoint_t lookup = HB_SET_VALUE_INVALID;
    while (hb_set_next(lookups, &lookup))
        verticalLookups_.push_back(lookup);
    hb_set_destroy(lookups);
}

uint16_t FaceData::glyphIndex(uint32_t codePoint)
{
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) // a lone surrogate has no glyph
        return 0;
    std::lock_guard lock(mutex_);
    FT_UInt glyph = FT_Get_Char_Index(face_, codePoint);
    // Symbol fonts often place their characters from U+F000 on, so a code not found directly is
    // tried there: 0x41 becomes 0xF041.
    if (glyph == 0 && face_->charmap != nullptr && face_->charmap->encoding == FT_ENCODING_MS_SYMBOL
        && codePoint <= 0xFF)
        glyph = FT_Get_Char_Index(face_, codePoint + 0xF000);
    return glyph <= 0xFFFF ? static_cast<uint16_t>(glyph) : 0;
}

// The caller must hold mutex_: the glyph is loaded into the face's only slot and changed there,
// and glyphMetrics() reads that slot again afterwards. A glyph without an outline gives an empty
// path, a zero box and 0, not an error.
int FaceData::loadDesignOutline(uint16_t glyph, uint32_t simulations, QPainterPath& path, FT_BBox* box)
{
    path = QPainterPath();
    path.setFillRule(Qt::WindingFill);
    if (box != nullptr)
        *box = FT_BBox{0, 0, 0, 0};
    const int error = FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    if (error != 0)
        return error;
    if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return 0;
    FT_Outline& outline = face_->glyph->outline;
    if (outline.n_points == 0)
        return 0;
    if (simulations & SimulationBold) {
        const FT_Pos strength = boldStrength();
        FT_Outline_EmboldenXY(&outline, strength, strength);
        // Grow to the right only, so the left bearing stays.
        FT_Outline_Translate(&outline, strength / 2, strength / 2);
    }
    if (simulations & SimulationOblique) {
        // In 16.16 fixed point, 0x10000 is 1. x gains y times the slant and y stays: a slant of
        // 0.25 would move a point at height 800 right by 200.
        FT_Matrix shear{0x10000, static_cast<FT_Fixed>(obliqueSlant * 0x10000), 0, 0x10000};
        FT_Outline_Transform(&outline, &shear);
    }
    if (box != nullptr)
        FT_Outline_Get_BBox(&outline, box);
    OutlineWriter writer{&path};
    FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    const int decomposed = FT_Outline_Decompose(&outline, &funcs, &writer);
    if (writer.open)
        path.closeSubpath();
    return decomposed;
}

GlyphMetrics FaceData::glyphMetrics(uint16_t glyph, uint32_t simulations)
{
    // The simulation flags sit above the 16 glyph bits, so each style has its own entry: glyph 5
    // with flags 2 gives 0x20005.
    const uint32_t key = glyph | (simulations << 16);
    std::lock_guard lock(mutex_);
    if (auto found = metricsCache_.find(key); found != metricsCache_.end())
        return found->second;

    FT_Fixed advance = 0;
    FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE, &advance);
    FT_Fixed verticalAdvance = 0;
    if (hasVerticalMetrics_)
        FT_Get_Advance(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT, &verticalAdvance);

    QPainterPath unused;
    FT_BBox box{0, 0, 0, 0};
    // loadDesignOutline() also returns 0 for glyphs in other formats, so the slot's format is
    // tested too.
    const bool loaded = loadDesignOutline(glyph, simulations, unused, &box) == 0
                        && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
    long verticalBearing = 0;
    if (loaded) {
        verticalBearing = face_->glyph->metrics.vertBearingY;
    } else if (FT_HAS_COLOR(face_)) {
        // A picture glyph: its ink is taken as the em box on the advance.
        box = FT_BBox{0, -static_cast<FT_Pos>(metrics_.descent), static_cast<FT_Pos>(advance),
                      static_cast<FT_Pos>(metrics_.ascent)};
    }
    // The advance read above is the plain glyph's. Widening it only now leaves the picture box at
    // the plain width.
    if (simulations & SimulationBold)
        advance += boldStrength();

    GlyphMetrics m;
    m.advanceWidth = static_cast<uint32_t>(std::max<FT_Fixed>(advance, 0));
    m.leftSideBearing = static_cast<int32_t>(box.xMin);
    m.rightSideBearing = static_cast<int32_t>(static_cast<long>(m.advanceWidth) - box.xMax);
    // The VORG table decides first, then the glyph's own top bearing: a bearing of 120 above ink
    // that reaches 760 puts the origin at 880. Otherwise the ascent serves.
    long origin = metrics_.ascent;
    if (hasVerticalOrigins_) {
        auto found = verticalOrigins_.find(glyph);
        origin = found != verticalOrigins_.end() ? found->second : defaultVerticalOrigin_;
    } else if (hasVerticalMetrics_ && loaded) {
        origin = verticalBearing + box.yMax;
    }
    const long height = hasVerticalMetrics_ ? static_cast<long>(verticalAdvance)
                                            : static_cast<long>(metrics_.ascent) + metrics_.descent;
    m.advanceHeight = static_cast<uint32_t>(std::max(height, 0L));
    m.verticalOriginY = static_cast<int32_t>(origin);
    m.topSideBearing = static_cast<int32_t>(origin - box.yMax);
    // The advance box ends at origin - height. With origin 880, height 1000 and ink down to -80,
    // the bearing is -80 - (-120) = 40.
    m.bottomSideBearing = static_cast<int32_t>(box.yMin - (origin - height));
    if (box.xMin == 0 && box.xMax == 0 && box.yMin == 0 && box.yMax == 0) {
        // No ink: the bearings span the advance box.
        m.topSideBearing = static_cast<int32_t>(origin);
        m.bottomSideBearing = static_cast<int32_t>(height - origin);
    }
    if (metricsCache_.size() >= cacheLimit)
        metricsCache_.clear();
    metricsCache_.emplace(key, m);
    return m;
}

uint16_t FaceData::verticalVariant(uint16_t glyph)
{
    if (verticalLookups_.empty() || hbFace_ == nullptr)
        return glyph;
    {
        // The lock is not held during the search below, which leaves the FreeType slot alone. Two
        // threads may search for the same glyph; the second emplace() then changes nothing.
        std::lock_guard lock(mutex_);
        if (auto found = verticalCache_.find(glyph); found != verticalCache_.end())
            return found->second;
    }
    // A single substitution maps the glyph to one other glyph: the closure of
    // {glyph} under the lookup holds exactly that one beside the glyph itself.
    uint16_t variant = glyph;
    hb_set_t* reached = hb_set_create();
    for (unsigned lookup : verticalLookups_) {
        hb_set_clear(reached);
        hb_set_add(reached, glyph);
        hb_ot_layout_lookup_substitute_closure(hbFace_, lookup, reached);
        hb_codepoint_t other = HB_SET_VALUE_INVALID;
        bool found = false;
        // The set is walked in ascending order, so the lowest other glyph id wins, and the first
        // lookup that yields one ends the search.
        while (hb_set_next(reached, &other)) {
            if (other != glyph && other <= 0xFFFF) {
                variant = static_cast<uint16_t>(other);
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    hb_set_destroy(reached);
    std::lock_guard lock(mutex_);
    if (verticalCache_.size() >= cacheLimit)
        verticalCache_.clear();
    // A glyph without a variant is stored as itself, which spares the next call the search.
    verticalCache_.emplace(glyph, variant);
    return variant;
}

int FaceData::outline(uint16_t glyph, uint32_t simulations, QPainterPath& path)
{
    const uint32_t key = glyph | (simulations << 16);
    std::lock_guard lock(mutex_);
    if (auto found = outlineCache_.find(key); found != outlineCache_.end()) {
        path = found->second;
        return 0;
    }
    const int error = loadDesignOutline(glyph, simulations, path, nullptr);
    if (error != 0)
        return error;
    if (outlineCache_.size() >= outlineCacheLimit)
        outlineCache_.clear();
    outlineCache_.emplace(key, path);
    return 0;
}

bool FaceData::colorGlyph(uint16_t glyph, float emSize, uint32_t simulations, ColorGlyph& result)
{
    result = ColorGlyph();
    if (!FT_HAS_COLOR(face_) || !(emSize > 0))
        return false;
    std::lock_guard lock(mutex_);
    const double scale = emSize / metrics_.designUnitsPerEm;

    // Layered glyphs: one outline per palette colour.
    FT_LayerIterator iterator{};
    FT_UInt layerGlyph = 0;
    FT_UInt colorIndex = 0;
    // The zeroed iterator starts at the bottom layer and each further call moves one up, so
    // result.layers is in painting order.
    if (FT_Get_Color_Glyph_Layer(face_, glyph, &layerGlyph, &colorIndex, &iterator)) {
        FT_Color* palette = nullptr;
        FT_Palette_Data paletteData{};
        FT_Palette_Data_Get(face_, &paletteData);
        FT_Palette_Select(face_, 0, &palette);
        do {
            ColorGlyphLayer layer;
            QPainterPath design;
            if (layerGlyph <= 0xFFFF)
                loadDesignOutline(static_cast<uint16_t>(layerGlyph), simulations, design, nullptr);
            layer.outline = QTransform::fromScale(scale, scale).map(design);
            layer.outline.setFillRule(Qt::WindingFill);
            // 0xFFFF is the index reserved for the text colour. A missing palette or an index past
            // its end is treated alike, which keeps palette[] within its bounds.
            if (colorIndex == 0xFFFF || palette == nullptr || colorIndex >= paletteData.num_palette_entries) {
                layer.useTextColor = true;
            } else {
                const FT_Color& c = palette[colorIndex];
                layer.r = c.red / 255.0f;
                layer.g = c.green / 255.0f;
                layer.b = c.blue / 255.0f;
                layer.a = c.alpha / 255.0f;
            }
            result.layers.push_back(std::move(layer));
        } while (FT_Get_Color_Glyph_Layer(face_, glyph, &layerGlyph, &colorIndex, &iterator));
        return true;
    }

    // Picture glyphs: the nearest strike at or above the size, else the largest.
    if (!FT_HAS_FIXED_SIZES(face_) || face_->num_fixed_sizes <= 0)
        return false;
    // Strike sizes are 26.6 fixed point, hence the 64. At emSize 40, strikes of 20, 48 and 96 give
    // 48; at 128 none is large enough and the second loop takes 96.
    int strike = -1;
    for (int i = 0; i < face_->num_fixed_sizes; ++i) {
        const double ppem = face_->available_sizes[i].y_ppem / 64.0;
        if (ppem >= emSize && (strike < 0 || ppem < face_->available_sizes[strike].y_ppem / 64.0))
            strike = i;
    }
    if (strike < 0) {
        strike = 0;
        for (int i = 1; i < face_->num_fixed_sizes; ++i) {
            if (face_->available_sizes[i].y_ppem > face_->available_sizes[strike].y_ppem)
                strike = i;
        }
    }
    // The size stays selected on the face, but outlines and advances are loaded with
    // FT_LOAD_NO_SCALE and do not depend on it.
    if (FT_Select_Size(face_, strike) != 0)
        return false;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_COLOR) != 0)
        return false;
    const FT_GlyphSlot slot = face_->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP || slot->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA
        || slot->bitmap.width == 0 || slot->bitmap.rows == 0)
        return false;
    const int width = static_cast<int>(slot->bitmap.width);
    const int height = static_cast<int>(slot->bitmap.rows);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        // Copied row by row because the pitch may be larger than width * 4.
        const unsigned char* row = slot->bitmap.buffer + static_cast<ptrdiff_t>(y) * slot->bitmap.pitch;
        std::memcpy(image.scanLine(y), row, static_cast<size_t>(width) * 4);
    }
    const double ppem = face_->available_sizes[strike].y_ppem / 64.0;
    const double factor = ppem > 0 ? emSize / ppem : 1.0;
    result.bitmap = std::move(image);
    // bitmap_top counts upwards from the baseline, so it is negated. At emSize 24 from a 96 strike
    // the factor is 0.25: a picture 96 rows high with top 80 spans y from -20 to 4.
    result.bitmapRect = QRectF(slot->bitmap_left * factor, -slot->bitmap_top * factor, width * factor, height * factor);
    return true;
}

FaceLibrary::FaceLibrary() : core_(std::make_shared<Core>())
{
    FT_Init_FreeType(&core_->library);
}

FaceLibrary::~FaceLibrary()
{
    // The core holds the faces and each face holds the core, so emptying the map is what breaks
    // the cycle. It is emptied outside facesMutex, as dropping a last reference runs ~FaceData(),
    // which locks the core's other mutex.
    std::map<std::pair<std::string, int>, std::shared_ptr<FaceData>> faces;
    {
        std::lock_guard lock(core_->facesMutex);
        faces.swap(core_->faces);
    }
    faces.clear();
    // Faces still held by fonts keep the core, and so the library, alive;
    // the library goes with the last of them.
}

std::shared_ptr<FaceData> FaceLibrary::face(const std::string& path, int index)
{
    // Held during the whole load, so two threads asking for the same new face get one object. The
    // constructor takes core_->mutex inside this lock; taking the two in the opposite order
    // elsewhere could deadlock.
    std::lock_guard lock(core_->facesMutex);
    auto key = std::make_pair(path, index);
    if (auto found = core_->faces.find(key); found != core_->faces.end())
        return found->second;
    auto data = std::make_shared<FaceData>(core_, path, index);
    if (!data->valid())
        return nullptr;
    core_->faces.emplace(key, data);
    return data;
}

} // namespace Platform::Text
