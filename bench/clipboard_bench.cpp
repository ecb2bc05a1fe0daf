// The clipboards.
//
// ClipboardCopy/2000x5: COPY_OP over 2,000 selected lenses, each holding 5
// clip ops (raster ops) over a 32 x 32 capture (the object clipboard emptied before
// each round, outside the timed region). No peer; the time per lens is
// printed.
//
// ClipboardPaste/2000x5: PASTE_OP of the object clipboard holding the copies
// of those 2,000 lenses into a new picture with its file (made and deleted
// outside the timed region), beside the COPY_OP that filled it, round by
// round. Outputs compared first: the paste adds 2,000 lenses of 5 ops each,
// whose bodies equal the clipboard's but for the fields the move changes.
// Target: the ratio paste / copy within 2x.
//
// ClipboardImportVsMemcpy: the import of a 4096 x 3072 image from the
// system clipboard (PASTE_OP::_importSystemClipboardImage: the ARGB rows the
// service keeps copied into the recorded CLIP_OP's store, which is made the
// object clipboard's content, as the paste of a foreign image does before
// it pastes) beside memcpy of the same bytes from one contiguous buffer
// into another (the floor). The service's buffer is kept from round to
// round, as the application's is. Outputs compared first: the
// clip op's store holds the image's bytes. Target: the ratio memcpy /
// import within 2x (ratio above 0.5).
//
// ClipboardExportVsMemcpy: the export of a 4096 x 3072 picture's display
// store to the system clipboard (SESSION::exportBoxToClipboard, the pixels
// read as ARGB rows into the service's buffer), beside memcpy of the same
// bytes from one contiguous buffer into another (the floor). The service's
// buffer is kept from round to round, as the application's is. Outputs are
// compared first: the exported bytes must equal the picture's. Target: the
// ratio memcpy / export within 2x (ratio above 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_pictures.h"
#include "bench_raster_capture.h"
#include "bench_session.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/clip_op.h"
#include "engine/model/ops/copy_op.h"
#include "engine/model/ops/paste_op.h"
#include "engine/model/ops/raster_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/clipboard_services.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "engine/pixels/store/raster.h"

namespace {

using namespace benchpics;

constexpr int PW = 4096, PH = 3072;

void failNow(const char* who) {
    std::fprintf(stderr, "%s: %s\n", who, statusMessage());
    std::abort();
}

// A system clipboard that keeps its buffer and takes the image as it is.
class BenchClipboard : public ClipboardService {
public:
    std::uint8_t* viewImageBuffer(std::int32_t width, std::int32_t height) override {
        const std::size_t n = std::size_t(width) * std::size_t(height) * 4;
        if (pixels.size() < n) pixels.resize(n);
        return pixels.data();
    }
    Boolean putImage(std::int32_t, std::int32_t, const char*) override {
        ++puts;
        return TRUE;
    }
    Boolean hasImage() override { return puts > 0 ? TRUE : FALSE; }
    // The image offered for an import (set by the import row), handed out
    // from the buffer the service keeps.
    const std::uint8_t* viewImageARGB(std::int32_t* w, std::int32_t* h) override {
        if (!offered) return nullptr;
        *w = offered_width;
        *h = offered_height;
        return offered->data();
    }
    Boolean hasText() override { return FALSE; }
    Boolean readText(std::string*) override { return FALSE; }
    Boolean isOwnContent() override { return TRUE; }

    std::vector<std::uint8_t> pixels;
    int puts = 0;
    const std::vector<std::uint8_t>* offered = nullptr;
    std::int32_t offered_width = 0, offered_height = 0;
};

// A picture of lens_count selected lenses over 32 x 32 squares, each holding
// ops_per_lens clip ops (a stored op class that copies itself) over a 32 x
// 32 capture.
struct LensPicture {
    PICTURE picture{2048, 2048};
    BRED bred{&picture};

