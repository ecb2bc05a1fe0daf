// The animation save's two file roads beside their peers, 100 frames of
// 640 x 480, one thread on every side:
//  - the animated GIF (the frame list through the GIF writer: one shared
//    256-colour table built over every frame, no dither, each frame's box
//    of change with its mean colours) against ImageMagick's Magick++
//    building one shared 256-colour map over the same frames without dither
//    and writing them (a program of its own, peers/magick_gif_anim_peer.cpp,
//    timed inside from the quantization to the end of the write);
//  - the PNG sequence (each frame through the format dispatch's PNG export,
//    libpng's default compression and filters: zlib level 6, every filter)
//    against vips_pngsave of the same frames from memory at compression 6
//    with every filter.
// Two sets of frames: photograph-like (smooth colour, vignette, grain, ten
// frames cycled) and flat (bands of few colours with a disc that moves each
// frame, the pictures GIF is made for). Outputs are compared first: the
// GIFs decoded and composed by giflib, their PSNR against the frames; the
// PNGs read back by libvips, their largest difference. Interleaved
// repeats, their medians and the ratios.
//
//   ./build/release/bench/glimmora_anim_files_bench
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_avi_peer.h"
#include "bench_session.h"
#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/formats/dispatch/export_settings.h"
#include "engine/formats/raster/gif_raster_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/fast_raster.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/store/pix_store_list.h"

namespace {

// RATE is in frames per second. The peer gets the same timing as 100 / RATE = 10, the GIF unit of
// hundredths of a second, and that integer division is exact only while RATE divides 100.
constexpr int W = 640, H = 480, FRAMES = 100, RATE = 10;
constexpr int PNG_LEVEL = 6;
// Four bytes a pixel, so 640 x 480 x 4 = 1,228,800 bytes a frame.
constexpr std::size_t FRAME_BYTES = std::size_t(W) * H * 4;

// The set selects the frames, keys the static caches below and names the files and benchmarks.
enum class Set { PHOTO, FLAT };
const char* nameOf(Set s) { return s == Set::PHOTO ? "photo" : "flat"; }

// The frames as B, G, R, A bytes.
std::vector<std::vector<std::uint8_t>> makeFrames(Set set) {
    std::vector<std::vector<std::uint8_t>> all;
    // The fixed seed gives the same grain on every run, so figures can be compared between runs.
    // It runs on from pixel to pixel and frame to frame, so the ten photograph-like frames do not
    // share one grain pattern.
    unsigned seed = 12345;
    for (int n = 0; n < FRAMES; ++n) {
        std::vector<std::uint8_t> f(FRAME_BYTES);
        // Only the first ten photograph-like frames are computed; later ones are copies, frame 57
        // of frame 7 for instance. The flat set never takes this branch, as its disc stands
        // elsewhere in each frame.
        if (set == Set::PHOTO && n >= 10) {
            all.push_back(all[static_cast<std::size_t>(n % 10)]);
            continue;
        }
        // The centre runs from x = 80 to 80 + 4 * 99 = 476 and stays within 80 rows of y = 240, so
        // with a radius of 60 the whole disc stays inside the picture.
        const int cx = 80 + 4 * n, cy = 240 + int(80 * std::sin(0.1 * n)), r = 60;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::uint8_t* p = &f[(std::size_t(y) * W + x) * 4];
                p[3] = 255;
                if (set == Set::PHOTO) {
                    const double fx = double(x) / W, fy = double(y) / H;
                    // The vignette factor is 1 at the centre and falls with the squared distance
                    // to 1 - 0.6 * 0.5 = 0.7 at the corner.
                    const double v = 1.0 - 0.6 * ((fx - 0.5) * (fx - 0.5) + (fy - 0.5) * (fy - 0.5));
                    seed = seed * 1103515245u + 12345u;
                    // One draw of -3 to 3 serves all three channels, so the grain changes
                    // brightness and hardly touches hue. The higher bits are taken because the low
                    // bits of such a generator repeat quickly.
                    const int grain = int((seed >> 16) % 7) - 3;
                    p[0] = std::uint8_t(std::clamp(int(v * (110 + 90 * std::sin(3.1 * fx + 0.2 * n))) + grain, 0, 255));
                    p[1] = std::uint8_t(std::clamp(int(v * (120 + 80 * std::cos(2.3 * fy - 0.1 * n))) + grain, 0, 255));
                    p[2] = std::uint8_t(std::clamp(int(v * (130 + 100 * std::sin(1.7 * (fx + fy) + 0.3 * n))) + grain, 0, 255));
                } else {
                    // Rows 0 to 479 give bands 0 to 7. The last band is B 60, G 195, R 205, so the
                    // sums fit a byte without clamping, and a frame holds at most nine colours
                    // with the disc.
                    const int band = y / 60;
                    const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
                    p[0] = disc ? 40 : std::uint8_t(200 - 20 * band);
                    p[1] = disc ? 60 : std::uint8_t(90 + 15 * band);
                    p[2] = disc ? 230 : std::uint8_t(30 + 25 * band);
                }
            }
        all.push_back(std::move(f));
    }
    return all;
}

