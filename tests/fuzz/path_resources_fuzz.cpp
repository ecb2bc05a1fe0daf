// Arbitrary bytes as a resource block of a foreign raster file: every
// "8BIM" resource in it walked, the path resources (ids 2000 to 2998 and
// 1025) decoded into regions of an image whose size the first four bytes
// choose (1 to 65536 each, little-endian 16-bit); then the same bytes as a
// whole file searched for path resources. Names, sizes and records running
// past the block or the file must end the walk without a read beyond it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/geometry/loops/loop.h"
#include "engine/geometry/shapes/foreign_path_resources.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t PREFIX = 4;

class PATH_READER : public FOREIGN_RASTER_FILE {
public:
    PATH_READER(const VL_PATH* path, std::uint32_t w, std::uint32_t h) : FOREIGN_RASTER_FILE(path, 0.0, 0, 0) {
        width_ = w;
        height_ = h;
    }
};

std::string sizePrefix(std::uint32_t w, std::uint32_t h) {
    std::string p(PREFIX, '\0');
    p[0] = static_cast<char>((w - 1) & 0xFF);
    p[1] = static_cast<char>((w - 1) >> 8);
    p[2] = static_cast<char>((h - 1) & 0xFF);
    p[3] = static_cast<char>((h - 1) >> 8);
    return p;
}

void readOnce(const std::uint8_t* data, std::size_t size) {
    if (size < PREFIX) return;
    const std::uint32_t w = 1u + (data[0] | data[1] << 8);
    const std::uint32_t h = 1u + (data[2] | data[3] << 8);
    // The block in a buffer of its own size, so that a read past its end is seen.
    std::vector<char> block(data + PREFIX, data + size);
    VL_PATH none("");
    {
        PATH_READER reader(&none, w, h);
        reader._readPSResources(block.empty() ? nullptr : block.data(), static_cast<std::int64_t>(block.size()));
        fuzz::ENVIRONMENT::clean();
    }
    const std::string path = fuzz::environment().writeInput(data + PREFIX, size - PREFIX);
    VL_PATH file_path(path.c_str());
    PATH_READER reader(&file_path, w, h);
    reader.readPSPathsFromFile();
    fuzz::ENVIRONMENT::clean();
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    // Two outlines: a closed curve and a polygon with a straight closing side.
    auto loops = std::make_unique<LOOP_LIST>();
    const FLOAT_POINT curve[] = {{10, 20}, {90, 15}, {70, 60}, {5, 45}};
    loops->addLoop(new LOOP(curve, 4));
    const FLOAT_POINT bezier[] = {{0, 0}, {30, -5}, {60, 3}, {100, 0}, {102, 30}, {99, 64}, {50, 64}};
    auto* mixed = new LOOP(2, bezier);
    mixed->addAShapeElmt(FLOAT_POINT(50, 64), FLOAT_POINT(0, 0));
    loops->addLoop(mixed);
    std::vector<char> named, plain;
    encodePSPathResource(loops.get(), 2000, "Outline", 100, 64, FALSE, &named);
    encodePSPathResource(loops.get(), 1025, nullptr, 100, 64, FALSE, &plain);
    const std::string a(named.begin(), named.end()), b(plain.begin(), plain.end());
    fuzz::writeSeed(dir, "one_named_path", sizePrefix(100, 64) + a);
    fuzz::writeSeed(dir, "two_paths_among_others",
                    sizePrefix(640, 480) + "junk" + std::string("8BIM\x03\xED\0\0\0\0\0\x02xy", 14) + a + b);
    fuzz::writeSeed(dir, "signature_at_the_end", sizePrefix(8, 8) + a + "8BIM\x07");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    readOnce(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
