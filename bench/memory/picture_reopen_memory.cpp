// Reopening a large saved picture against reading its file once.
//
// A width x width opaque photograph-like picture (20,000 by default: the
// 4096 x 4096 photograph of the benchmarks, tiled and mirrored; its current
// store lives in a scratch store, since twice its colour bytes pass the
// file's 32-bit offsets) with one 2,000 x 2,000 lens inverting its box at
// the centre is made, saved in place and closed by a child process (with a
// page budget of 4 GB, so that its pages need no scratch file on the way),
// so that this process's peak counts only the reopening. Each round of ours opens
// the picture for editing (the object store, the full store, a scratch
// current store showing the saved pixels) and closes it again; the peer
// reads the picture file once, start to end, in 4 MiB pieces (what an open
// that touched every stored byte would at least cost). Both read from the
// system's file cache after the first round. Medians of interleaved rounds.
//
// Counters beside the times: open_ms (the open alone, median), written_MB
// (the bytes this process handed to write calls during one open, the most
// of the rounds: all go to the scratch folder; round_written_MB the same
// for the open and the close), scratch_MB (the disk space
// the scratch folder's files take after one open, the most of the rounds),
// peak_rss_MB (getrusage) against bound_MB (the page budget
// GLIMMORA_MEMORY_BUDGET plus 96 MB; over_bound 1 when passed), and
// "differ", the pixels of the reopened picture over the lens and a band
// around it, and at the corners, that differ from the photograph inverted
// inside the lens (compared first, by a child process of its own). The
// exit code is 1 when a pixel differs or the peak passes the bound.
//
//   GLIMMORA_MEMORY_BUDGET=256M glimmora_picture_reopen_memory [width]
// The files go to $GLIMMORA_BENCH_DIR (default: the system's temporary
// folder), the scratch folder under it; both are deleted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/objects/class_factory.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/scratch_manager.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "support/replay_ops.h"
#include "../bench_files.h"
#include "../bench_pictures.h"
#include "photo_store.h"
#include "resident_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

// The lens's inverting operation under a class id of the format, so that
// the reopened file holds it again.
constexpr Otype REOPEN_INVERT_CLASS_ID = 81;

class ReopenInvertOp : public InvertTestOp {
public:
    ReopenInvertOp() : InvertTestOp(PERS_CLASS_FACTORY::builtinConstr(nullptr, -1, REOPEN_INVERT_CLASS_ID)) {}
    explicit ReopenInvertOp(const ImplConstr& ic) : InvertTestOp(ic) {}
    void duplicate(OP_RASTER_MGR* mgr, BRED_OP** out, Boolean* is_new) override {
        duplicateAs<ReopenInvertOp>(mgr, out, is_new);
    }
};

void registerInvertClass() {
    PERS_CLASS_FACTORY::registerClass(REOPEN_INVERT_CLASS_ID,
                                      [](const ImplConstr& ic, std::int32_t, std::int16_t) -> PERS_OBJECT* {
                                          return new (std::nothrow) ReopenInvertOp(ic);
                                      });
}

struct SETUP {
    int width = 20000;
    std::string path;
    std::string scratch_parent;
    BBOX lens;
    std::int64_t differ = -1;
    bool over_bound = false;
};
SETUP setup;

// A session whose scratch folder lies under the bench folder (on the disk,
// not in a memory file system).
void startSession(SESSION& session) {
    session.setScratchParent(setup.scratch_parent.c_str());
    registerInvertClass();
}