// One set of frames in the forms its users need: bgra is the reference for the comparisons and the
// source of the libvips inputs, stores and list feed our writers, and raw names the file the GIF
// peer reads. All hold the same pixels in the same order.
struct Frames {
    std::vector<std::vector<std::uint8_t>> bgra;
    std::vector<PIX_STORE*> stores;
    PIX_STORE_LIST* list = nullptr;
    std::string raw;  // the peer's input file
};

// The folder is made on the first call and the same path is returned afterwards, with its slash,
// so callers append a bare file name. The session's scratch parent is put there too, so main
// removes everything with one call.
std::string folder() {
    static const std::string made = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmora-anim-files-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, which is why the string must be
        // writable and is used only after this call.
        if (!::mkdtemp(pattern.data())) std::abort();
        benchSession().setScratchParent(pattern);
        return pattern + "/";
    }();
    return made;
}

// Builds a set on first use and returns the cached one later. main writes every output once before
// timing, so this work falls outside the timed runs. References stay valid when the other set is
// added, because std::map does not move its elements.
Frames& framesOf(Set set) {
    static std::map<Set, Frames> made;
    auto found = made.find(set);
    if (found != made.end()) return found->second;
    Frames& f = made[set];
    (void)benchSession();
    f.bgra = makeFrames(set);
    f.list = new PIX_STORE_LIST(PIX_STORE_LIST::transient());
    f.raw = folder() + nameOf(set) + "_frames.raw";
    // Frames are written back to back with no header, 100 x 1,228,800 = 122,880,000 bytes, so the
    // peer must be told the size and count. The stream closes when this function returns, before
    // the peer is started on the file.
    std::ofstream raw(f.raw, std::ios::binary);
    for (const std::vector<std::uint8_t>& bgra : f.bgra) {
        raw.write(reinterpret_cast<const char*>(bgra.data()), static_cast<std::streamsize>(bgra.size()));
        std::vector<std::uint8_t> argb(bgra.size());
        // Reverses each pixel to A, R, G, B, the order handed to the store: the disc's 40, 60,
        // 230, 255 becomes 255, 230, 60, 40.
        for (std::size_t i = 0; i < bgra.size(); i += 4) {
            argb[i] = bgra[i + 3];
            argb[i + 1] = bgra[i + 2];
            argb[i + 2] = bgra[i + 1];
            argb[i + 3] = bgra[i];
        }
        PIX_STORE* store = FAST_RASTER::make("bench");
        store->createBlank(W, H, RGBA8, 256, 256, 0);
        store->putPixelBuffer(RGBA8, BBOX(0, 0, W - 1, H - 1), reinterpret_cast<char*>(argb.data()), FALSE);
        f.stores.push_back(store);
        f.list->addAtEnd(store);
    }
    if (statusFailed()) {
        std::fprintf(stderr, "frames: %s\n", statusMessage());
        std::abort();
    }
    return f;
}

// The steady clock cannot be set back, so an interval is never negative.
double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- Animated GIF

std::string gifPath(const char* who, Set set) { return folder() + who + "_" + nameOf(set) + ".gif"; }

