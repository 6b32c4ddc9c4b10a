/*
 * Owns the caches and empties or stops them together, with the waveform builder halted first
 * because it is built on the audio cache.
 */
#include "cache/CacheService.h"

#include "system/Singleton.h"

namespace Cache {

CacheService::CacheService(Plugin::InputService* input)
    : imageCache_(input), audioCache_(input), waveformCache_(audioCache_, input), vramCache_(imageCache_)
{
}

// An earlier stop at shutdown means these steps run twice, so each must allow a repeated call.
CacheService::~CacheService() { stop(); }

CacheService* CacheService::instance() { return System::Singleton<CacheService>::instance(); }

void CacheService::clearAll()
{
    waveformCache_.abortAndWait();
    imageCache_.clear();
    audioCache_.clear();
    waveformCache_.clear();
    modelCache_.clear();
    vramCache_.clear();
}

void CacheService::leaveScene()
{
    waveformCache_.abortAndWait();
    const auto sceneContent = [](const CacheKey& key) { return isSceneCacheName(key.name); };
    imageCache_.removeIf(sceneContent);
    audioCache_.removeIf(sceneContent);
}

void CacheService::stop()
{
    waveformCache_.stop();
    modelCache_.cache().stop();
    audioCache_.cache().stop();
    imageCache_.cache().stop();
}

} // namespace Cache
