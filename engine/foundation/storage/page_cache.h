// PAGE_CACHE: the pages of one paged file or store, in memory and in scratch
// files, with their transaction and undo behaviour.
//
// Pages are kept in levels, each a PAGE_LIST_MGR with its own scratch file:
//   0  unchanged   pages as they are in the owner's file, and new blank pages
//   1  frozen      pages frozen by freeze or updateFrozenLevelFrom
//   2  marked      pages of the last mark
//   3  working     the newest version of every page changed since the commit
//   4.. undo       before-images: 4 the newest undo step, 5 the one before...
// plus a built level and a row of layer levels. A page number may be present
// in several levels; the version a caller sees depends on the current level:
// 0 only level 0 is seen, 1 levels 1 and 0, 3 the newest state, k above 3 the
// state before the latest k - 3 undo steps.
//
// Undo steps are numbered. A page that enters the working level from below
// it records the step in which it did; a before-image level holds the
// versions that its step replaced. Looking at the state before step s, a
// page that entered the working level in step s or later shows its version
// from below the working level, whatever later steps recorded; so every undo
// depth shows the right pages. With one undo level this is exactly the rule
// of the working-edit mark.
//
// Page content never comes from the cache itself: a page that no level holds
// is made blank in level 0 and the owner fills it. Every page handed out has
// its reference count raised; the caller gives it back with freePage.
#pragma once

#include <cstdint>

#include "engine/foundation/core/engine_types.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/page_list_manager.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/bbox.h"

class Q418_FILE;
class Q418_FILE_KEY;

inline constexpr Status_Code PAGE_CACHE_INVALID_LEVEL = -13301;

class PAGE_CACHE {
public:
    static constexpr std::int32_t UNCHANGED = 0;
    static constexpr std::int32_t FROZEN = 1;
    static constexpr std::int32_t MARKED = 2;
    static constexpr std::int32_t WORKING = 3;
    static constexpr std::int32_t NEWEST_UNDO = 4;

    // For a container: reads the container's key.
    PAGE_CACHE(std::int32_t page_size, Q418_FILE* file, std::int32_t no_levels, PAGE_POOL* pool);
    // For a store without a container.
    PAGE_CACHE(std::int32_t page_size, Q418_FILE_KEY* key, std::int32_t no_levels, PAGE_POOL* pool);
    virtual ~PAGE_CACHE();
    PAGE_CACHE(const PAGE_CACHE&) = delete;
    PAGE_CACHE& operator=(const PAGE_CACHE&) = delete;

    // ----- Identity
    void viewKey(Q418_FILE_KEY** key) const noexcept { *key = key_; }
    void setKey(Q418_FILE_KEY* key);
    Q418_FILE* viewContainer() const noexcept { return container_; }
    // The container that writes the cache's unchanged pages back: every
    // container that holds the cache names itself before it asks for that,
    // and takes itself away when it lets the cache go.
    void setContainer(Q418_FILE* file) noexcept { container_ = file; }
    // The commit counter of the file as the containers of this process that
    // share the cache last read or wrote it (-1 before any): a reader that
    // finds the file moved on to this counter knows the change.
    std::int32_t viewFileCounter() const noexcept { return file_counter_; }
    void setFileCounter(std::int32_t counter) noexcept { file_counter_ = counter; }
    void shareUnmodLevel(PAGE_CACHE* other);
    // True when the level is this cache's unchanged level and its clean pages
    // are the container's bytes (a container, not soft mode): such a page
    // may drop its bytes and be read again.
    bool readsUnchangedFromFile(const PAGE_LIST_MGR* level) const noexcept {
        return container_ && !soft_mode_ && levels_ && levels_[UNCHANGED] == level;
    }
    void restoreUnmodLevel();
    // True when the page of that level holds bytes that its container's file
    // holds too, so that it may drop them and read them again: a clean page
    // of the unchanged level (readsUnchangedFromFile), or a page of the
    // working level whose early write the container still holds.
    bool holdsFileBytes(const PAGE_LIST_MGR* level, const PAGE* page) const noexcept;

