/*
 * Lets the pixel layer ask the session for services through one adapter object kept in this file.
 * Installing replaces the adapter and publishes it; removing withdraws it, but only for the
 * session it was built on.
 */
#include "engine/model/session_pixels_host.h"

#include <new>

#include "engine/foundation/cache_manager.h"
#include "engine/model/session.h"
#include "engine/pixels/pixels_host.h"

namespace {

class SESSION_PIXELS_HOST : public PIXELS_HOST {
public:
    explicit SESSION_PIXELS_HOST(SESSION* session) : session_(session) {}

    // The session keeps no palette colours yet.
    COLOR* viewBackgroundColor() override { return nullptr; }
    PAGE_POOL* viewPagePool() override {
        CACHE_MANAGER* manager = nullptr;
        // manager stays null when the session supplies none, and the pool is then null as well.
        session_->viewCacheManager(&manager);
        return manager ? manager->viewPool() : nullptr;
    }
    void showMessageBox(std::int32_t text_id, std::int32_t caption_id, std::uint32_t style) override {
        session_->showMessageBox(text_id, caption_id, style);
    }
    // The session has no scratch manager yet.
    void newScratchStore(PIX_STORE** store_ptr) override { *store_ptr = nullptr; }

    SESSION* viewSession() const noexcept { return session_; }

private:
    // Borrowed, not owned: the session must outlive the adapter or remove it first.
    SESSION* session_;
};

SESSION_PIXELS_HOST* installed = nullptr;

}  // namespace

void installSessionPixelsHost(SESSION* session) {
    delete installed;
    installed = new (std::nothrow) SESSION_PIXELS_HOST(session);
    setPixelsHost(installed);
}

void removeSessionPixelsHost(SESSION* session) {
    // A session other than the installed one changes nothing, so it cannot take away another's
    // host.
    if (!installed || installed->viewSession() != session) return;
    // The host is withdrawn before it is deleted, so the pixel layer is not left with a dead
    // pointer.
    setPixelsHost(nullptr);
    delete installed;
    installed = nullptr;
}
