#pragma once

#include "cache/BudgetedStore.h"
#include "plugin/InputFile.h"
#include "plugin/InputService.h"

#include <functional>

namespace Cache {

// The given input service, or the running program's (null when none runs).
inline Plugin::InputService* inputServiceOr(Plugin::InputService* given)
{
    return given ? given : Plugin::InputService::instance();
}

// The loader of a cache entry read from a media file: entry `key.index` of
// the file `key.name`, opened through the input service (the given one, or
// the running program's when it runs) as `type`, read by `read` and stored
// at its size. Nothing is stored when the file cannot be opened or the
// entry not read; the store then releases the key's waiters.
template <typename Key, typename Value, typename Read>
std::function<void()> inputFileLoader(BudgetedStore<Key, Value>& store, Plugin::InputService* input, const Key& key,
                                      int type, Read read)
{
    return [&store, input, key, type, read] {
        Plugin::InputService* service = inputServiceOr(input);
        if (!service)
            return;
        auto file = service->getInputFile(key.name, type);
        if (!file)
            return;
        store.put(key, read(*file, key.index));
    };
}

} // namespace Cache