    LensPicture(int lens_count, int ops_per_lens) {
        const std::vector<u8>& src = sourcePicture(LAYER).argb;
        OP_RASTER_MGR* mgr = nullptr;
        picture.viewOpRasterMgr(&mgr);
        auto* store = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
        store->createBlank(32, 32, RGBA8, 128, 128, 0);
        std::vector<u8> rows(32 * 32 * 4);
        for (int y = 0; y < 32; ++y)
            std::memcpy(&rows[std::size_t(y) * 32 * 4], &src[std::size_t(y) * W * 4], 32 * 4);
        store->putPixelBuffer(RGBA8, BBOX(0, 0, 31, 31), reinterpret_cast<char*>(rows.data()), FALSE);
        store->commit();
        auto capture = std::make_unique<CLIP_OP>();
        std::unique_ptr<RECTANGLE> shape(RECTANGLE::create(LONG_POINT(0, 0), LONG_POINT(31, 31)));
        FILL_INTERP fill;
        capture->setPixelStore(nullptr, 1.0f, store, nullptr, shape.get(), &fill);
        capture->setLinksOwned(TRUE);
        delete store;
        if (statusFailed()) failNow("glimmora");
        for (int i = 0; i < lens_count; ++i) {
            const std::int32_t x = 10 + (i % 50) * 40, y = 10 + (i / 50) * 40;
            LENS* lens = nullptr;
            picture.addLens(
                REGION::create(RECTANGLE::create(LONG_POINT(x, y), LONG_POINT(x + 32, y + 32)), "bench"), &lens);
            if (!lens) failNow("glimmora");
            for (int k = 0; k < ops_per_lens; ++k) lens->addOp(capture.get(), mgr, nullptr, &picture);
            if (statusFailed()) failNow("glimmora");
            picture.viewSelection()->addLens(lens, FALSE);
        }
    }
    ~LensPicture() { picture.viewSelection()->clear(FALSE); }
};

void clipboardCopy(benchmark::State& state, int lens_count, int ops_per_lens) {
    SESSION& session = benchSession();
    LensPicture lenses(lens_count, ops_per_lens);
    BRED& bred = lenses.bred;
    std::vector<double> ms;
    for (auto _ : state) {
        for (int round = 0; round < rounds(5); ++round) {
            session.emptyObjectClipboard();
            const auto a = std::chrono::steady_clock::now();
            COPY_OP copy;
            copy.performOn(&bred);
            benchmark::ClobberMemory();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
            if (statusFailed()) failNow("glimmora");
            if (session.viewSelection()->viewLenses().size() != std::size_t(lens_count)) failNow("copy count");
        }
    }
    session.emptyObjectClipboard();
    state.counters["copy_ms"] = median(ms);
    state.counters["per_lens_us"] = median(ms) * 1e3 / lens_count;
    std::printf("ClipboardCopy/%dx%d: %.2f ms median (%.2f us a lens)\n", lens_count, ops_per_lens, median(ms),
                median(ms) * 1e3 / lens_count);
}

// The ops of each graphic as stored bodies, a raster op's limit box and
// alpha-stale flag cleared (what a move changes).
std::vector<std::vector<u8>> movedBodies(const std::vector<GRAPHIC*>& graphics) {
    std::vector<std::vector<u8>> out;
    for (GRAPHIC* graphic : graphics) {
        for (BRED_OP* op : graphic->viewOps()) {
            const u8* body = op->viewBody();
            std::vector<u8> bytes(body + 4, body + 4 + op->viewBodyLength());
            if (dynamic_cast<RASTER_OP*>(op)) {
                std::fill(bytes.begin() + (RASTER_OP::LIMIT_BOX_OFFSET - 4),
                          bytes.begin() + (RASTER_OP::LIMIT_BOX_OFFSET + 12), u8(0));
                bytes[RASTER_OP::ALPHA_STALE_OFFSET - 4] = 0;
            }
            out.push_back(std::move(bytes));
        }
    }
    return out;
}

void clipboardPaste(benchmark::State& state, int lens_count, int ops_per_lens) {
    SESSION& session = benchSession();
    LensPicture lenses(lens_count, ops_per_lens);
    std::unique_ptr<PICTURE> target;
    std::unique_ptr<BRED> target_bred;
    auto newTarget = [&] {
        target_bred.reset();
        target.reset();
        target = std::make_unique<PICTURE>(2048, 2048);
        target_bred = std::make_unique<BRED>(target.get());
    };
    auto copy = [&] {
        COPY_OP op;
        op.performOn(&lenses.bred);
    };
    // The Paste command's road: the object clipboard at the window centre.
    auto paste = [&] {
        PASTE_OP op;
        op.setParams(1, 2, FALSE);
        op._pasteEngineClipboard(target_bred.get());
    };
    // Outputs first: the paste adds the clipboard's lenses with their ops.
    session.emptyObjectClipboard();
    copy();
    newTarget();
    paste();
    if (statusFailed()) failNow("glimmora");
    const std::vector<GRAPHIC*> held = session.viewSelection()->viewGraphics();
    std::vector<GRAPHIC*> pasted;
    for (LENS* lens : target->viewSelection()->viewLenses()) pasted.push_back(lens);
    if (pasted.size() != std::size_t(lens_count) || held.size() != std::size_t(lens_count)) failNow("paste count");
    const auto want = movedBodies(held);
    if (want.size() != std::size_t(lens_count) * ops_per_lens || movedBodies(pasted) != want)
        failNow("pasted ops differ");
    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(5),
            [&](bool paste_turn) {
                if (paste_turn) newTarget();
                else session.emptyObjectClipboard();
            },
            paste, copy);
    }
    if (statusFailed()) failNow("glimmora");
    target_bred.reset();
    target.reset();
    session.emptyObjectClipboard();
    report(state, t, "copy");
    std::printf("ClipboardPaste/%dx%d: paste %.2f ms, copy %.2f ms, ratio paste/copy %.2f (target <= 2)\n", lens_count,
                ops_per_lens, median(t.ours) * 1e3, median(t.peer) * 1e3, median(t.ours) / median(t.peer));
}

