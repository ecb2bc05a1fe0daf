// Effects > Compute's "Add" of two 4000 x 3000 pictures until the new
// picture is committed, the dialog's road without the dialog: a blank
// picture file of the folder made (PICTURE_DIRECTORY::createPicture), opened,
// PICTURE::computeFrom of mode 0 at scale 1.0, committed, reverted to
// current and closed. The peer is the floor of a new picture file: libvips
// `add` of the same two pictures (4 bands of bytes, A, R, G, B), a
// saturating `cast` to bytes, the bytes written out, then written to a file
// and fsync'ed. One thread on both sides. Two data sets: the tiled
// photograph with a copy of itself moved 777 columns, and random bytes.
// Outputs are compared first (the colour bytes; "differ" counts the bytes
// that are not equal); the figures are medians of interleaved rounds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <vips/vips.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_brush_dabs.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_vips_effects.h"
#include "engine/foundation/core/element.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/color.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_modify.h"
#include "engine/pixels/store/raster.h"

namespace {

using benchpics::vipsEffectCheck;

// Both sources, the made picture and the vips images share this size, so one image in bytes is
// 4000 * 3000 * 4 = 48,000,000, and the buffers can be compared index by index.
constexpr std::int32_t CA_W = 4000, CA_H = 3000;

// Aborts instead of returning, so a failed step cannot leave a figure in the results. The brackets
// stay empty when the failure did not set the engine's status, as with a plain file error.
void caCheck(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "compute add bench: %s failed (%s)\n", what, statusFailed() ? statusMessage() : "");
    std::abort();
}

// The two sources' bytes, A, R, G, B (opaque).
std::vector<std::uint8_t> caSource(bool random, int which) {
    std::vector<std::uint8_t> bytes;
    if (!random) {
        // Made 777 columns wider than a source so that both crops fit: source 0 takes columns 0 to
        // 3999, source 1 takes 777 to 4776 of the same rows.
        const std::vector<std::uint8_t> photo = benchdabs::tiledPhotograph(CA_W + 777, CA_H);
        bytes.resize(std::size_t(CA_W) * CA_H * 4);
        const int shift = which == 0 ? 0 : 777;
        for (std::int32_t y = 0; y < CA_H; ++y)
            std::copy_n(&photo[(std::size_t(y) * (CA_W + 777) + shift) * 4], std::size_t(CA_W) * 4,
                        &bytes[std::size_t(y) * CA_W * 4]);
    } else {
        // Fixed seeds, 127 and 128, repeat the same bytes on every run while keeping the two
        // sources different.
        std::mt19937 generator(static_cast<unsigned>(127 + which));
        bytes.resize(std::size_t(CA_W) * CA_H * 4);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(generator());
    }
    // Byte 0 of each pixel is alpha. This runs after either branch, since the random bytes fill
    // alpha too.
    for (std::size_t i = 0; i < bytes.size(); i += 4) bytes[i] = 255;
    return bytes;
}

// Loads the bytes into a detached raster and has the session's current folder make a picture from
// it. The raster is deleted on return; the picture is handed back unopened, and the caller opens
// and closes it.
PICTURE* caPicture(SESSION& session, const char* name, const std::vector<std::uint8_t>& bytes) {
    const BBOX whole(0, 0, CA_W - 1, CA_H - 1);
    std::unique_ptr<RASTER> source(
        new RASTER(ImplConstr::detached(RASTER::CLASS_ID, RASTER::BODY_SIZE, RASTER::LINK_SIZE)));
    source->createBlank(CA_W, CA_H, RGBA8, 128, 128, 0);
    // BBOX corners are inclusive, hence the - 1 in whole. The const_cast only satisfies the
    // parameter's type.
    source->putPixelBuffer(RGBA8, whole, reinterpret_cast<char*>(const_cast<std::uint8_t*>(bytes.data())), FALSE);
    source->commit();
    PICTURE_DIRECTORY* directory = nullptr;
    session.viewCurrentPicDir(&directory);
    caCheck(directory != nullptr, "the picture folder");
    PICTURE* picture = nullptr;
    directory->createPicture(name, source.get(), &picture, nullptr, 0, nullptr, 0, 0);
    caCheck(!statusFailed() && picture != nullptr, "a source picture");
    source->freeData();
    return picture;
}

