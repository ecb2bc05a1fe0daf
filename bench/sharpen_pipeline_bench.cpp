// The sharpen pipeline end to end, against libvips and ImageMagick: a
// 5000 x 5000 photograph-like RGB TIFF (uncompressed, written once into a
// temporary folder) opened, 100 pixels cropped from each edge, resized to
// 90 %, sharpened over the whole picture and exported as uncompressed TIFF.
//
// Our side goes the program's own road, under GLIMMORA_MEMORY_BUDGET (32M
// unless set): the File > Open road (CUSTOM_FILE_SELECT::open, the picture
// made in the scratch folder), an edit window (BRED, without a pane) on each
// picture made; the Crop command's CROP_OP over a selected rectangle; a
// RESIZE_PIC_OP performed through the current window as the Image menu's
// dialogs perform theirs; the session's effect operation of a getter
// (PIPELINE_OPERATION below), given its settings and full opacity and
// performed through the current window as the effect dialogs do; the TIFF
// export of the dispatcher (CUSTOM_FILE_SELECT::exportFile, kind 2).
//
// Peers, the same steps:
//  - libvips: vips_tiffload (sequential access), vips_crop, vips_reduce by
//    1 / 0.9 both ways (its default kernel), vips_conv of the sharpen kernel
//    (3 x 3: corners 0, edge neighbours -0.25, centre 2; integer precision,
//    as 0 -1 0 / -1 8 -1 / 0 -1 0 at scale 4) over the picture extended by
//    one pixel of copied edge (vips_embed VIPS_EXTEND_COPY, then cropped
//    back), vips_tiffsave uncompressed; and a second row with the classic
//    sharpen kernel, -1 all round and 16 in the centre at scale 8;
//  - ImageMagick (Magick++, a program of its own: peers/
//    magick_pipeline_peer.cpp): crop, resize to 90 %, convolve with the
//    sharpen kernel, write uncompressed TIFF.
// Thread counts pinned alike: GLIMMORA_THREADS, vips_concurrency_set and
// ImageMagick's thread resource, at one thread and at every core.
//
// Outputs are compared first: each peer's result against ours (the resizes
// differ, so for information); then the agreement that counts: when the
// operation is Sharpen, libvips's vips_conv of the sharpen kernel over OUR
// resized picture (exported by an extra run of ours, outside its time)
// against our sharpened result, within one level (largest difference and
// count of differing pixels printed); with Negative in its place,
// vips_invert of the same picture, exactly. Our result at one thread and
// at every core must be the same bytes.
//
// Each side runs in a process of its own per round (so that its peak is its
// own: getrusage of the child, ru_maxrss), the sides interleaved, the order
// turning from round to round; the time is the side's own from before the
// open to after the export (process start, library start and teardown
// outside), the process's wall time printed beside it. Medians of
// GLIMMORA_BENCH_ROUNDS rounds (default 3); the peak resident memory is the
// highest of the rounds. Our side also prints the medians of its steps'
// times (open, crop, resize, the operation, export).
//
//   glimmora_sharpen_pipeline_bench        (GLIMMORA_BENCH_DIR: the folder)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_files.h"
#include "bench_pictures.h"
#include "engine/effects/area/blur_sharpen_ops.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/foundation/core/engine_threads.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/layers/op_raster_mgr.h"
#include "engine/model/layers/rband_rend_layer.h"
#include "engine/model/ops/bred_op.h"
#include "engine/model/ops/crop_op.h"
#include "engine/model/ops/graphist_gi_op.h"
#include "engine/model/ops/picture_ops.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/cached_objects.h"
#include "engine/model/session/selection.h"
#include "engine/model/session/session.h"
#include "memory/photo_store.h"

extern char** environ;