void importVsMemcpy(benchmark::State& state, DataSet set) {
    SESSION& session = benchSession();
    const std::vector<u8>& src = sourcePicture(set).argb;
    // The picture's top PH rows, opaque: a system clipboard image comes as
    // ARGB with alpha 255.
    std::vector<u8> rows(src.begin(), src.begin() + std::ptrdiff_t(PW) * PH * 4);
    for (std::size_t i = 0; i < rows.size(); i += 4) rows[i] = 255;
    BenchClipboard clipboard;
    clipboard.offered = &rows;
    clipboard.offered_width = PW;
    clipboard.offered_height = PH;
    session.setClipboardService(&clipboard);
    // Outputs first: the clip op's store holds the image.
    if (!PASTE_OP::_importSystemClipboardImage() || statusFailed()) failNow("glimmora");
    const std::vector<LENS*> imported = session.viewSelection()->viewLenses();
    if (imported.size() != 1 || imported[0]->viewOps().size() != 1) failNow("import count");
    auto* clip = dynamic_cast<RASTER_OP*>(imported[0]->viewOps()[0]);
    PIX_STORE* store = clip ? clip->viewRaster() : nullptr;
    if (!store) failNow("import store");
    std::vector<u8> back(rows.size());
    store->copyToPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), reinterpret_cast<char*>(back.data()), TRUE);
    if (statusFailed()) failNow("glimmora");
    if (back != rows) {
        std::size_t first = 0;
        while (first < rows.size() && back[first] == rows[first]) ++first;
        std::fprintf(stderr, "import differs at byte %zu: %d, not %d\n", first, back[first], rows[first]);
        failNow("import differs");
    }
    std::vector<u8> floor(rows.size());
    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(7), [](bool) {}, [&] { PASTE_OP::_importSystemClipboardImage(); },
            [&] { std::memcpy(floor.data(), rows.data(), rows.size()); });
    }
    if (statusFailed()) failNow("glimmora");
    report(state, t, "memcpy", double(PW) * PH);
    std::printf("ClipboardImportVsMemcpy/%s: import %.2f ms, memcpy %.2f ms, ratio memcpy/import %.2f (target >= 0.5)\n",
                dataSetName(set), median(t.ours) * 1e3, median(t.peer) * 1e3, median(t.peer) / median(t.ours));
    session.emptyObjectClipboard();
    session.setClipboardService(nullptr);
}

void exportVsMemcpy(benchmark::State& state, DataSet set) {
    SESSION& session = benchSession();
    const std::vector<u8>& src = sourcePicture(set).argb;
    // The picture's top PH rows, contiguous: what both sides read.
    const std::vector<u8> rows(src.begin(), src.begin() + std::ptrdiff_t(PW) * PH * 4);
    auto* store = new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE));
    std::unique_ptr<RASTER> owned(store);
    store->createBlank(PW, PH, RGBA8, 128, 128, 0);
    store->putPixelBuffer(RGBA8, BBOX(0, 0, PW - 1, PH - 1), const_cast<char*>(reinterpret_cast<const char*>(rows.data())),
                          FALSE);
    store->commit();
    if (statusFailed()) failNow("glimmora");
    PICTURE picture(PW, PH);
    picture.setDisplayStore(store);
    BenchClipboard clipboard;
    session.setClipboardService(&clipboard);
    const BBOX box(0, 0, PW - 1, PH - 1);
    session.exportBoxToClipboard(&picture, box);
    if (statusFailed()) failNow("glimmora");
    if (std::memcmp(clipboard.pixels.data(), rows.data(), rows.size()) != 0) failNow("export differs");
    std::vector<u8> floor(rows.size());
    SideBySide t;
    for (auto _ : state) {
        t = interleave(
            rounds(7), [](bool) {}, [&] { session.exportBoxToClipboard(&picture, box); },
            [&] { std::memcpy(floor.data(), rows.data(), rows.size()); });
    }
    if (statusFailed()) failNow("glimmora");
    report(state, t, "memcpy", double(PW) * PH);
    std::printf("ClipboardExportVsMemcpy/%s: export %.2f ms, memcpy %.2f ms, ratio memcpy/export %.2f (target >= 0.5)\n",
                dataSetName(set), median(t.ours) * 1e3, median(t.peer) * 1e3, median(t.peer) / median(t.ours));
    session.setClipboardService(nullptr);
    picture.setDisplayStore(nullptr);
}

const bool registered = [] {
    registerComparison("ClipboardCopy/2000x5", clipboardCopy, 2000, 5);
    registerComparison("ClipboardPaste/2000x5", clipboardPaste, 2000, 5);
    for (const DataSet set : {RANDOM, LAYER})
        registerComparison(std::string("ClipboardImportVsMemcpy/") + dataSetName(set), importVsMemcpy, set);
    for (const DataSet set : {RANDOM, LAYER})
        registerComparison(std::string("ClipboardExportVsMemcpy/") + dataSetName(set), exportVsMemcpy, set);
    return true;
}();

}  // namespace
