#include "resource/ResourceService.h"

#include "system/Exception.h"
#include "system/Singleton.h"

namespace Resource {

ResourceService::ResourceService() = default;

ResourceService::~ResourceService() = default;

ResourceService& ResourceService::Get()
{
    auto* service = System::Singleton<ResourceService>::instance();
    if (service == nullptr)
        throw System::Exception::message("Resource::ResourceService::Get", "resource service not created.");
    return *service;
}

FontResource::FontResource() : textFormats(&ResourceService::Get().textFormats)
{
}

StrokeStyleResource::StrokeStyleResource() : strokeStyles(&ResourceService::Get().strokeStyles)
{
}

} // namespace Resource