namespace {

// ---------------------------------------------------------------------------
// The operation of step 4: the session's Sharpen in its light mode (mode 1).
// The agreement check follows the getter (Sharpen: libvips's convolution of
// our own resized picture with the same kernel, within 1 level; Negative:
// libvips's invert, exact), so another operation may stand here.
constexpr const char* PIPELINE_OPERATION = "SharpenOp";

void setUpOperation(BRED_OP* op) {
    if (auto* sharpen = dynamic_cast<SHARPEN_OP*>(op)) sharpen->setMode(1);
}
// ---------------------------------------------------------------------------

constexpr bool operationIsSharpen() { return std::string_view(PIPELINE_OPERATION) == "SharpenOp"; }
constexpr bool operationIsNegative() { return std::string_view(PIPELINE_OPERATION) == "NegativeOp"; }

constexpr int SIDE = 5000;      // the source picture, square
constexpr int MARGIN = 100;     // cropped from each edge
constexpr double SCALE = 0.9;   // the resize
constexpr int CROPPED = SIDE - 2 * MARGIN;
const int RESIZED = static_cast<int>(std::lround(CROPPED * SCALE));

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool engineFailed(const char* what) {
    if (!statusFailed()) return false;
    std::fprintf(stderr, "%s failed: %d %s at %s\n", what, statusCode(), statusMessage(), statusLocation());
    return true;
}

// ---------------------------------------------------------------------------
// Our side

PICTURE* currentPicture(SESSION& session) {
    PICTURE* picture = nullptr;
    session.viewCurrentPicture(&picture);
    return picture;
}

// An edit window on the picture, made current (the windows the program
// opens on each picture a command makes).
void showInWindow(SESSION& session, std::vector<std::unique_ptr<BRED>>& windows, PICTURE* picture) {
    windows.push_back(std::make_unique<BRED>(picture));
    session.setCurrentBred(windows.back().get());
}

// The selection a rectangle over the box (top, left, right, bottom kept
// pixels), as the selection tool leaves it; then the Crop command's steps.
void cropToBox(SESSION& session, PICTURE* picture, const BBOX& keep) {
    RECTANGLE* shape = RECTANGLE::create(LONG_POINT(keep.left, keep.top), LONG_POINT(keep.right, keep.bottom));
    if (engineFailed("selection") || !shape) return;
    picture->viewSelection()->setRegion(REGION::create(shape, "crop"));
    picture->viewRbandRendLayer()->addShape(shape, RBAND_KIND_SELECTION, FALSE);
    if (engineFailed("selection")) return;
    OP_RASTER_MGR* names = nullptr;
    session.viewScratchRasterMgr(&names);
    char* name = nullptr;
    if (names) names->genRasterFileName(&name);
    if (engineFailed("crop name") || !name) return;
    const std::string kept_name = name;
    CROP_OP crop;
    crop.locateShape();
    if (!statusFailed()) crop.crop(kept_name.c_str());
}

void exportTiff(PICTURE* picture, const char* path) {
    VL_PATH target(path);
    EXPORT_OPTIONS settings;
    theCustomFileSelect().exportFile(&target, FILE_KIND_TIFF, picture, &settings);
}

// The pipeline on our side; prints its seconds. resized_path: the resized
// picture is exported there too (outside the time).
int runOurs(int threads, const char* in, const char* out, const char* resized_path) {
    ENGINE_THREADS::setThreadCount(threads);
    int code = 0;
    {
        SESSION session;
        session.setScratchParent(std::filesystem::path(out).parent_path().string());
        std::vector<std::unique_ptr<BRED>> windows;
        double outside = 0;
        const auto start = Clock::now();
        // The end of each step, from the start (the aside taken off).
        double steps[5] = {};
        auto stepDone = [&](int step) { steps[step] = secondsSince(start) - outside; };

        // 1. Open.
        PICTURE* picture = nullptr;
        theCustomFileSelect().open(in, &picture, 0.0, FALSE, 0, 0);
        if (engineFailed("open") || !picture) return 1;
        showInWindow(session, windows, picture);
        stepDone(0);
        // 2. Crop.
        cropToBox(session, picture, BBOX(MARGIN, MARGIN, SIDE - MARGIN - 1, SIDE - MARGIN - 1));
        if (engineFailed("crop")) return 1;
        picture = currentPicture(session);
        showInWindow(session, windows, picture);
        stepDone(1);
        // 3. Resize.
        std::int32_t width = 0, height = 0;
        picture->viewSize(&width, &height);
        float resolution = 72.0f;
        picture->viewResolution(&resolution);
        RESIZE_PIC_OP resize;
        resize.setSize(static_cast<std::int32_t>(std::lround(width * SCALE)),
                       static_cast<std::int32_t>(std::lround(height * SCALE)),
                       static_cast<std::int32_t>(std::lround(resolution)));
        session.performOnCurrentBred(&resize);
        if (engineFailed("resize")) return 1;
        picture = currentPicture(session);
        showInWindow(session, windows, picture);
        if (resized_path) {
            const auto aside = Clock::now();
            exportTiff(picture, resized_path);
            if (engineFailed("export of the resized picture")) return 1;
            outside += secondsSince(aside);
        }
        stepDone(2);
        // 4. The effect operation over the whole picture (nothing selected).
        auto* op = dynamic_cast<BRED_OP*>(viewCachedObject(PIPELINE_OPERATION));
        if (engineFailed("operation") || !op) return 1;
        setUpOperation(op);
        if (auto* graphist = dynamic_cast<GRAPHIST_GI_OP*>(op)) graphist->setOpacity(1.0f);
        session.performOnCurrentBred(op);
        if (engineFailed(PIPELINE_OPERATION)) return 1;
        stepDone(3);
        // 5. Export.
        exportTiff(picture, out);
        if (engineFailed("export")) return 1;
        stepDone(4);
        // The whole, then each step's own seconds.
        std::printf("%.9f", steps[4]);
        for (int i = 0; i < 5; ++i) std::printf(" %.9f", steps[i] - (i ? steps[i - 1] : 0.0));
        std::printf("\n");
        std::fflush(stdout);

        session.setCurrentBred(nullptr);
        windows.clear();
        if (engineFailed("close")) code = 1;
    }
    return code;
}

// ---------------------------------------------------------------------------
// libvips

enum class Kernel { SHARPEN, CLASSIC };

// The integer mask of the kernel with its scale.
VipsImage* kernelMask(Kernel kernel) {
    VipsImage* mask = kernel == Kernel::SHARPEN
                          ? vips_image_new_matrixv(3, 3, 0.0, -1.0, 0.0, -1.0, 8.0, -1.0, 0.0, -1.0, 0.0)
                          : vips_image_new_matrixv(3, 3, -1.0, -1.0, -1.0, -1.0, 16.0, -1.0, -1.0, -1.0, -1.0);
    if (mask) vips_image_set_double(mask, "scale", kernel == Kernel::SHARPEN ? 4.0 : 8.0);
    if (mask) vips_image_set_double(mask, "offset", 0.0);
    return mask;
}

// The kernel over the image extended by one pixel of copied edge, cut back
// to the image's size (null on failure).
VipsImage* convolved(VipsImage* in, Kernel kernel) {
    const int w = vips_image_get_width(in), h = vips_image_get_height(in);
    VipsImage *mask = kernelMask(kernel), *wide = nullptr, *conv = nullptr, *out = nullptr;
    if (mask && !vips_embed(in, &wide, 1, 1, w + 2, h + 2, "extend", VIPS_EXTEND_COPY, nullptr) &&
        !vips_conv(wide, &conv, mask, "precision", VIPS_PRECISION_INTEGER, nullptr)) {
        // conv keeps its input's size; a version that trims the edges
        // gives the picture's size at once.
        if (vips_image_get_width(conv) == w) {
            out = conv;
            conv = nullptr;
        } else {
            vips_crop(conv, &out, 1, 1, w, h, nullptr);
        }
    }
    for (VipsImage* image : {mask, wide, conv})
        if (image) g_object_unref(image);
    return out;
}

int runVips(int threads, const char* in, const char* out, Kernel kernel, const char* argv0) {
    if (VIPS_INIT(argv0)) return 1;
    vips_concurrency_set(threads);
    vips_cache_set_max(0);
    const auto start = Clock::now();
    VipsImage *source = nullptr, *cropped = nullptr, *reduced = nullptr, *sharpened = nullptr;
    bool ok = !vips_tiffload(in, &source, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (ok) {
        const int w = vips_image_get_width(source) - 2 * MARGIN, h = vips_image_get_height(source) - 2 * MARGIN;
        ok = !vips_crop(source, &cropped, MARGIN, MARGIN, w, h, nullptr) &&
             !vips_reduce(cropped, &reduced, 1.0 / SCALE, 1.0 / SCALE, nullptr) &&
             (sharpened = convolved(reduced, kernel)) != nullptr &&
             !vips_tiffsave(sharpened, out, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE, nullptr);
    }
    const double seconds = secondsSince(start);
    for (VipsImage* image : {source, cropped, reduced, sharpened})
        if (image) g_object_unref(image);
    if (!ok) {
        std::fprintf(stderr, "libvips: %s\n", vips_error_buffer());
        return 1;
    }
    std::printf("%.9f\n", seconds);
    std::fflush(stdout);
    vips_shutdown();
    return 0;
}

// ---------------------------------------------------------------------------
// The driver

struct Run {
    bool ok = false;
    double seconds = 0, process_seconds = 0, peak_mb = 0;
    std::vector<double> steps;  // ours: each step's seconds
};

// Runs the command with the environment additions; its first line of
// output is the side's seconds, its rusage the peak.
Run runChild(const std::vector<std::string>& command, const std::vector<std::string>& additions) {
    Run run;
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const std::string& a) {
            return a.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced) environment.push_back(entry);
    }
    environment.insert(environment.end(), additions.begin(), additions.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string text;
    if (spawned == 0) {
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.process_seconds = secondsSince(start);
    run.peak_mb = usage.ru_maxrss / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(text.c_str(), "%lf", &run.seconds) == 1;
    const char* at = text.c_str();
    char* end = nullptr;
    std::strtod(at, &end);
    for (at = end;; at = end) {
        const double step = std::strtod(at, &end);
        if (end == at) break;
        run.steps.push_back(step);
    }
    return run;
}

struct SideSpec {
    std::string label;
    std::string kind;  // ours, sharpen, classic, magick
};

struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The R, G, B bytes of an image (its first three bands).
Pixels pixelsOf(VipsImage* image) {
    Pixels p;
    VipsImage* rgb = nullptr;
    if (!image) return p;
    if (vips_image_get_bands(image) > 3) {
        if (vips_extract_band(image, &rgb, 0, "n", 3, nullptr)) return p;
    } else {
        rgb = image;
        g_object_ref(rgb);
    }
    std::size_t size = 0;
    void* bytes = vips_image_write_to_memory(rgb, &size);
    if (bytes && vips_image_get_bands(rgb) == 3 && vips_image_get_format(rgb) == VIPS_FORMAT_UCHAR) {
        p.width = vips_image_get_width(rgb);
        p.height = vips_image_get_height(rgb);
        p.rgb.assign(static_cast<std::uint8_t*>(bytes), static_cast<std::uint8_t*>(bytes) + size);
    }
    g_free(bytes);
    g_object_unref(rgb);
    return p;
}

Pixels readTiff(const std::string& path) {
    VipsImage* image = nullptr;
    if (vips_tiffload(path.c_str(), &image, nullptr)) return {};
    Pixels p = pixelsOf(image);
    g_object_unref(image);
    return p;
}

struct Comparison {
    bool same_size = false;
    int largest = 0;
    std::size_t pixels_differing = 0;
    double psnr = 99;
};

Comparison compare(const Pixels& a, const Pixels& b) {
    Comparison c;
    c.same_size = a.width == b.width && a.height == b.height && !a.rgb.empty() && a.rgb.size() == b.rgb.size();
    if (!c.same_size) return c;
    double squares = 0;
    for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
        int pixel_largest = 0;
        for (int k = 0; k < 3; ++k) {
            const int d = std::abs(int(a.rgb[i + k]) - int(b.rgb[i + k]));
            pixel_largest = std::max(pixel_largest, d);
            squares += double(d) * d;
        }
        c.largest = std::max(c.largest, pixel_largest);
        c.pixels_differing += pixel_largest != 0;
    }
    const double n = double(a.rgb.size());
    c.psnr = squares == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / (squares / n));
    return c;
}

