// ImageMagick's side of the motion blur benchmark, as a program of its own:
// ImageMagick's Magick++ and MagickCore carry the same names as
// GraphicsMagick's, which the engine links, so they cannot share a process.
//   glimmora_magick_motion_peer <threads> <in.ppm> <length> <angle>
// The picture read, then timed: MotionBlurImage with radius and sigma of
// the length at the angle. The thread resource is held to `threads`. Prints
// the seconds of the blur.
#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const int threads = std::atoi(argv[1]);
    const std::string in = argv[2];
    const double length = std::atof(argv[3]), angle = std::atof(argv[4]);
    try {
        Magick::InitializeMagick(argv[0]);
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, threads > 0 ? threads : 1);
        Magick::Image image;
        image.read(in);
        const auto start = std::chrono::steady_clock::now();
        image.motionBlur(length, length, angle);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.9f\n", seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
