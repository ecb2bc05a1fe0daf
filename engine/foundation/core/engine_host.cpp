/*
 * Keeps the one registered host pointer, without owning it, and reaches the page pool through that
 * host's cache manager.
 */
#include "engine/foundation/core/engine_host.h"

#include "engine/foundation/storage/cache_manager.h"

namespace {

ENGINE_HOST* registered_host = nullptr;

}  // namespace

ENGINE_HOST* engineHost() noexcept { return registered_host; }

void setEngineHost(ENGINE_HOST* host) noexcept { registered_host = host; }

PAGE_POOL* engineHostPool() noexcept {
    if (!registered_host) return nullptr;
    // Stays null if the host has no manager.
    CACHE_MANAGER* manager = nullptr;
    registered_host->viewCacheManager(&manager);
    return manager ? manager->viewPool() : nullptr;
}