void printComparison(const char* what, const Comparison& c, std::size_t pixels) {
    if (!c.same_size) {
        std::printf("  %-44s sizes differ (or a file could not be read)\n", what);
        return;
    }
    std::printf("  %-44s max diff %3d, %zu of %zu pixels differ (%.2f %%), PSNR %.1f dB\n", what, c.largest,
                c.pixels_differing, pixels, 100.0 * double(c.pixels_differing) / double(pixels), c.psnr);
}

// The source: the photograph of the benchmarks tiled and mirrored to SIDE x
// SIDE, R, G, B (every alpha 255), as an uncompressed TIFF.
bool writeSource(const std::string& path) {
    const benchpics::Picture& photo = benchpics::opaqueDestination();
    std::vector<std::uint8_t> rgb(std::size_t(SIDE) * SIDE * 3);
    for (int y = 0; y < SIDE; ++y)
        for (int x = 0; x < SIDE; ++x) {
            const std::uint8_t* p = photoPixel(photo, x, y);
            std::uint8_t* q = &rgb[(std::size_t(y) * SIDE + x) * 3];
            q[0] = p[1];
            q[1] = p[2];
            q[2] = p[3];
        }
    VipsImage* image = vips_image_new_from_memory(rgb.data(), rgb.size(), SIDE, SIDE, 3, VIPS_FORMAT_UCHAR);
    if (!image) return false;
    image->Type = VIPS_INTERPRETATION_sRGB;
    const bool ok = !vips_tiffsave(image, path.c_str(), "compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE, nullptr);
    g_object_unref(image);
    return ok;
}

double medianOf(std::vector<double> v) { return benchpics::median(std::move(v)); }

// libvips's warnings of fields it does not know (our writer's predictor
// entry in an uncompressed file) left out of the report.
void quietVips(const char* argv0) {
    if (VIPS_INIT(argv0)) std::exit(2);
    g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                      nullptr);
    vips_cache_set_max(0);
}