bool writeOurGif(Set set, const std::string& path) {
    Frames& f = framesOf(set);
    // The table is built in every write, as a new export builds it.
    GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
    // The request reaches the writer through a static setter, not an argument, and it lives on
    // this stack frame. The setter must therefore be called with null again before the function
    // returns.
    GIF_ANIMATION_REQUEST request;
    request.frames_per_second = RATE;
    request.frame_stores = f.list;
    GIF_RASTER_FILE::setAnimationRequest(&request);
    VL_PATH target(path.c_str());
    {
        // The block destroys the writer while the request is still set and before the status is
        // read.
        GIF_RASTER_FILE gif(&target);
        EXPORT_OPTIONS settings;
        settings.interactive = 1;
        gif.create(f.stores[0], &settings);
    }
    GIF_RASTER_FILE::setAnimationRequest(nullptr);
    // Drops the table this write has left, so that it cannot serve a later one.
    GIF_RASTER_FILE::adoptSharedColorTable(nullptr);
    if (statusFailed()) {
        std::fprintf(stderr, "GIF: %s\n", statusMessage());
        // The error is cleared once reported, so the next write's status check does not see this
        // failure.
        clearError();
        return false;
    }
    return true;
}

// The peer's seconds, or a negative value when it failed.
double runPeerGif(Set set, const std::string& path) {
    // The arguments are the raw file, width, height, frame count, delay and output path. framesOf
    // is called while the string is built, which guarantees that the raw file exists before the
    // process starts.
    const std::string command = std::string(GLIMMORA_MAGICK_GIF_ANIM_PEER) + " " + framesOf(set).raw + " " +
                                std::to_string(W) + " " + std::to_string(H) + " " + std::to_string(FRAMES) + " " +
                                std::to_string(100 / RATE) + " " + path;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    double s = -1;
    // The peer prints its own measured seconds as a single number. Output that does not parse
    // counts as failure.
    if (std::fscanf(pipe, "%lf", &s) != 1) s = -1;
    // The exit status is known only here, and a non-zero one overrides a time that was already
    // read.
    if (::pclose(pipe) != 0) return -1;
    return s;
}

// Every image of the file composed onto the screen by giflib, as R, G, B.
std::vector<std::vector<std::uint8_t>> composedGif(const std::string& path) {
    std::vector<std::vector<std::uint8_t>> out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return out;
    // A file that cannot be decoded, or whose screen is not 640 x 480, leaves the result empty,
    // which gifPsnr sees as a wrong image count.
    if (DGifSlurp(gif) == GIF_OK && gif->SWidth == W && gif->SHeight == H) {
        // The screen is carried from image to image, since an image may cover only the box that
        // changed. Pixels outside the box keep their earlier colours.
        std::vector<std::uint8_t> screen(std::size_t(W) * H * 3, 0);
        for (int n = 0; n < gif->ImageCount; ++n) {
            const SavedImage& image = gif->SavedImages[n];
            const GifImageDesc& d = image.ImageDesc;
            // An image's own table takes precedence over the shared one. With neither, the loop
            // draws nothing and the screen is pushed as it was, so the count still matches the
            // file.
            const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
            for (int y = 0; map && y < d.Height; ++y)
                for (int x = 0; x < d.Width; ++x) {
                    const GifColorType& c = map->Colors[image.RasterBits[std::size_t(y) * d.Width + x]];
                    // The raster is indexed within the image's box and the screen by the box's
                    // offset: for Left 20 and Top 180 the first pixel lands at (180 * 640 + 20) *
                    // 3 = 345,660.
                    std::uint8_t* p = &screen[(std::size_t(y + d.Top) * W + x + d.Left) * 3];
                    p[0] = c.Red;
                    p[1] = c.Green;
                    p[2] = c.Blue;
                }
            out.push_back(screen);
        }
    }
    DGifCloseFile(gif, &error);
    return out;
}

