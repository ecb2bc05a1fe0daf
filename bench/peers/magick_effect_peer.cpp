// ImageMagick's effects for the effect benchmarks, as a program of its own:
// ImageMagick's Magick++ and MagickCore carry the same names as
// GraphicsMagick's, which the engine links, so they cannot share a process.
// One thread. Each run reads the picture's RGB bytes, does one timed effect
// and prints its seconds:
//   glimmora_magick_effect_peer emboss <in.rgb> <w> <h>   EmbossImage, radius 1, sigma 0.5
//   glimmora_magick_effect_peer wave <in.rgb> <w> <h> <amplitude> <wavelength> <threads> <out.rgb>
//     WaveImage at its default interpolation over the picture turned upside
//     down (outside the timing), so that its rows move as a ripple at angle 0
//     moves ours; threads 0 keeps ImageMagick's default (every core). The
//     result's h + 2 amplitude rows, turned back, go to out.rgb.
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
        const bool wave = op == "wave";
        if (wave && argc < 9) return 2;
        const int threads = wave ? std::atoi(argv[7]) : 1;
        if (threads > 0) MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, threads);
        std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        Magick::Image image(w, h, "RGB", Magick::CharPixel, rgb.data());
        if (wave) {
            const double amplitude = std::atof(argv[5]), wavelength = std::atof(argv[6]);
            image.flip();
            const auto start = std::chrono::steady_clock::now();
            image.wave(amplitude, wavelength);
            const int rows = static_cast<int>(image.rows());
            std::vector<unsigned char> waved(static_cast<std::size_t>(w) * rows * 3);
            image.write(0, 0, w, rows, "RGB", Magick::CharPixel, waved.data());
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::ofstream out(argv[8], std::ios::binary);
            const std::size_t row = static_cast<std::size_t>(w) * 3;
            for (int y = rows - 1; y >= 0; --y)
                out.write(reinterpret_cast<const char*>(waved.data() + y * row), static_cast<std::streamsize>(row));
            std::printf("%.9f\n", seconds);
            return out ? 0 : 1;
        }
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
