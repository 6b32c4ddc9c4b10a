#pragma once

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace Test {

// Pictures grabbed from widgets, kept for people to look at (never compared
// pixel by pixel): written into the folder named by PLOMER2_SCREENSHOTS
// (tools/screenshots.sh sets it), skipped when it is unset.
inline void saveScreenshot(const QImage& picture, const std::string& name)
{
    const char* folder = std::getenv("PLOMER2_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0')
        return;
    std::filesystem::create_directories(folder);
    picture.save(QString::fromStdString((std::filesystem::path(folder) / (name + ".png")).string()));
}

// The colour of a style.conf value "rrggbb" as a picture pixel.
inline QRgb styleColor(const char* hex)
{
    return 0xFF000000u | static_cast<QRgb>(std::stoul(hex, nullptr, 16));
}

} // namespace Test