// The picture made, its lens added and shown, saved in place and closed by
// a child process: 0 when it worked.
int makeInChild() {
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) {
        // Room for the picture's pages while it is made (its making is not
        // measured), so that none goes through a scratch file on the way.
        ::setenv("GLIMMORA_MEMORY_BUDGET", "4G", 1);
        SESSION session;
        startSession(session);
        PhotoStore source(benchpics::opaqueDestination());
        const auto w = static_cast<std::uint32_t>(setup.width);
        source.createWithColor(w, w, RGBA8, 72.0f, nullptr, 128, 128, 1, 0);
        VL_PATH p(setup.path.c_str());
        PICTURE picture(&p, 0.0);
        if (!benchFailed("photo store")) picture._create(0, 0, RGBA8, 72.0f, nullptr, &source, nullptr);
        bool ok = !benchFailed("create");
        source.freeData();
        if (ok) picture.softCommit();
        LENS* lens = nullptr;
        const BBOX& b = setup.lens;
        if (ok && !benchFailed("commit"))
            picture.addLens(
                REGION::create(RECTANGLE::create(LONG_POINT(b.left, b.top), LONG_POINT(b.right, b.bottom)), "bench"),
                &lens);
        if (lens && !benchFailed("lens")) {
            ReopenInvertOp invert;
            lens->addOp(&invert, nullptr, nullptr, &picture);
            BBOX changed, replay;
            picture.noteGraphicChange(lens, static_cast<BRED_OP*>(nullptr), lens->viewRegionBox(), &changed, &replay,
                                      TRUE);
            picture.updateArea(&changed, &replay);
            if (!benchFailed("edit")) picture.revertToCurrent(TRUE);
            ok = !benchFailed("save");
        }
        picture.close(FALSE);
        ok = !benchFailed("close") && ok && lens;
        std::fflush(stderr);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Bytes this process has handed to write calls so far (wchar of
// /proc/self/io).
std::int64_t bytesWritten() {
    long long value = 0;
    if (FILE* f = std::fopen("/proc/self/io", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "wchar: %lld", &value) == 1) break;
        std::fclose(f);
    }
    return value;
}

// The disk space the files under the folder take (their allocated blocks).
std::int64_t diskBytesUnder(const std::string& folder) {
    std::int64_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode)) total += std::int64_t(st.st_blocks) * 512;
    }
    return total;
}

// What the reopened picture shows, A, R, G, B, over the box.
std::vector<std::uint8_t> shownPixels(PICTURE& picture, const BBOX& box) {
    std::vector<std::uint8_t> out(std::size_t(box.viewWidth()) * box.viewHeight() * 4);
    PIX_STORE* work = nullptr;
    picture.viewWorkPixStore(&work);
    if (work) work->copyToPixelBuffer(RGBA8, box, reinterpret_cast<char*>(out.data()), TRUE);
    return out;
}

// The pixels over the box that differ from the photograph inverted inside
// the lens.
std::int64_t differing(const std::vector<std::uint8_t>& shown, const BBOX& box) {
    const benchpics::Picture& photo = benchpics::opaqueDestination();
    std::int64_t differ = 0;
    const std::uint8_t* p = shown.data();
    for (std::int32_t y = box.top; y <= box.bottom; ++y) {
        for (std::int32_t x = box.left; x <= box.right; ++x, p += 4) {
            std::uint8_t want[4];
            std::memcpy(want, photoPixel(photo, x, y), 4);
            const BBOX& l = setup.lens;
            if (y >= l.top && y <= l.bottom && x >= l.left && x <= l.right)
                for (int b = 1; b < 4; ++b) want[b] = static_cast<std::uint8_t>(255 - want[b]);
            differ += std::memcmp(p, want, 4) != 0;
        }
    }
    return differ;
}