// Stores the number of decoded images in *images even when it returns 0 for a count other than
// FRAMES; frames are paired by index, so a ratio over a different count would mean nothing.
double gifPsnr(Set set, const std::string& path, int* images) {
    const std::vector<std::vector<std::uint8_t>> composed = composedGif(path);
    *images = static_cast<int>(composed.size());
    if (composed.size() != static_cast<std::size_t>(FRAMES)) return 0;
    double sum = 0;
    for (int n = 0; n < FRAMES; ++n) {
        const std::vector<std::uint8_t>& bgra = framesOf(set).bgra[static_cast<std::size_t>(n)];
        const std::vector<std::uint8_t>& rgb = composed[static_cast<std::size_t>(n)];
        for (std::size_t i = 0, j = 0; i < bgra.size(); i += 4, j += 3)
            for (int k = 0; k < 3; ++k) {
                // The screen is R, G, B and the frame B, G, R, A, hence the crossed index: k = 0
                // compares red at i + 2, k = 2 blue at i. Alpha is left out.
                const double d = double(rgb[j + k]) - bgra[i + 2 - k];
                sum += d * d;
            }
    }
    const double mse = sum / (double(FRAMES) * W * H * 3);
    // A mean squared error of 6.5025 gives 65025 / 6.5025 = 10,000, so 40 dB. Identical frames
    // would divide by zero and are reported as 99.
    return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0;
}

// A file that cannot be examined counts as 0 bytes.
double fileBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0.0;
}

// The time is set by hand, which works together with UseManualTime in main.
void BM_OurGif(benchmark::State& state, Set set) {
    const std::string path = gifPath("ours", set);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!writeOurGif(set, path)) state.SkipWithError("our GIF write failed");
        state.SetIterationTime(seconds(start));
    }
}

void BM_PeerGif(benchmark::State& state, Set set) {
    const std::string path = gifPath("magick", set);
    for (auto _ : state) {
        // The figure is the peer's own, so starting the process and its shell is not charged to
        // it.
        const double s = runPeerGif(set, path);
        if (s < 0) state.SkipWithError("the peer failed");
        // Keeps the reported time above zero for a peer that printed 0 or failed.
        state.SetIterationTime(s > 0 ? s : 1e-9);
    }
}

// ---- PNG sequence

std::string pngPath(const char* who, Set set, int n) {
    // Five digits with leading zeros, so frame 7 of the photo set becomes ours_photo00007.png.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", n);
    return folder() + who + "_" + nameOf(set) + digits + ".png";
}

// The picture the sequence's exports are made from (each writes its own
// frame store in the picture's place, as the sequence export does).
PICTURE* seqPicture() {
    // Made once, from the first flat frame without its alpha, and opened through the same dispatch
    // that exports. Its content does not reach the outputs, since each export supplies its own
    // store; what it provides is a picture of the right size.
    static PICTURE* picture = [] {
        const std::string source = folder() + "seq_source.png";
        const std::vector<std::uint8_t>& bgra = framesOf(Set::FLAT).bgra[0];
        std::vector<std::uint8_t> rgb(std::size_t(W) * H * 3);
        for (std::size_t i = 0, j = 0; i < bgra.size(); i += 4, j += 3) {
            rgb[j] = bgra[i + 2];
            rgb[j + 1] = bgra[i + 1];
            rgb[j + 2] = bgra[i];
        }
        // libvips refers to this buffer without copying it, so rgb must outlive the save.
        VipsImage* image = vips_image_new_from_memory(rgb.data(), rgb.size(), W, H, 3, VIPS_FORMAT_UCHAR);
        if (!image || vips_pngsave(image, source.c_str(), nullptr) != 0) std::abort();
        g_object_unref(image);
        PICTURE* made = nullptr;
        theCustomFileSelect().open(source.c_str(), &made, 0.0, FALSE, 0, 0);
        if (statusFailed() || !made) {
            std::fprintf(stderr, "open: %s\n", statusMessage());
            std::abort();
        }
        return made;
    }();
    return picture;
}

bool writeOurPngs(Set set) {
    Frames& f = framesOf(set);
    PICTURE* picture = seqPicture();
    for (int n = 0; n < FRAMES; ++n) {
        const std::string path = pngPath("ours", set, n);
        VL_PATH target(path.c_str());
        EXPORT_ANIMATION_SETTINGS animation;
        // This store supplies the frame's pixels while the picture stays the same. settings holds
        // only a pointer to animation, so both must live until exportFile returns.
        animation.replacement_store = f.stores[static_cast<std::size_t>(n)];
        EXPORT_OPTIONS settings;
        settings.whole_image = 1;
        settings.option_value_1 = 24;
        settings.animation = &animation;
        theCustomFileSelect().exportFile(&target, 19, picture, &settings);
        if (statusFailed()) {
            std::fprintf(stderr, "PNG: %s\n", statusMessage());
            clearError();
            return false;
        }
    }
    return true;
}

