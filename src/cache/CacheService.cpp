#include "cache/CacheService.h"

#include "system/Singleton.h"

namespace Cache {

CacheService::CacheService(Plugin::InputService* input) : imageCache_(input), audioCache_(input) {}

CacheService::~CacheService() { stop(); }

CacheService* CacheService::instance() { return System::Singleton<CacheService>::instance(); }

void CacheService::stop()
{
    modelCache_.cache().stop();
    audioCache_.cache().stop();
    imageCache_.cache().stop();
}

} // namespace Cache
