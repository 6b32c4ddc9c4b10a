#include "resource/GdiFontList.h"

#include "platform/text/TextFormat.h"
#include "resource/StyleSettings.h"

#include <cmath>

namespace Resource {

GdiFontList::GdiFontList()
{
    const StyleSettings::FontSpec fontSpec = StyleSettings::font("Control");
    // A character height of the size cut to whole pixels.
    const float height = std::trunc(fontSpec.size);
    normal = Platform::Text::makeFont(fontSpec.family, height, 400, Platform::Text::FontStyle::Normal);
    bold = Platform::Text::makeFont(fontSpec.family, height, 700, Platform::Text::FontStyle::Normal);
}

} // namespace Resource
