// ImageMagick's side of the sharpen pipeline benchmark, as a program of its
// own: ImageMagick's Magick++ and MagickCore carry the same names as
// GraphicsMagick's, which the engine links, so they cannot share a process.
//   glimmora_magick_pipeline_peer <threads> <in.tif> <out.tif>
// The TIFF read, `margin` pixels cropped from each edge (the virtual canvas
// reset), resized to 90 % at the library's default filter, convolved with
// the 3 x 3 sharpen kernel (corners 0, edge neighbours -0.25, centre 2) and
// written as uncompressed TIFF. The thread resource is held to `threads`.
// Prints the seconds from before the read to after the write.
#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const int threads = std::atoi(argv[1]);
    const std::string in = argv[2], out = argv[3];
    constexpr int margin = 100;
    try {
        Magick::InitializeMagick(argv[0]);
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, threads > 0 ? threads : 1);
        const double kernel[9] = {0, -0.25, 0, -0.25, 2.0, -0.25, 0, -0.25, 0};
        const auto start = std::chrono::steady_clock::now();
        Magick::Image image;
        image.read(in);
        const int w = static_cast<int>(image.columns()) - 2 * margin;
        const int h = static_cast<int>(image.rows()) - 2 * margin;
        if (w < 1 || h < 1) return 3;
        image.crop(Magick::Geometry(w, h, margin, margin));
        image.page(Magick::Geometry(0, 0, 0, 0));
        Magick::Geometry ninety(90, 90);
        ninety.percent(true);
        image.resize(ninety);
        image.convolve(3, kernel);
        image.compressType(Magick::NoCompression);
        image.magick("TIFF");
        image.write(out);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.9f\n", seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
