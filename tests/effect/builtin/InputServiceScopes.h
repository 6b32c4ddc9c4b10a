#pragma once

// The services the built-in inputs reach (drawing, resources, image files,
// readers, undo, the edit service and the caches), made in start-up order
// and closed in reverse. The settings come first, made by each fixture its
// own way.
#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "plugin/InputService.h"
#include "resource/ResourceService.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

namespace BuiltinTest {

struct InputServiceScopes {
    System::Singleton<Media::Direct2DService> direct2D;
    System::Singleton<Resource::ResourceService> resources;
    System::Singleton<Media::ImageService> images;
    System::Singleton<Plugin::InputService> input;
    System::Singleton<Undo::UndoService> undo;
    System::Singleton<Edit::EditService> edit;
    System::Singleton<Cache::CacheService> caches;
};

} // namespace BuiltinTest