// The comparisons, in a process of their own (the driver stays small, so
// that the peaks of the processes it starts are their own): each result
// against libvips's with the sharpen kernel, then the agreement of our
// operation with libvips over our resized picture. Exit code 1 when ours
// is not the expected size or does not agree.
int compareOutputs(const char* argv0, const std::string& ours_path, const std::string& resized_path,
                   const std::vector<std::string>& labels, const std::vector<std::string>& peer_paths) {
    quietVips(argv0);
    int code = 0;
    const Pixels ours = readTiff(ours_path);
    std::printf("\nour result: %d x %d\n", ours.width, ours.height);
    if (ours.width != RESIZED || ours.height != RESIZED) {
        std::printf("  NOT the expected %d x %d\n", RESIZED, RESIZED);
        code = 1;
    }
    const std::size_t pixels = std::size_t(RESIZED) * RESIZED;
    const Pixels vips = readTiff(peer_paths.at(0));
    std::printf("each result against %s's (the resizes differ):\n", labels.at(0).c_str());
    if (operationIsSharpen()) printComparison("ours", compare(ours, vips), pixels);
    else std::printf("  %-44s (another operation than Sharpen)\n", "ours");
    for (std::size_t i = 1; i < peer_paths.size(); ++i)
        printComparison(labels.at(i).c_str(), compare(readTiff(peer_paths[i]), vips), pixels);

    VipsImage* our_resized = nullptr;
    VipsImage* reference = nullptr;
    const char* what = nullptr;
    if (!vips_tiffload(resized_path.c_str(), &our_resized, nullptr)) {
        if (operationIsSharpen()) {
            what = "libvips sharpen kernel over our resized picture";
            reference = convolved(our_resized, Kernel::SHARPEN);
        } else if (operationIsNegative()) {
            what = "libvips invert of our resized picture";
            vips_invert(our_resized, &reference, nullptr);
        }
    }
    if (what) {
        const Comparison c = compare(pixelsOf(reference), ours);
        std::printf("agreement:\n");
        printComparison(what, c, pixels);
        const int allowed = operationIsSharpen() ? 1 : 0;
        if (!c.same_size || c.largest > allowed) {
            std::printf("  DISAGREES: more than %d level%s\n", allowed, allowed == 1 ? "" : "s");
            code = 1;
        }
    } else {
        std::printf("agreement: no reference for %s\n", PIPELINE_OPERATION);
        code = 1;
    }
    if (reference) g_object_unref(reference);
    if (our_resized) g_object_unref(our_resized);
    std::fflush(stdout);
    return code;
}

