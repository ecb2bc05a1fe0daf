// ImageMagick's side of the Despeckle benchmark, as a program of its own:
// ImageMagick's Magick++ and MagickCore carry the same names as
// GraphicsMagick's, which the engine links, so they cannot share a process.
//   glimmora_magick_despeckle_peer <threads> <in.rgba> <width> <height> <rounds> [<out.rgba>]
// The raw R, G, B, A bytes read once (outside the time); each round a copy
// of the image despeckled (DespeckleImage); the thread resource held to
// `threads`. Prints the median seconds of the rounds; the last round's
// pixels written as R, G, B, A bytes when an output path is given.
#include <Magick++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    const int threads = std::atoi(argv[1]);
    const std::string in = argv[2];
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]), rounds = std::max(std::atoi(argv[5]), 1);
    const std::string out = argc > 6 ? argv[6] : "";
    try {
        Magick::InitializeMagick(argv[0]);
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, threads > 0 ? threads : 1);
        std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
        FILE* f = std::fopen(in.c_str(), "rb");
        if (!f) return 3;
        const std::size_t got = std::fread(rgba.data(), 1, rgba.size(), f);
        std::fclose(f);
        if (got != rgba.size()) return 3;
        const Magick::Image source(static_cast<std::size_t>(w), static_cast<std::size_t>(h), "RGBA", Magick::CharPixel,
                                   rgba.data());
        std::vector<double> seconds;
        Magick::Image last;
        for (int r = 0; r < rounds; ++r) {
            Magick::Image image(source);
            image.modifyImage();
            const auto start = std::chrono::steady_clock::now();
            image.despeckle();
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            last = image;
        }
        std::sort(seconds.begin(), seconds.end());
        const std::size_t n = seconds.size();
        const double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
        if (!out.empty()) {
            last.write(0, 0, static_cast<std::size_t>(w), static_cast<std::size_t>(h), "RGBA", Magick::CharPixel,
                       rgba.data());
            FILE* o = std::fopen(out.c_str(), "wb");
            if (!o) return 4;
            std::fwrite(rgba.data(), 1, rgba.size(), o);
            std::fclose(o);
        }
        std::printf("%.9f\n", median);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
