// ImageMagick's Photoshop coder for the Photoshop benchmark, as a program of
// its own: ImageMagick's Magick++ and MagickCore carry the same names as
// GraphicsMagick's, which the engine links, so they cannot share a process.
// One thread. Each run does one timed operation and prints its seconds:
//   glimmora_magick_psd_peer read  <file.psd> <w> <h> [<out.rgb>]
//   glimmora_magick_psd_peer write <file.psd> <w> <h> <in.rgb>
// The RGB files are the pixels read (for the comparison) or to write; they
// are loaded or stored outside the timed region.
#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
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
        if (op == "write") {
            if (argc < 6) return 2;
            std::ifstream in(argv[5], std::ios::binary);
            in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        }
        const auto start = std::chrono::steady_clock::now();
        if (op == "read") {
            Magick::Image image;
            image.read(path);
            if (static_cast<int>(image.columns()) != w || static_cast<int>(image.rows()) != h) return 3;
            image.write(0, 0, w, h, "RGB", Magick::CharPixel, rgb.data());
        } else {
            Magick::Image image(w, h, "RGB", Magick::CharPixel, rgb.data());
            image.compressType(Magick::NoCompression);
            image.magick("PSD");
            image.write(path);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (op == "read" && argc > 5) {
            std::ofstream out(argv[5], std::ios::binary);
            out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        }
        std::printf("%.9f\n", seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
