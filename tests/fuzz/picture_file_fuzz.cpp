// Arbitrary bytes opened as a picture file, through its layers as an opener
// reads it: the object store (sub-file 3) and its root, then the full store
// (sub-file 1, a native raster file) and a box of its pixels. Damage must be
// refused with a code, never crash. The seeds are 100 x 50 ARGB pictures of
// fixed random pixels, with the current store in the file and in a scratch
// file (the object store then at R).
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/core/vl_path.h"
#include "engine/model/picture/picture.h"
#include "fuzz_support.h"
#include "support/picture_file_reader.h"
#include "support/picture_pixels.h"

namespace {

constexpr int WIDTH = 100, HEIGHT = 50;

// A picture made from a store of random pixels (fixed seed); its file's bytes.
std::string pictureFile(Boolean current_in_file) {
    ENGINE_ROUTINE;
    const std::string work = fuzz::environment().path("seed.vtl");
    std::filesystem::remove(work);
    {
        StorePtr source = storeOf(WIDTH, HEIGHT, RGBA8, randomBytes(WIDTH * HEIGHT * 4, 2026));
        VL_PATH path(work.c_str());
        PICTURE picture(&path, 0.0);
        picture.setCurrentStoreInFile(current_in_file);
        picture._create(WIDTH, HEIGHT, RGBA8, 72.0f, nullptr, source.get(), nullptr);
    }
    if (statusFailed()) return std::string();
    return fuzz::readWhole(work);
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "argb_100x50", pictureFile(TRUE));
    fuzz::writeSeed(dir, "argb_100x50_scratch_current", pictureFile(FALSE));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::environment().writeInput(data, size, "input.vtl");
    // A box across tiles, part of it beyond a 100 x 50 store's right edge.
    const BBOX box(10, 60, 130, 45);
    readPictureFile(path, &box);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