// Finds the element by a linear walk over the folder's names. A name that is not there is no
// error, and the status is cleared on the way out.
void caRemove(PICTURE_DIRECTORY* folder, const char* name) {
    ELEMENT_LIST* list = nullptr;
    folder->viewElements(&list);
    ELEMENT* element = nullptr;
    // Starting at FALSE lets a null list skip both the walk and the removal.
    Boolean found = FALSE;
    if (list) list->viewFirst(&element, &found);
    while (found && std::string(element->viewName()) != name) list->viewNext(&element, &found);
    if (found) {
        // Taken out of the folder before it is deleted, and deleted only if that worked, so the
        // folder is not left pointing at a dead object.
        folder->_remove(element);
        if (!statusFailed()) delete element;
    }
    clearError();
}

void computeAdd(benchmark::State& state, bool random) {
    SESSION& session = benchSession();
    ENGINE_THREADS::setThreadCount(1);
    const std::vector<std::uint8_t> first = caSource(random, 0), second = caSource(random, 1);
    // The names differ per data set because both benchmarks run in the same folder and the sources
    // stay there.
    PICTURE* a = caPicture(session, random ? "compute_a_random" : "compute_a_photo", first);
    PICTURE* b = caPicture(session, random ? "compute_b_random" : "compute_b_photo", second);
    a->open(FALSE, FALSE);
    b->open(FALSE, FALSE);
    // These stores are borrowed from the open pictures, so a and b are closed only after the last
    // round.
    PIX_STORE* store_a = nullptr;
    PIX_STORE* store_b = nullptr;
    a->viewWorkPixStore(&store_a);
    b->viewWorkPixStore(&store_b);
    caCheck(store_a && store_b, "the sources' stores");
    PICTURE_DIRECTORY* folder = nullptr;
    session.viewCurrentPicDir(&folder);
    // No separator is added here: the folder's path has to end in one.
    const std::string floor_path = std::string(folder->viewPath()->viewString()) + "compute_floor.bin";

    // vips does not copy this memory, so first and second must outlive va and vb.
    VipsImage* va = vips_image_new_from_memory(first.data(), first.size(), CA_W, CA_H, 4, VIPS_FORMAT_UCHAR);
    VipsImage* vb = vips_image_new_from_memory(second.data(), second.size(), CA_W, CA_H, 4, VIPS_FORMAT_UCHAR);
    vipsEffectCheck(va && vb, "vips images");

    std::vector<double> ours, peer;
    std::vector<std::uint8_t> made_bytes(first.size()), peer_bytes;
    RGB_COLOR black;
    // Counts on across the outer loop too, so each made picture gets a name of its own.
    int round = 0;
    for (auto _ : state) {
        for (int r = 0; r < benchpics::rounds(5); ++r, ++round) {
            const std::string name = "compute_made_" + std::to_string(round);
            // The timed stretch runs from creating the file to the revert. Reading the pixels
            // back, closing and removing the picture come after t1 and are not counted.
            const auto t0 = std::chrono::steady_clock::now();
            PICTURE* made = nullptr;
            folder->createPicture(name.c_str(), CA_W, CA_H, 72, &black, &made, RGBA8, TRUE);
            caCheck(!statusFailed() && made, "the new picture");
            made->open(FALSE, FALSE);
            MODIFY_PARAMETERS record;
            record.first = 1.0f;
            made->computeFrom(0, &record, &black, store_a, store_b, nullptr);
            made->commit();
            made->revertToCurrent(FALSE);
            caCheck(!statusFailed(), "the computation");
            const auto t1 = std::chrono::steady_clock::now();
            ours.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            // Each round overwrites this buffer, so the comparison at the end sees the last
            // round's pixels.
            made->viewCurrentStore()->copyToPixelBuffer(RGBA8, BBOX(0, 0, CA_W - 1, CA_H - 1),
                                                        reinterpret_cast<char*>(made_bytes.data()), TRUE);
            while (made->viewOpenCount() > 0) made->close(FALSE);
            // The picture must be fully closed by now, because caRemove deletes the object.
            caRemove(folder, name.c_str());
            caCheck(!statusFailed(), "the clean-up");

            const auto p0 = std::chrono::steady_clock::now();
            VipsImage *sum = nullptr, *bytes = nullptr;
            // vips_add and vips_cast only set up a pipeline; the pixels are computed in
            // vips_image_write_to_memory. The sum of two byte images is 16 bits wide, so 200 + 100
            // stays 300 until the cast clips it to 255.
            vipsEffectCheck(!vips_add(va, vb, &sum, nullptr), "vips_add");
            vipsEffectCheck(!vips_cast(sum, &bytes, VIPS_FORMAT_UCHAR, nullptr), "vips_cast");
            std::size_t size = 0;
            void* memory = vips_image_write_to_memory(bytes, &size);
            vipsEffectCheck(memory != nullptr, "vips write");
            const int fd = ::open(floor_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            caCheck(fd >= 0, "the floor's file");
            const auto* p = static_cast<const char*>(memory);
            std::size_t left = size;
            // write may accept fewer bytes than asked, so the pointer and the remainder advance by
            // what it took.
            while (left > 0) {
                const ssize_t n = ::write(fd, p, left);
                caCheck(n > 0, "the floor's write");
                p += n;
                left -= static_cast<std::size_t>(n);
            }
            ::fsync(fd);
            ::close(fd);
            // Read after the fsync, so the peer's time includes reaching the disk.
            const auto p1 = std::chrono::steady_clock::now();
            peer.push_back(std::chrono::duration<double, std::milli>(p1 - p0).count());
            peer_bytes.assign(static_cast<const std::uint8_t*>(memory), static_cast<const std::uint8_t*>(memory) + size);
            g_free(memory);
            g_object_unref(bytes);
            g_object_unref(sum);
        }
    }
    std::size_t differ = 0;
    // Every fourth byte from 0 is alpha and is left out, so the most that can differ here is
    // 36,000,000.
    for (std::size_t i = 0; i < made_bytes.size() && i < peer_bytes.size(); ++i)
        if (i % 4 != 0) differ += made_bytes[i] != peer_bytes[i];
    // Unequal sizes count as a total mismatch instead of a match over the common part.
    if (made_bytes.size() != peer_bytes.size()) differ = made_bytes.size();
    ::unlink(floor_path.c_str());
    g_object_unref(va);
    g_object_unref(vb);
    a->close(FALSE);
    b->close(FALSE);
    clearError();
    const double ours_ms = benchpics::median(ours), peer_ms = benchpics::median(peer);
    state.counters["differ"] = static_cast<double>(differ);
    state.counters["ours_ms"] = ours_ms;
    state.counters["peer_ms"] = peer_ms;
    // A zero peer median gives ratio 0 instead of a division by zero.
    state.counters["ratio"] = peer_ms > 0 ? ours_ms / peer_ms : 0;
    std::printf("compute add (%s): differ %zu, ours %.1f ms, vips add + cast + write + fsync %.1f ms, ratio %.2f "
                "(goal <= 2)\n",
                random ? "random" : "photograph", differ, ours_ms, peer_ms, peer_ms > 0 ? ours_ms / peer_ms : 0.0);
    ENGINE_THREADS::setThreadCount(0);
}

// One iteration, because computeAdd repeats the work itself. The library's own time therefore also
// covers the peer and the clean-up; the figures to read are the counters.
BENCHMARK_CAPTURE(computeAdd, photograph, false)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(computeAdd, random, true)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
