// PINNED_PIX_STORE: a read-only view of another store's previous pages that
// the engine thread has pinned for one wave of a tile-parallel pass.
//
// A worker of such a pass may read the source of its tiles through a store
// (an effect's whole-area run reads its source store, PIX_STORE::
// copyToPixelBuffer and the like) but never touch the source store itself:
// its pages are the engine thread's. The view has the source store's
// geometry (size, pixel type, tile size, scale, fill pixel) and hands out
// only pages the engine thread pinned in it, without reference counts.
//
// Protocol
//  1. Engine thread: viewOf(store) takes the geometry (and keeps room for
//     one page pointer per tile); the view holds no page.
//  2. Engine thread, before a wave: pin(n, page) for every page the wave's
//     workers may read (the previous version of the pages their boxes and
//     margins reach), each page held by the engine thread until after the
//     wave; after it, unpin each (or unpinAll). Pins of one page count: the
//     page is served from its first pin until its last unpin, and its entry
//     is written only then, so that the tiles of the next wave may pin pages
//     while workers read them for this one (the page a number serves is
//     the same for every pin while any is held).
//  3. Any thread, during the wave: viewTile, viewPreviousTile and every
//     reader built on them (copyToPixelBuffer...) serve the pinned version;
//     releaseTile gives nothing back. Both tile kinds serve the previous
//     version: during a pass the current version of the pages being written
//     is no source.
//  4. A page not pinned reports -30806 "page not pinned for the pass"; any
//     edit, and every operation of a concrete store, is refused as
//     PIX_STORE refuses it (-3).
//
// PINNED_SOURCES holds what one tile of a wave pinned in such a view: the
// previous versions of the store's tiles that the tile's part of a pass,
// grown by the pass's margin, meets (its own tile's and its neighbours').
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/pixels/store/pix_store.h"

inline constexpr Status_Code PIX_STORE_NOT_PINNED = -30806;
inline constexpr const char* MSG_PIX_STORE_NOT_PINNED = "page not pinned for the pass";

class PINNED_PIX_STORE : public PIX_STORE {
public:
    PINNED_PIX_STORE();
    ~PINNED_PIX_STORE() override;

    // The store's geometry and fill pixel; no page pinned (no memory: 1).
    void viewOf(PIX_STORE* store);
    // Page n is served as pinned, once more (numbers outside the grid are
    // ignored).
    void pin(std::int32_t page_number, PAGE* page) noexcept;
    // One pin of page n less; at none the page is not served any more.
    void unpin(std::int32_t page_number) noexcept;
    // No page is served any more.
    void unpinAll() noexcept;

    // ----- PIX_STORE
    void viewPreviousPage(std::int32_t page_number, PAGE** page_ptr) override;
    void viewPage(std::int32_t page_number, PAGE** page_ptr) override;
    void freePage(PAGE*) override {}
    Boolean viewContentFlag() override { return FALSE; }

private:
    void serve(std::int32_t page_number, PAGE** page_ptr, const char* location);

    std::vector<PAGE*> pages_;
    std::vector<std::int32_t> pins_;  // pins held of each page
};

// The sources of one tile of a wave (see the top). Engine thread.
class PINNED_SOURCES {
public:
    // The most tiles a part of one tile grown by margin (image units) meets
    // on the store (at most 2^20).
    static std::int32_t reachOf(const PIX_STORE* store, std::int32_t margin) noexcept;
    // Room for reach tiles (FALSE without memory, nothing reported).
    bool allocate(std::int32_t reach);
    // The previous versions of the tiles the part grown by margin meets
    // opened and their pages pinned in the view. FALSE after a failure (left
    // reported; nothing held any more).
    bool pin(PIX_STORE* store, PINNED_PIX_STORE& view, const BBOX& part, std::int32_t margin);
    // pin over a box (no margin) with the room grown to every tile it
    // meets (out of memory, or more than 2^20 tiles: 1 at location).
    bool pinBox(PIX_STORE* store, PINNED_PIX_STORE& view, const BBOX& box, const char* location);
    // Every page unpinned from the view and its tile given back (on a fresh
    // level when a failure is pending, which stays the one reported).
    void unpin(PIX_STORE* store, PINNED_PIX_STORE& view);
    std::int32_t viewCount() const noexcept { return count_; }
    // The tiles the room holds.
    std::int32_t viewRoom() const noexcept { return room_; }

private:
    std::unique_ptr<TILE*[]> tiles_;
    std::unique_ptr<std::int32_t[]> pages_;
    std::int32_t count_ = 0;
    std::int32_t room_ = 0;
};
