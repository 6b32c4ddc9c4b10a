/*
 * Creates the 2D drawing and text factories, registers fonts through the text factory and gives
 * access to the single instance.
 */
#include "media/Direct2DService.h"

#include "media/Direct2DInstance.h"
#include "system/Exception.h"
#include "system/Singleton.h"

namespace Media {

Direct2DService::Direct2DService()
    : factory(std::make_shared<Platform::Draw2D::Factory>()),
      writeFactory(std::make_shared<Platform::Text::WriteFactory>())
{
    fontManager.registerFont(writeFactory);
}

Direct2DService::~Direct2DService() = default;

Direct2DService& Direct2DService::Get()
{
    Direct2DService* service = System::Singleton<Direct2DService>::instance();
    if (service == nullptr)
        throw System::Exception::message("Media::Direct2DService::Get", "Direct2D service not created.");
    return *service;
}

// Unlike Get, this does not throw: the pointer is null when the holder is made before the service.
Direct2DInstance::Direct2DInstance() : direct2D(System::Singleton<Direct2DService>::instance())
{
}

} // namespace Media