    std::int32_t viewPageSize() const noexcept { return page_size_; }
    std::int32_t viewCurrentLevel() const noexcept { return current_; }
    std::int32_t viewTopLevel() const noexcept { return top_; }
    std::int32_t viewLevelCount() const noexcept { return level_count_; }
    std::int32_t viewReferenceCount() const noexcept { return reference_count_; }
    void addReference() noexcept {
        ++reference_count_;
        ++hand_outs_;
    }
    // How many times the cache was handed out in all: a user holding pages
    // across its calls knows from it whether anyone else had the cache since.
    std::uint64_t viewHandOuts() const noexcept { return hand_outs_; }
    std::int32_t dropReference() noexcept { return reference_count_ > 0 ? --reference_count_ : 0; }
    Boolean isSoftMode() const noexcept { return soft_mode_; }
    // A cache whose unchanged level exists nowhere else (no file behind it):
    // cleanup sends that level's pages to its scratch file instead of
    // dropping them.
    void setKeepUnchanged(Boolean keep) noexcept { keep_unchanged_ = keep; }
    Boolean viewKeepUnchanged() const noexcept { return keep_unchanged_; }
    void setSoftMode(Boolean soft) noexcept { soft_mode_ = soft; }
    Boolean isEdited() const noexcept { return edited_; }
    Boolean isUndoneAll() const noexcept { return undone_all_; }
    std::int32_t viewOwnerId() const noexcept { return owner_id_; }
    void setOwnerId(std::int32_t id) noexcept { owner_id_ = id; }
    // The manager of a level (null outside 0 .. level count - 1).
    PAGE_LIST_MGR* viewLevel(std::int32_t level) const noexcept {
        return level >= 0 && level < level_count_ && levels_ ? levels_[level] : nullptr;
    }
    PAGE_LIST_MGR* viewBuiltLevel() const noexcept { return built_; }
    PAGE_LIST_MGR* viewLayerLevel(std::int32_t level) const noexcept {
        return level >= 0 && level < layer_count_ && layers_ ? layers_[level] : nullptr;
    }

    // ----- Pages
    void viewPage(std::int32_t page_number, PAGE** page);
    void editPage(std::int32_t page_number, PAGE** page);
    // While set, a page that editPage makes new is neither zeroed nor
    // filled from the version below it: the caller writes every byte of it
    // before anything reads it.
    void setWholeWrites(Boolean whole) noexcept { whole_writes_ = whole; }
    void editPageIfCached(std::int32_t page_number, PAGE** page, Boolean* found);
    void viewUnmodPage(std::int32_t page_number, PAGE** page);
    void viewPreviousPage(std::int32_t page_number, PAGE** page);
    void viewMarkedPage(std::int32_t page_number, PAGE** page);
    void viewBuiltPage(std::int32_t page_number, PAGE** page);
    void createPage(std::int32_t page_number, PAGE** page);
    void freePage(PAGE* page);
    void addUnmodPage(PAGE* src);
    void copyToUpperLayer(std::int32_t page_number, PAGE* src);
    void viewLatestModifiedPages(PAGES** pages, Boolean* found);
    void viewCachedPageMinMax(std::int32_t rows, std::int32_t cols, BBOX* box);

    // ----- Transactions and undo
    void softCommit(Boolean* full);
    void dropOldestLevel();
    Boolean needsCollapse() const noexcept { return !(current_ == WORKING || top_ <= 1) ? TRUE : FALSE; }
    void collapse();
    void commit(PAGES** pages);
    void settleCommitted(std::int32_t stamp);
    void rollback();
    void shallowRollback();
    void refreshCache();
    void cleanup(std::int32_t priority);
    void flushUnmodPages(std::int32_t priority, PAGE_LIST_MGR* level);
    void undo(Boolean* done);
    void redo(Boolean* done);
    void undoAll(Boolean* done);
    void redoAll(Boolean* done);
    void mark();
    void build();
    void unBuild();
    void freeze();
    void defrozen();
    Boolean hasFrozenPages() const noexcept;
    void updateFrozenLevelFrom(PAGE_CACHE* src);
    void moveUnmodToFrozen();

    // ----- Questions about the current level
    void isLevelOpen(Boolean* open) const noexcept { *open = current_ > 0 ? TRUE : FALSE; }
    Boolean canUndo() const noexcept { return current_ > 1 && current_ < top_ ? TRUE : FALSE; }
    Boolean hasWorkingLevel() const noexcept { return current_ > 2 ? TRUE : FALSE; }
    Boolean canRedo() const noexcept { return current_ > 3 ? TRUE : FALSE; }
    Boolean isAllUndone() const noexcept { return current_ <= 1 && current_ < top_ ? TRUE : FALSE; }
    std::int32_t viewLevelIndex() const noexcept { return levelIndexOf(current_); }
    // The level index of a level, as viewLevelIndex gives it for the current
    // one.
    std::int32_t levelIndexOf(std::int32_t level) const noexcept { return level < 3 ? level : top_ - level + 3; }
    // TRUE when every page seen from level a is the very page seen from level
    // b (the same version, or none from both): no step between the two
    // changed a page. Answered only for levels at or above the working level
    // (the undo and redo steps between them); any other pair answers FALSE,
    // as does a failure (left reported).
    Boolean showsSamePages(std::int32_t a, std::int32_t b);