// The picture reopened by a child process with a session of its own: the
// pixels over the lens with a band of 64 pixels around it, and over the
// four corners, that differ from the photograph inverted inside the lens;
// -1 when it could not be read.
std::int64_t differingInChild() {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return -1;
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::int64_t differ = -1;
        {
            SESSION session;
            startSession(session);
            VL_PATH p(setup.path.c_str());
            PICTURE picture(&p, 0.0);
            picture.open(FALSE, FALSE);
            if (!benchFailed("open")) {
                const BBOX& l = setup.lens;
                const std::int32_t m = setup.width - 1;
                const BBOX boxes[] = {BBOX(l.top - 64, l.left - 64, l.right + 64, l.bottom + 64),
                                      BBOX(0, 0, 63, 63), BBOX(0, m - 63, m, 63), BBOX(m - 63, 0, 63, m),
                                      BBOX(m - 63, m - 63, m, m)};
                differ = 0;
                for (const BBOX& box : boxes) differ += differing(shownPixels(picture, box), box);
                picture.close(FALSE);
                if (benchFailed("close")) differ = -1;
            }
        }
        const bool sent = ::write(pipe_ends[1], &differ, sizeof differ) == sizeof differ;
        std::fflush(stderr);
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipe_ends[1]);
    std::int64_t differ = -1;
    if (::read(pipe_ends[0], &differ, sizeof differ) != sizeof differ) differ = -1;
    ::close(pipe_ends[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return differ;
}

void reopenVsReadOnce(benchmark::State& state) {
    CACHE_MANAGER* manager = nullptr;
    if (theSession) theSession->viewCacheManager(&manager);
    const double budget = manager ? manager->viewMemoryBudget() / 1048576.0 : 0.0;
    PEAK_BOUND peaks(budget);
    SCRATCH_MANAGER* scratch = nullptr;
    if (theSession) theSession->viewScratchManager(&scratch);
    if (!scratch || benchFailed("scratch")) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string scratch_folder = scratch->viewFolder()->viewString();
    VL_PATH p(setup.path.c_str());
    PICTURE picture(&p, 0.0);

    // Outputs first (compared by a child process before this session
    // began, so that the photograph never enters this process).
    if (setup.differ < 0) return state.SkipWithError("the reopened picture could not be read");
    state.counters["differ"] = double(setup.differ);

    std::vector<double> opens;
    std::int64_t written = 0, round_written = 0, scratch_bytes = 0;
    const auto ours = [&] {
        const std::int64_t before = bytesWritten();
        const auto start = Clock::now();
        picture.open(FALSE, FALSE);
        opens.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        written = std::max(written, bytesWritten() - before);
        scratch_bytes = std::max(scratch_bytes, diskBytesUnder(scratch_folder));
        benchFailed("open");
        picture.close(FALSE);
        benchFailed("close");
        round_written = std::max(round_written, bytesWritten() - before);
    };
    std::vector<char> piece(std::size_t(4) << 20);
    const auto readOnce = [&] {
        const int fd = ::open(setup.path.c_str(), O_RDONLY | O_CLOEXEC);
        std::int64_t at = 0;
        for (ssize_t got = 1; fd >= 0 && got > 0; at += got) {
            got = ::pread(fd, piece.data(), piece.size(), at);
            benchmark::DoNotOptimize(piece.data());
        }
        if (fd >= 0) ::close(fd);
    };
    benchpics::SideBySide t;
    for (auto _ : state) t = benchpics::interleave(benchpics::rounds(3), [](bool) {}, ours, readOnce);
    benchpics::report(state, t, "read_once", double(setup.width) * setup.width);
    state.counters["open_ms"] = benchpics::median(opens) * 1e3;
    state.counters["written_MB"] = double(written) / 1e6;
    state.counters["round_written_MB"] = double(round_written) / 1e6;
    state.counters["scratch_MB"] = double(scratch_bytes) / 1e6;
    state.counters["file_MB"] = double(std::filesystem::file_size(setup.path)) / 1e6;
    state.counters["peak_rss_MB"] = peakMegabytes();
    state.counters["bound_MB"] = peaks.bound;
    setup.over_bound = budget > 0 && peakMegabytes() > peaks.bound;
    state.counters["over_bound"] = setup.over_bound ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 1) setup.width = std::max(2100, std::atoi(argv[1]));
    const std::string folder = benchFilesFolder();
    setup.path = folder + "glimmora-picture-reopen-memory.vtl";
    setup.scratch_parent = folder + "glimmora-picture-reopen-scratch/";
    const std::int32_t c = setup.width / 2;
    setup.lens = BBOX(c - 1000, c - 1000, c + 999, c + 999);
    std::filesystem::remove(setup.path);
    std::filesystem::create_directories(setup.scratch_parent);
    if (makeInChild() != 0) {
        std::fprintf(stderr, "the picture could not be made\n");
        std::filesystem::remove(setup.path);
        std::filesystem::remove_all(setup.scratch_parent);
        return 1;
    }
    setup.differ = differingInChild();
    int code = setup.differ == 0 ? 0 : 1;
    {
        SESSION session;
        startSession(session);
        benchmark::RegisterBenchmark(("PictureReopenVsReadOnce/" + std::to_string(setup.width)).c_str(),
                                     reopenVsReadOnce)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    std::filesystem::remove(setup.path);
    std::filesystem::remove_all(setup.scratch_parent);
    return setup.over_bound ? 1 : code;
}