// The peer's inputs: each frame as R, G, B, A in memory.
std::vector<VipsImage*>& vipsFrames(Set set) {
    // The images refer to these bytes without copying them, so the buffers are static and live as
    // long as the images do.
    static std::map<Set, std::vector<std::vector<std::uint8_t>>> pixels;
    static std::map<Set, std::vector<VipsImage*>> images;
    // The first lookup creates an empty entry, so a non-empty one means the set is already built.
    if (!images[set].empty()) return images[set];
    for (const std::vector<std::uint8_t>& bgra : framesOf(set).bgra) {
        std::vector<std::uint8_t> rgba(bgra.size());
        for (std::size_t i = 0; i < bgra.size(); i += 4) {
            rgba[i] = bgra[i + 2];
            rgba[i + 1] = bgra[i + 1];
            rgba[i + 2] = bgra[i];
            rgba[i + 3] = bgra[i + 3];
        }
        pixels[set].push_back(std::move(rgba));
        // The address is taken after the move into the cache. When the outer vector grows it moves
        // its elements, which keeps their heap buffers in place, so the pointers libvips holds
        // stay valid.
        const std::vector<std::uint8_t>& p = pixels[set].back();
        images[set].push_back(vips_image_new_from_memory(p.data(), p.size(), W, H, 4, VIPS_FORMAT_UCHAR));
    }
    return images[set];
}

bool writeVipsPngs(Set set) {
    // The conversion to R, G, B, A happens on the first call, in main's untimed pass, so timed
    // runs measure the saving alone.
    std::vector<VipsImage*>& images = vipsFrames(set);
    for (int n = 0; n < FRAMES; ++n)
        if (vips_pngsave(images[static_cast<std::size_t>(n)], pngPath("vips", set, n).c_str(), "compression",
                         PNG_LEVEL, "filter", VIPS_FOREIGN_PNG_FILTER_ALL, nullptr) != 0)
            return false;
    return true;
}

// The largest difference of any sample of the files read back by libvips
// from the frames; -1 when a file could not be read.
int pngLargestDifference(Set set, const char* who) {
    int largest = 0;
    for (int n = 0; n < FRAMES; ++n) {
        VipsImage* image = vips_image_new_from_file(pngPath(who, set, n).c_str(), nullptr);
        if (!image) return -1;
        std::size_t size = 0;
        // libvips may decode only when the pixels are asked for, so a damaged file can open well
        // and fail here with null.
        auto* bytes = static_cast<std::uint8_t*>(vips_image_write_to_memory(image, &size));
        const int bands = vips_image_get_bands(image);
        g_object_unref(image);
        // Three or four bands are accepted, and the loop below steps by that number, so files with
        // and without alpha are compared alike on their colours.
        if (!bytes || size != std::size_t(W) * H * bands || bands < 3) return -1;
        const std::vector<std::uint8_t>& bgra = framesOf(set).bgra[static_cast<std::size_t>(n)];
        for (std::size_t i = 0, j = 0; i < bgra.size(); i += 4, j += bands)
            for (int k = 0; k < 3; ++k) largest = std::max(largest, std::abs(int(bytes[j + k]) - bgra[i + 2 - k]));
        g_free(bytes);
    }
    // PNG is lossless, so 0 is the expected result; anything larger means a writer changed the
    // colours.
    return largest;
}

// Files that cannot be examined add 0 to the sum.
double sequenceBytes(Set set, const char* who) {
    double sum = 0;
    for (int n = 0; n < FRAMES; ++n) sum += fileBytes(pngPath(who, set, n));
    return sum;
}

void BM_OurPngs(benchmark::State& state, Set set) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!writeOurPngs(set)) state.SkipWithError("our PNG sequence failed");
        state.SetIterationTime(seconds(start));
    }
}