// 0 when the two TIFFs hold the same pixels.
int samePixels(const char* argv0, const std::string& a, const std::string& b) {
    quietVips(argv0);
    const Comparison c = compare(readTiff(a), readTiff(b));
    return c.same_size && c.largest == 0 ? 0 : 1;
}

int makeSource(const char* argv0, const std::string& path) {
    quietVips(argv0);
    if (writeSource(path)) return 0;
    std::fprintf(stderr, "the source TIFF could not be written: %s\n", vips_error_buffer());
    return 1;
}

// A helper process of this program sharing our output; its exit code (-1
// when it could not run).
int runHelper(const std::vector<std::string>& command) {
    std::fflush(stdout);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The driver holds no picture: what needs pixels runs in helpers.
int drive() {
    // The page budget of our side.
    if (!std::getenv(MEMORY_BUDGET_VARIABLE)) ::setenv(MEMORY_BUDGET_VARIABLE, "32M", 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const int cores = ENGINE_THREADS::coreCount();
    const int rounds = benchpics::rounds(3);

    std::string pattern = benchFilesFolder() + "glimmora-sharpen-pipeline-XXXXXX";
    if (!::mkdtemp(pattern.data())) return 1;
    const std::string folder = pattern + "/";
    const std::string source = folder + "source.tif";
    std::printf("sharpen pipeline: %d x %d RGB TIFF, crop %d from each edge, resize to %d x %d, %s, TIFF; "
                "page budget %s; %d rounds; folder %s\n",
                SIDE, SIDE, MARGIN, RESIZED, RESIZED, PIPELINE_OPERATION, std::getenv(MEMORY_BUDGET_VARIABLE),
                rounds, folder.c_str());
    if (runHelper({self, "--make-source", source}) != 0) return 1;

    const std::vector<SideSpec> sides = {
        {std::string("glimmora (") + PIPELINE_OPERATION + ")", "ours"},
        {"libvips, sharpen kernel", "sharpen"},
        {"libvips, classic kernel (-1 ring, 16 centre)", "classic"},
        {"ImageMagick, sharpen kernel", "magick"},
    };
    auto outputOf = [&](std::size_t side, int threads) {
        return folder + "out_" + sides[side].kind + "_" + std::to_string(threads) + ".tif";
    };
    auto command = [&](std::size_t side, int threads, const std::string& out) {
        const std::string t = std::to_string(threads);
        const std::string& kind = sides[side].kind;
        if (kind == "magick") return std::vector<std::string>{GLIMMORA_MAGICK_PIPELINE_PEER, t, source, out};
        return std::vector<std::string>{self, "--side", kind, t, source, out};
    };
    auto runSide = [&](std::size_t side, int threads, const std::string& out,
                       std::vector<std::string> extra = {}) {
        std::filesystem::remove(out);
        std::vector<std::string> c = command(side, threads, out);
        c.insert(c.end(), extra.begin(), extra.end());
        const std::string t = std::to_string(threads);
        Run run = runChild(c, {std::string(ENGINE_THREADS_VARIABLE) + "=" + t, "VIPS_CONCURRENCY=" + t,
                               "MAGICK_THREAD_LIMIT=" + t, "OMP_NUM_THREADS=" + t});
        if (!run.ok) std::fprintf(stderr, "%s at %d threads failed\n", sides[side].label.c_str(), threads);
        return run;
    };
    int code = 0;

    // Outputs compared first (at every core).
    const std::string resized = folder + "ours_resized.tif";
    if (!runSide(0, cores, outputOf(0, cores), {resized}).ok) return 1;
    std::vector<std::string> compare_command = {self, "--compare", outputOf(0, cores), resized};
    for (std::size_t side = 1; side < sides.size(); ++side) {
        if (!runSide(side, cores, outputOf(side, cores)).ok) return 1;
        compare_command.push_back(sides[side].label);
        compare_command.push_back(outputOf(side, cores));
    }
    const int compared = runHelper(compare_command);
    if (compared < 0 || compared > 1) return 1;
    if (compared == 1) code = 1;

    // The rounds, sides interleaved.
    std::vector<int> thread_counts = {1};
    if (cores > 1) thread_counts.push_back(cores);
    for (int threads : thread_counts) {
        std::vector<std::vector<Run>> runs(sides.size());
        for (int r = 0; r < rounds; ++r)
            for (std::size_t k = 0; k < sides.size(); ++k) {
                const std::size_t side = (k + std::size_t(r)) % sides.size();
                const Run run = runSide(side, threads, outputOf(side, threads));
                if (!run.ok) return 1;
                runs[side].push_back(run);
            }
        struct Figures {
            double time = 0, spread = 0, process = 0, peak = 0;
        };
        std::vector<Figures> figures(sides.size());
        for (std::size_t side = 0; side < sides.size(); ++side) {
            std::vector<double> times, process;
            for (const Run& run : runs[side]) {
                times.push_back(run.seconds);
                process.push_back(run.process_seconds);
                figures[side].peak = std::max(figures[side].peak, run.peak_mb);
            }
            figures[side].time = medianOf(times);
            figures[side].spread = benchpics::spreadPercent(times);
            figures[side].process = medianOf(process);
        }
        const Figures& vips = figures[1];
        std::printf("\n%d thread%s:\n", threads, threads == 1 ? "" : "s");
        std::printf("  %-46s %9s %9s %10s %9s %10s %10s\n", "side", "median s", "spread %", "process s", "peak MB",
                    "time/vips", "peak/vips");
        for (std::size_t side = 0; side < sides.size(); ++side) {
            const Figures& f = figures[side];
            std::printf("  %-46s %9.3f %9.1f %10.3f %9.1f %10.2f %10.2f\n", sides[side].label.c_str(), f.time,
                        f.spread, f.process, f.peak, f.time / vips.time, f.peak / vips.peak);
        }
        const char* step_names[] = {"open", "crop", "resize", PIPELINE_OPERATION, "export"};
        std::printf("  our steps (medians, s):");
        for (std::size_t i = 0; i < 5; ++i) {
            std::vector<double> step;
            for (const Run& run : runs[0])
                if (run.steps.size() == 5) step.push_back(run.steps[i]);
            std::printf(" %s %.3f", step_names[i], medianOf(step));
        }
        std::printf("\n");
    }
    // Our result is the same at every thread count.
    if (thread_counts.size() > 1) {
        std::printf("\nours at 1 thread against %d threads:", cores);
        if (runHelper({self, "--same", outputOf(0, 1), outputOf(0, cores)}) != 0) {
            std::printf(" DIFFER\n");
            code = 1;
        } else {
            std::printf(" the same pixels\n");
        }
    }
    std::fflush(stdout);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--side" && argc >= 6) {
        const std::string kind = argv[2];
        const int threads = std::max(1, std::atoi(argv[3]));
        if (kind == "ours") return runOurs(threads, argv[4], argv[5], argc > 6 ? argv[6] : nullptr);
        if (kind == "sharpen" || kind == "classic")
            return runVips(threads, argv[4], argv[5], kind == "sharpen" ? Kernel::SHARPEN : Kernel::CLASSIC, argv[0]);
        return 2;
    }
    if (mode == "--make-source" && argc == 3) return makeSource(argv[0], argv[2]);
    if (mode == "--same" && argc == 4) return samePixels(argv[0], argv[2], argv[3]);
    if (mode == "--compare" && argc >= 6 && argc % 2 == 0) {
        std::vector<std::string> labels, paths;
        for (int i = 4; i + 1 < argc; i += 2) {
            labels.push_back(argv[i]);
            paths.push_back(argv[i + 1]);
        }
        return compareOutputs(argv[0], argv[2], argv[3], labels, paths);
    }
    return argc == 1 ? drive() : 2;
}
