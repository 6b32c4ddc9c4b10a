/*
 * Turns enum positions into brushes and bitmaps for one render target, each made at the first
 * request and then kept. An index selects a slot in the list's own array and, while that slot is
 * empty, the row at the same position in a constant table, which says what to make. The tables are
 * shared between lists, while the slots belong to one list. The gradient accessor goes through the
 * brush lookup, so it too makes its entry on demand.
 */
#include "window/StyleBrushList.h"

#include "media/ImageService.h"
#include "resource/ColorBrush.h"
#include "resource/StyleSettings.h"
#include "system/Singleton.h"

namespace Window {

const std::array<StyleBrushEntry, styleBrushCount>& styleBrushEntries()
{
    using K = StyleBrushKind;
    // Rows are matched to StyleBrush by position alone, so both must change together: position 9
    // is BorderHalf and holds Border with Half. One row too few still compiles, and the last entry
    // then has a null key.
    static const std::array<StyleBrushEntry, styleBrushCount> entries{{
        {"Background", K::Solid}, {"WindowBorder", K::Solid}, {"WindowSeparator", K::Solid},
        {"Grouping", K::Solid}, {"GroupingHover", K::Solid}, {"GroupingSelect", K::Solid},
        {"Border", K::Solid}, {"BorderFocus", K::Solid}, {"BorderSelect", K::Solid},
        {"Border", K::Half}, {"Footer", K::Solid}, {"FooterProgress", K::SolidFirst},
        {"FooterProgress", K::SolidSecond}, {"TitleHeader", K::Solid}, {"Text", K::Solid},
        {"TextDisable", K::Solid}, {"TextSelect", K::Solid}, {"ButtonBody", K::Solid},
        {"ButtonBodyHover", K::Solid}, {"ButtonBodyPress", K::Solid}, {"ButtonBodyDisable", K::Solid},
        {"ButtonBodySelect", K::Solid}, {"SliderCursor", K::Solid}, {"TrackBarRange", K::Solid},
        {"ZoomGauge", K::Solid}, {"ZoomGaugeHover", K::Solid}, {"ZoomGaugeOff", K::Solid},
        {"ZoomGaugeOffHover", K::Solid}, {"Layer", K::Solid}, {"LayerHeader", K::Solid},
        {"LayerHover", K::Solid}, {"LayerDisable", K::Solid}, {"LayerSelect", K::Solid},
        {"LayerRange", K::Solid}, {"LayerRangeFrame", K::Solid}, {"ObjectVideo", K::Gradient},
        {"ObjectVideoSelect", K::Solid}, {"ObjectVideoFilter", K::Gradient}, {"ObjectVideoFilterSelect", K::Solid},
        {"ObjectVideoEffect", K::Gradient}, {"ObjectVideoEffectSelect", K::Solid}, {"ObjectAudio", K::Gradient},
        {"ObjectAudioSelect", K::Solid}, {"ObjectAudioFilter", K::Gradient}, {"ObjectAudioFilterSelect", K::Solid},
        {"ObjectAudioEffect", K::Gradient}, {"ObjectAudioEffectSelect", K::Solid}, {"ObjectControl", K::Gradient},
        {"ObjectControlSelect", K::Solid}, {"ObjectAudio", K::Fade}, {"ClippingObject", K::Fade},
        {"ClippingObjectMask", K::Solid}, {"ObjectHover", K::Solid}, {"ObjectSection", K::Solid},
        {"ObjectWaveform", K::SolidFirst}, {"ObjectWaveform", K::SolidSecond}, {"FrameRangeSelect", K::Solid},
        {"FrameRangeOutside", K::Solid}, {"FrameCursor", K::Solid}, {"FrameCursorWide", K::Solid},
        {"PlayerCursor", K::Solid}, {"GuideLine", K::Solid}, {"GridLine", K::Solid}, {"Anchor", K::Solid},
        {"AnchorLine", K::Solid}, {"AnchorIn", K::Solid}, {"AnchorOut", K::Solid}, {"AnchorSelect", K::Solid},
        {"AnchorHover", K::Solid}, {"AnchorEdge", K::Solid}, {"HandleX", K::Solid}, {"HandleY", K::Solid},
        {"HandleZ", K::Solid}, {"HandleXHover", K::Solid}, {"HandleYHover", K::Solid},
        {"HandleZHover", K::Solid}, {"OutsideDisplay", K::Solid}, {"LevelMeterRed", K::SolidFirst},
        {"LevelMeterRed", K::SolidSecond}, {"LevelMeterYellow", K::SolidFirst},
        {"LevelMeterYellow", K::SolidSecond}, {"LevelMeterGreen", K::SolidFirst},
        {"LevelMeterGreen", K::SolidSecond},
    }};
    return entries;
}

const std::array<int, styleBitmapCount>& styleBitmapResources()
{
    // Matched to StyleBitmap by position: Loop is position 5 and loads resource 141. The ids are
    // not in ascending order, and sorting them would swap pictures.
    static const std::array<int, styleBitmapCount> ids{136, 138, 137, 133, 134, 141, 142, 149, 144, 145, 147, 148,
                                                        152, 153, 150, 151, 154, 155, 156, 157, 159, 160, 162, 163};
    return ids;
}

// The target is stored, not owned, and first used when an entry is made, so it must still exist
// then.
StyleBrushList::StyleBrushList(const Media::RenderTarget* holder) : holder_(holder) {}

// Looks at the slot without filling it, so asking does not create a brush.
bool StyleBrushList::isMade(StyleBrush index) const
{
    return brushes_[static_cast<size_t>(index)] != nullptr;
}

const Platform::Draw2D::Brush& StyleBrushList::operator[](StyleBrush index)
{
    // A reference, so the assignments below fill the list's own slot. If making the brush throws,
    // the slot stays null and the next request tries again.
    auto& slot = brushes_[static_cast<size_t>(index)];
    if (slot)
        return *slot;
    const StyleBrushEntry& entry = styleBrushEntries()[static_cast<size_t>(index)];
    switch (entry.kind) {
    case StyleBrushKind::Solid: {
        std::shared_ptr<Platform::Draw2D::SolidColorBrush> brush;
        Resource::ColorBrush::createFromStyle(holder_, entry.key, &brush);
        slot = brush;
        break;
    }
    case StyleBrushKind::SolidFirst:
    case StyleBrushKind::SolidSecond: {
        // The two kinds differ only in the list position passed: 0 for SolidFirst, 1 for
        // SolidSecond.
        std::shared_ptr<Platform::Draw2D::SolidColorBrush> brush;
        Resource::ColorBrush::createFromStyleList(holder_, entry.key,
                                                  entry.kind == StyleBrushKind::SolidFirst ? 0 : 1, &brush);
        slot = brush;
        break;
    }
    case StyleBrushKind::Half: {
        Media::ColorRGBA color = Resource::StyleSettings::color(entry.key);
        // Scales the key's own opacity instead of setting a fixed one: alpha 0.8 becomes 0.4.
        color.a *= 0.5f;
        slot = Resource::ColorBrush::create(holder_, color);
        break;
    }
    case StyleBrushKind::Gradient: {
        std::shared_ptr<Platform::Draw2D::LinearGradientBrush> brush;
        Resource::GradientBrush::createFromStyle(holder_, entry.key, &brush);
        slot = brush;
        break;
    }
    case StyleBrushKind::Fade: {
        // Transparent at the start stop, the key's last colour at the end:
        // an overlay fades in from the side where its gradient starts.
        std::shared_ptr<Platform::Draw2D::LinearGradientBrush> brush;
        Resource::GradientBrush::createFadeFromStyle(holder_, entry.key, 0.0f, &brush);
        slot = brush;
        break;
    }
    }
    return *slot;
}

Platform::Draw2D::LinearGradientBrush& StyleBrushList::gradient(StyleBrush index)
{
    // The reference cast below throws std::bad_cast for an entry that is not a gradient or fade.
    // The const removed there was added by operator[]; the slot itself holds a mutable brush. End
    // points set through the result stay in the kept brush, so the next user of the same entry
    // finds them.
    const Platform::Draw2D::Brush& brush = (*this)[index];
    return const_cast<Platform::Draw2D::LinearGradientBrush&>(
        dynamic_cast<const Platform::Draw2D::LinearGradientBrush&>(brush));
}

StyleBitmapList::StyleBitmapList(const Media::RenderTarget* holder) : holder_(holder) {}

const Platform::Draw2D::Bitmap& StyleBitmapList::operator[](StyleBitmap index)
{
    auto& slot = bitmaps_[static_cast<size_t>(index)];
    if (!slot) {
        // The service is needed only for a first load; a bitmap already made is returned without
        // it. The throw leaves the slot null, so a later request can still succeed.
        Media::ImageService* images = System::Singleton<Media::ImageService>::instance();
        if (!images)
            throw System::Exception::message("Window::StyleBitmapList", "image service not created.");
        slot = images->loadFromResource(styleBitmapResources()[static_cast<size_t>(index)], *holder_);
    }
    return *slot;
}

} // namespace Window