void BM_VipsPngs(benchmark::State& state, Set set) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!writeVipsPngs(set)) state.SkipWithError("vips_pngsave failed");
        state.SetIterationTime(seconds(start));
    }
}

}  // namespace

// Sets the thread count before the session is created, writes and compares every output once, then
// times the writers and prints medians and ratios. The first pass also fills the caches of frames,
// picture and libvips images, so it must stay ahead of the timed runs.
int main(int argc, char** argv) {
    ::setenv("GLIMMORA_THREADS", "1", 1);
    (void)benchSession();
    const Set sets[] = {Set::PHOTO, Set::FLAT};
    // Outputs first.
    for (Set set : sets) {
        // The chain stops at the first failure, and the program ends before anything is compared
        // or timed.
        if (!writeOurGif(set, gifPath("ours", set)) || runPeerGif(set, gifPath("magick", set)) < 0 ||
            !writeOurPngs(set) || !writeVipsPngs(set)) {
            std::fprintf(stderr, "%s: a write failed\n", nameOf(set));
            return 1;
        }
        // The counts are filled by the two calls below, which are separate statements so that
        // printf reads them only afterwards.
        int ours_images = 0, peer_images = 0;
        const double ours_psnr = gifPsnr(set, gifPath("ours", set), &ours_images);
        const double peer_psnr = gifPsnr(set, gifPath("magick", set), &peer_images);
        std::printf("%-6s GIF: images ours %d, Magick++ %d; PSNR to the frames ours %.2f dB, Magick++ %.2f dB; "
                    "bytes ours %.0f, Magick++ %.0f\n",
                    nameOf(set), ours_images, peer_images, ours_psnr, peer_psnr, fileBytes(gifPath("ours", set)),
                    fileBytes(gifPath("magick", set)));
        // A largest difference of -1 here means that a file could not be read back.
        std::printf("%-6s PNG sequence: largest difference to the frames ours %d, vips %d; bytes ours %.0f, vips %.0f\n",
                    nameOf(set), pngLargestDifference(set, "ours"), pngLargestDifference(set, "vips"),
                    sequenceBytes(set, "ours"), sequenceBytes(set, "vips"));
    }
    for (Set set : sets) {
        const std::string n = nameOf(set);
        using Bench = void (*)(benchmark::State&, Set);
        // The name plus the set's name is also the key under which the medians are looked up
        // below, so both places must change together.
        const std::pair<const char*, Bench> benches[] = {{"AnimGif/ours/", BM_OurGif},
                                                         {"AnimGif/magick/", BM_PeerGif},
                                                         {"PngSequence/ours/", BM_OurPngs},
                                                         {"PngSequence/vips/", BM_VipsPngs}};
        // Each repetition is one complete write, and the median is taken over seven of them.
        for (const auto& [name, fn] : benches)
            benchmark::RegisterBenchmark((name + n).c_str(), fn, set)
                ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseManualTime();
    }
    std::vector<char*> args(argv, argv + argc);
    // Random interleaving mixes the repetitions of both sides, so a slow spell of the machine does
    // not fall on one side only. The string must outlive args, which holds a pointer into it.
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchavi::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (Set set : sets) {
        const std::string n = nameOf(set);
        // A benchmark that was filtered out on the command line has no median. The tests for a
        // peer above zero then skip its line and keep the ratio from dividing by zero.
        const double og = reporter.medians["AnimGif/ours/" + n], pg = reporter.medians["AnimGif/magick/" + n];
        const double op = reporter.medians["PngSequence/ours/" + n], pp = reporter.medians["PngSequence/vips/" + n];
        if (pg > 0) std::printf("%-6s animated GIF: median ours %.1f ms, Magick++ %.1f ms, ratio %.3f (goal no slower, 1.0)\n", n.c_str(), og, pg, og / pg);
        if (pp > 0) std::printf("%-6s PNG sequence: median ours %.1f ms, vips_pngsave %.1f ms, ratio %.3f (goal within 1.3)\n", n.c_str(), op, pp, op / pp);
    }
    // Removes the raw frames, the outputs and the session's scratch parent together, so nothing
    // may use folder() after this.
    std::filesystem::remove_all(folder());
    return 0;
}
