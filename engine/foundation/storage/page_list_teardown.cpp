// Emptying a level by force: the pages come off from the front and each is
// discarded as it comes off, without the list's index being kept up to date
// page by page on the way.
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/page_list_manager.h"

namespace {

constexpr const char* LOC_DELETE_ALL = "PAGE_LIST_MGR::deleteAll( Boolean )";
constexpr const char* MSG_REFERENCED_REMOVED = "A page being referenced is removed";

void discardWithWarning(PAGE* page, void* /*context*/) {
    if (page->viewReferenceCount() > 0) printWarning(LOC_DELETE_ALL, MSG_REFERENCED_REMOVED);
    PAGE::discard(page);
}

}  // namespace

void PAGES::takeOffEach(void (*drop)(PAGE* page, void* context), void* context) {
    ENGINE_ROUTINE;
    // Every page goes: the index has nothing left to find.
    index_.clear();
    last_nodes_.clear();
    PAGE* page = nullptr;
    Boolean found = FALSE;
    for (viewFirst(&page, &found); !statusFailed() && found; viewFirst(&page, &found)) {
        PERS_LINKED_LIST::remove();
        if (statusFailed()) break;
        letGo(page);
        drop(page, context);
        if (statusFailed()) break;
    }
    if (statusFailed()) dropIndex();  // pages stay: found by walking
}

void PAGE_LIST_MGR::dropEveryPage() {
    ENGINE_ROUTINE;
    if (pages_) pages_->takeOffEach(discardWithWarning, nullptr);
}
