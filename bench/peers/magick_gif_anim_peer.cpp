// ImageMagick's side of the animated GIF benchmark, as a program of its own
// (ImageMagick's Magick++ and MagickCore carry the same names as
// GraphicsMagick's, which the engine links):
//   glimmora_magick_gif_anim_peer <frames.raw> <width> <height> <count> <delay> <out.gif>
// The frames (count x width x height B, G, R, A bytes) are read and made
// into images outside the timing; then one shared 256-colour map is built
// over every frame without dither (quantizeImages), the frames written as
// one animated GIF with the delay in hundredths, played for ever. One
// thread. Prints the seconds from the quantization to the end of the write.
#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 7) return 2;
    const std::string in = argv[1], out = argv[6];
    const int w = std::atoi(argv[2]), h = std::atoi(argv[3]), count = std::atoi(argv[4]), delay = std::atoi(argv[5]);
    try {
        Magick::InitializeMagick(argv[0]);
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
        std::ifstream file(in, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::size_t frame = static_cast<std::size_t>(w) * h * 4;
        if (bytes.size() < frame * static_cast<std::size_t>(count)) return 3;
        std::list<Magick::Image> images;
        for (int i = 0; i < count; ++i) {
            Magick::Image image(w, h, "BGRA", Magick::CharPixel, bytes.data() + frame * static_cast<std::size_t>(i));
            image.matte(false);
            image.animationDelay(delay);
            image.animationIterations(0);
            image.quantizeColors(256);
            image.quantizeDither(false);
            images.push_back(image);
        }
        const auto start = std::chrono::steady_clock::now();
        Magick::quantizeImages(images.begin(), images.end());
        Magick::writeImages(images.begin(), images.end(), out);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.9f\n", seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
