#pragma once

#include "resource/GdiFontList.h"
#include "resource/PathData.h"
#include "resource/StrokeStyleList.h"
#include "resource/TextFormat.h"

namespace Resource {

// The registry of drawing resources that every window, panel, control and
// effect shares. Made once at start-up after the Direct2D and Direct3D
// services (System::Singleton); its lists never change afterwards, and the
// objects in them are made on first use.
class ResourceService {
public:
    ResourceService();
    ~ResourceService();
    ResourceService(const ResourceService&) = delete;
    ResourceService& operator=(const ResourceService&) = delete;

    // Throws "resource service not created." outside its scope.
    static ResourceService& Get();

    StrokeStyleList strokeStyles;
    TextFormatList textFormats;
    PathDataList figurePaths;
    GdiFontList gdiFonts;
};

// Mix-ins that give a class one list of the registry, taken when the
// holder is made.
class FontResource {
public:
    FontResource();
    TextFormatList* textFormats;
};

class StrokeStyleResource {
public:
    StrokeStyleResource();
    StrokeStyleList* strokeStyles;
};

} // namespace Resource
