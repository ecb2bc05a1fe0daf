// Arbitrary bytes opened as an image file through the file dispatch, as a
// document's open does. The first byte chooses the file's name (and so the
// kind from its extension: PNG, JPEG, BMP, TIFF, EPS, Photo CD, raw, a
// picture file, or none); the rest is the file. Whatever the bytes, the
// open answers a picture or none, a picture holds its whole store, and a
// refusal leaves no picture in the picture cache. The limits are lowered so
// that the fuzzer spends its time on parsing, not on large allocations.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/formats/dispatch/custom_file_select.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_cache.h"
#include "fuzz_support.h"
#include "platform/image_io/image_io.h"

namespace {

const char* const NAMES[] = {"input.png", "input.jpg", "input.bmp", "input.tif", "input.dat",
                             "input.eps", "input.pcd", "input.raw", "input.vtl", "input"};
constexpr std::size_t NAME_COUNT = sizeof NAMES / sizeof NAMES[0];

std::size_t cachedPictures() {
    PICTURE_CACHE* cache = pictureCacheOfSession();
    if (!cache || !cache->viewList()) return 0;
    std::size_t count = 0;
    PICTURE* picture = nullptr;
    Boolean found = FALSE;
    for (cache->viewList()->viewFirst(&picture, &found); found; cache->viewList()->viewNext(&picture, &found))
        ++count;
    return count;
}

std::string withName(std::size_t index, const std::string& file) {
    return std::string(1, static_cast<char>(index)) + file;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    image_io::Image image;
    image.width = 9;
    image.height = 7;
    for (std::uint32_t i = 0; i < 9 * 7; ++i)
        image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(i * 4), static_cast<std::uint8_t>(255 - i),
                                             static_cast<std::uint8_t>(i * 9), 255});
    std::vector<std::uint8_t> out;
    const auto text = [](const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); };
    const std::string scratch = dir + "/.seed";
    if (image_io::savePng(scratch, image).ok()) {
        std::ifstream in(scratch, std::ios::binary);
        const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fuzz::writeSeed(dir, "png_as_png", withName(0, png));
        fuzz::writeSeed(dir, "png_as_dat", withName(4, png));
    }
    image_io::JpegOptions jpeg;
    jpeg.quality = 80;
    if (image_io::saveJpeg(scratch, image, jpeg).ok()) {
        std::ifstream in(scratch, std::ios::binary);
        const std::string jpg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fuzz::writeSeed(dir, "jpeg_as_jpg", withName(1, jpg));
    }
    std::remove(scratch.c_str());
    if (image_io::encodeBmp(image, image_io::BmpLayout::Windows, 24, &out).ok())
        fuzz::writeSeed(dir, "bmp_as_bmp", withName(2, text(out)));
    fuzz::writeSeed(dir, "eps", withName(5, "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 4 4\n"));
    fuzz::writeSeed(dir, "tiff_header", withName(9, std::string("II*\0\x08\0\0\0", 8)));
    fuzz::writeSeed(dir, "picture_header", withName(8, "Q418FILE"));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image_io::setLimits({std::uint64_t{1} << 20, 4096});
    if (size < 1) return 0;
    fuzz::ENVIRONMENT& env = fuzz::environment();
    if (theSession) theSession->setScratchParent(env.path("scratch"));
    const char* name = NAMES[data[0] % NAME_COUNT];
    const std::string path = env.writeInput(data + 1, size - 1, name);
    const std::size_t before = cachedPictures();
    PICTURE* picture = nullptr;
    theCustomFileSelect().open(path.c_str(), &picture, 0.0, FALSE, 0, 0);
    const bool failed = statusFailed();
    if (picture) {
        if (failed) __builtin_trap();
        PICTURE_CACHE* cache = pictureCacheOfSession();
        if (picture->viewOpenCount() > 0) {
            std::int32_t w = 0, h = 0;
            picture->viewSize(&w, &h);
            if (w < 1 || h < 1) __builtin_trap();
            picture->close(FALSE);
        }
        if (statusFailed()) clearError();
        theSession->setCurrentPicture(nullptr);
        cache->remove(picture);
        delete picture;
    } else if (cachedPictures() != before) {
        __builtin_trap();
    }
    theCustomFileSelect().reset();
    std::remove(path.c_str());
    fuzz::ENVIRONMENT::clean();
    return 0;
}
