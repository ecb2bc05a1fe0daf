// ImageMagick's Photoshop coder for the Photoshop benchmark, as a module of
// its own: the benchmark loads it with dlopen (RTLD_LOCAL | RTLD_DEEPBIND)
// so that ImageMagick's Magick++ never meets GraphicsMagick's, which the
// engine links under the same names. One thread.
#include <Magick++.h>

#include <cstring>
#include <exception>

extern "C" {

int magick_psd_init() {
    try {
        Magick::InitializeMagick(nullptr);
        MagickCore::SetMagickResourceLimit(MagickCore::ThreadResource, 1);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// The document's composite as RGB bytes (w x h, known to the caller).
int magick_psd_read(const char* path, unsigned char* rgb, int w, int h) {
    try {
        Magick::Image image;
        image.read(path);
        if (static_cast<int>(image.columns()) != w || static_cast<int>(image.rows()) != h) return 0;
        image.write(0, 0, w, h, "RGB", Magick::CharPixel, rgb);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}

// RGB bytes written as an uncompressed document.
int magick_psd_write(const char* path, const unsigned char* rgb, int w, int h) {
    try {
        Magick::Image image(w, h, "RGB", Magick::CharPixel, rgb);
        image.compressType(Magick::NoCompression);
        image.magick("PSD");
        image.write(path);
        return 1;
    } catch (const std::exception&) {
        return 0;
    }
}
}
