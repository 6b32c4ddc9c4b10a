/*
 * Reads fonts and colours from the style settings by key and converts them to drawing types.
 * Nothing is kept here, so each call looks the value up again and throws when the settings service
 * does not exist.
 */
#include "resource/StyleSettings.h"

#include "media/Color.h"
#include "setting/SettingService.h"
#include "setting/StyleValue.h"
#include "system/Exception.h"
#include "system/Singleton.h"

namespace Resource::StyleSettings {

Setting::SettingService& service()
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (settings == nullptr)
        throw System::Exception::message("Resource::StyleSettings::service", "settings service not created.");
    return *settings;
}

FontSpec font(std::string_view key)
{
    // The value is a size, optionally followed by a family: "14,Serif" gives 14 and Serif, while
    // "14" alone takes the default family. Further pieces are ignored.
    const auto pieces = service().font.value(key).split(",");
    FontSpec fontSpec;
    fontSpec.size = pieces.front().toFloat();
    fontSpec.family = pieces.size() >= 2 ? pieces[1].toString() : Setting::Style::defaultFontFamily;
    return fontSpec;
}

Media::ColorRGBA color(std::string_view key)
{
    return service().color.value(key).toRGBA();
}

std::vector<Media::ColorRGBA> colorList(std::string_view key)
{
    std::vector<Media::ColorRGBA> colors;
    for (const auto& piece : service().color.value(key).split(","))
        colors.push_back(piece.toRGBA());
    return colors;
}

} // namespace Resource::StyleSettings
