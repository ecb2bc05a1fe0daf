// ImageMagick's spread and dithered posterize for the Photo Grain and
// Diffuse benchmark, as a program of its own (ImageMagick's Magick++ and
// MagickCore carry the same names as GraphicsMagick's, which the engine
// links). One thread. Each run does one timed operation over a picture of
// A, R, G, B bytes and prints its seconds:
//   glimmora_magick_grain_diffuse_peer spread    <in.argb> <w> <h> <radius> [<out.argb>]
//   glimmora_magick_grain_diffuse_peer posterize <in.argb> <w> <h> <levels> [<out.argb>]
// spread: SpreadImage at the radius, pixels taken whole (nearest-neighbour
// interpolation). posterize: every channel to the levels, dithered with
// Floyd-Steinberg (RemapImage onto the palette of the levels' colours, the
// dither method Floyd-Steinberg). The pictures are read and written outside
// the timed region.
#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    const std::string op = argv[1], path = argv[2];
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    const int amount = std::atoi(argv[5]);
    try {
        Magick::InitializeMagick(argv[0]);
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
        std::vector<unsigned char> argb(static_cast<std::size_t>(w) * h * 4);
        {
            std::ifstream in(path, std::ios::binary);
            in.read(reinterpret_cast<char*>(argb.data()), static_cast<std::streamsize>(argb.size()));
            if (!in) return 3;
        }
        Magick::Image image(w, h, "ARGB", Magick::CharPixel, argb.data());
        // The palette of the posterize: every colour of levels steps in each
        // channel, opaque.
        Magick::Image palette;
        if (op == "posterize") {
            const int n = amount < 2 ? 2 : amount;
            std::vector<unsigned char> colours;
            for (int r = 0; r < n; ++r)
                for (int g = 0; g < n; ++g)
                    for (int b = 0; b < n; ++b) {
                        colours.push_back(static_cast<unsigned char>(r * 255 / (n - 1)));
                        colours.push_back(static_cast<unsigned char>(g * 255 / (n - 1)));
                        colours.push_back(static_cast<unsigned char>(b * 255 / (n - 1)));
                    }
            palette = Magick::Image(static_cast<std::size_t>(n) * n * n, 1, "RGB", Magick::CharPixel, colours.data());
        } else if (op == "spread") {
            image.interpolate(MagickCore::NearestNeighborInterpolatePixel);
        } else {
            return 2;
        }
        const auto start = std::chrono::steady_clock::now();
        if (op == "spread") {
            image.spread(static_cast<std::size_t>(amount));
        } else {
            MagickCore::QuantizeInfo info;
            MagickCore::GetQuantizeInfo(&info);
            info.dither = MagickCore::MagickTrue;
            info.dither_method = MagickCore::FloydSteinbergDitherMethod;
            image.modifyImage();
            MagickCore::RemapImage(&info, image.image(), palette.constImage());
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (argc > 6) {
            image.write(0, 0, w, h, "ARGB", Magick::CharPixel, argb.data());
            std::ofstream out(argv[6], std::ios::binary);
            out.write(reinterpret_cast<const char*>(argb.data()), static_cast<std::streamsize>(argb.size()));
        }
        std::printf("%.9f\n", seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