    // ----- Layer levels
    void adjustLayerLevels(std::int32_t no_levels);
    void setCurrLayerLevel(std::int32_t level) noexcept { current_layer_ = level; }
    std::int32_t viewCurrLayerLevel() const noexcept { return current_layer_; }
    std::int32_t viewLayerLevelCount() const noexcept { return layer_count_; }
    void viewLayerPage(std::int32_t page_number, PAGE** page, Boolean* is_new);
    void checkoutLayerPage(std::int32_t page_number, PAGE** page, Boolean* is_new);
    void checkinLayerPage(PAGE* page);
    void updateCurrentLayer();
    void switchToLayer(std::int32_t level, Boolean* is_layer_updated);
    void flushCurrLayer(Boolean all_above);

private:
    void _init(std::int32_t page_size, Q418_FILE_KEY* key, std::int32_t no_levels, PAGE_POOL* pool);
    PAGE_LIST_MGR* newLevelManager(const char* location);
    // The visible version of page n from a level: the hit and its level.
    void _findPage(std::int32_t page_number, std::int32_t from_level, PAGE** page, std::int32_t* found_level,
                   Boolean* found);
    // The version seen from level `from` (above the working level, the rule
    // of the undo steps applied).
    void findVisible(std::int32_t page_number, std::int32_t from_level, PAGE** page, std::int32_t* found_level,
                     Boolean* found);
    // The undo step whose state before it level k shows (k above 3).
    std::int64_t stepOfLevel(std::int32_t k) const noexcept { return latest_step_ - (k - NEWEST_UNDO); }
    // True when a hit at found_level, seen from level k above 3, entered the
    // working level within the steps that k undoes.
    bool enteredInUndoneSteps(const PAGE* page, std::int32_t found_level, std::int32_t k) const noexcept;
    void openWorkingLevel();
    // A new blank page of the cache's size and number, added to a level.
    // zeroed FALSE: the owner reads the page's content in at once (a blank
    // page of a container; it is zeroed again when the read fails).
    void newPageIn(PAGE_LIST_MGR* level, std::int32_t page_number, PAGE** page, Boolean zeroed = TRUE);
    // The page goes to the caller, referenced; then the pool keeps to its
    // budget (no page is used unreferenced here any more).
    void handOut(PAGE* page, PAGE** out) {
        page->addReference();
        *out = page;
        pool_->balance();
    }
    void handOutOrNew(PAGE* hit, Boolean found, PAGE_LIST_MGR* level, std::int32_t page_number, PAGE** page,
                      Boolean zeroed = TRUE);
    // A new blank page that a view or edit hands out is read in by the
    // container (which zeroes it when it cannot).
    Boolean zeroesViewedPages() const noexcept { return container_ ? FALSE : TRUE; }
    void viewVisibleFrom(std::int32_t page_number, std::int32_t from, PAGE** page);
    void settleWorkingAs(std::int32_t k);
    // Level `into` keeps its versions and takes the rest of `from`.
    void foldInto(PAGE_LIST_MGR* into, PAGE_LIST_MGR* from);
    void emptyLevels(std::int32_t from_top, std::int32_t down_to);
    void exchangeLevels(std::int32_t a, std::int32_t b) noexcept;

    PAGE_POOL* pool_ = nullptr;
    std::int32_t page_size_ = -1;
    Q418_FILE_KEY* key_ = nullptr;
    Q418_FILE* container_ = nullptr;
    std::int32_t file_counter_ = -1;
    PAGE_LIST_MGR** levels_ = nullptr;
    PAGE_LIST_MGR* built_ = nullptr;
    PAGE_LIST_MGR* saved_unmod_ = nullptr;
    std::int32_t current_ = 0;
    std::int32_t top_ = 0;
    std::int32_t level_count_ = 0;
    std::int32_t reference_count_ = 0;
    std::uint64_t hand_outs_ = 0;
    Boolean soft_mode_ = FALSE;
    Boolean keep_unchanged_ = FALSE;
    PAGE_LIST_MGR** layers_ = nullptr;
    std::int32_t layer_count_ = 0;
    std::int32_t current_layer_ = -1;
    Boolean edited_ = FALSE;
    Boolean whole_writes_ = FALSE;
    Boolean undone_all_ = FALSE;
    std::int32_t owner_id_ = 0;
    std::int64_t latest_step_ = 0;  // the step of level 4
};
