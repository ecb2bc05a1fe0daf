// ImageMagick's effects for the effect benchmarks, as a program of its own:
// ImageMagick's Magick++ and MagickCore carry the same names as
// GraphicsMagick's, which the engine links, so they cannot share a process.
// One thread. Each run reads the picture's RGB bytes, does one timed effect
// and prints its seconds:
//   glimmora_magick_effect_peer emboss <in.rgb> <w> <h>   EmbossImage, radius 1, sigma 0.5
#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string op = argv[1], path = argv[2];
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    try {
        Magick::InitializeMagick(argv[0]);
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
        std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        Magick::Image image(w, h, "RGB", Magick::CharPixel, rgb.data());
        const auto start = std::chrono::steady_clock::now();
        if (op == "emboss") {
            image.emboss(1.0, 0.5);
        } else {
            return 2;
        }
        // The pixels brought back, as a caller would read them.
        image.write(0, 0, w, h, "RGB", Magick::CharPixel, rgb.data());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.9f\n", seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
