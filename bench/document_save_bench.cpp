// Save As of a 4096 x 4096 picture to PNG and JPEG through the picture
// document's SaveDocument (the disk check, the format dispatch, the writer,
// the temporary file synced and moved over the target) against libpng and
// libjpeg-turbo writing the same pixels to the file directly, synced the same
// way (the file, then its folder). The photograph-like picture; the peers get
// their rows ready-made (RGBA for libpng, RGB for libjpeg), our side reads
// them from the picture's store. JPEG at quality 95 with 4:2:0 chroma (the
// export's default factor 2), PNG at the library's default level and filters.
#include <fcntl.h>

#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/document_services.h"
#include "app/document/native_doc.h"
#include "bench_pictures.h"
#include "bench_session.h"
#include "bench_stores.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_directory.h"
#include "engine/model/session/session.h"

namespace {

using namespace benchpics;

std::string benchFolder() {
    static const std::string folder = [] {
        const char* dir = std::getenv("GLIMMORA_BENCH_DIR");
        std::string pattern =
            (std::filesystem::path(dir ? dir : std::filesystem::temp_directory_path().c_str()) / "glimmora-save-XXXXXX")
                .string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The document on the picture made from the opaque pixels (once).
app::document::CVtlDoc& document() {
    static app::document::CVtlDoc* doc = [] {
        SESSION& session = benchSession();
        app::document::setPictureFileRoad(app::document::dispatchFileRoad());
        RASTER* store = storeOf(sourcePicture(OPAQUE).argb);
        PICTURE_DIRECTORY* directory = nullptr;
        session.viewCurrentPicDir(&directory);
        PICTURE* picture = nullptr;
        if (directory) directory->createPicture("save_bench.vtl", store, &picture, nullptr, 0, nullptr, 0, 0);
        if (statusFailed() || !picture) std::abort();
        auto* made = new app::document::CVtlDoc;
        made->m_pPicture = picture;
        return made;
    }();
    return *doc;
}

// The straight RGBA rows of the picture (opaque: the bytes reordered).
const std::vector<u8>& rgbaRows() {
    static const std::vector<u8> rows = toRgba(sourcePicture(OPAQUE).argb);
    return rows;
}
const std::vector<u8>& rgbRows() {
    static const std::vector<u8> rows = [] {
        const std::vector<u8>& rgba = rgbaRows();
        std::vector<u8> rgb(PIXELS * 3);
        for (std::size_t i = 0; i < PIXELS; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
        return rgb;
    }();
    return rows;
}

void finishFile(std::FILE* file, const std::string& path) {
    std::fflush(file);
    ::fsync(::fileno(file));
    std::fclose(file);
    syncFolder(std::filesystem::path(path).parent_path().string());
}

void libpngWrite(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_init_io(png, file);
    png_set_IHDR(png, info, W, H, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const u8* rows = rgbaRows().data();
    for (int y = 0; y < H; ++y) png_write_row(png, const_cast<png_bytep>(rows + std::size_t(y) * W * 4));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    finishFile(file, path);
}

void libjpegWrite(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = W;
    cinfo.image_height = H;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    cinfo.density_unit = 1;
    cinfo.X_density = cinfo.Y_density = 72;
    jpeg_start_compress(&cinfo, TRUE);
    const u8* rows = rgbRows().data();
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rows + std::size_t(cinfo.next_scanline) * W * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    finishFile(file, path);
}

void saveAs(benchmark::State& state, std::int16_t kind, const char* extension, const char* peer) {
    app::document::CVtlDoc& doc = document();
    (void)rgbRows();
    const std::string ours = benchFolder() + "/ours" + extension;
    const std::string theirs = benchFolder() + "/peer" + extension;
    for (auto _ : state) {
        const SideBySide t = interleave(
            rounds(5), [](bool) {},
            [&] {
                if (!doc.SaveDocument(ours, kind, TRUE, nullptr)) std::abort();
            },
            [&] { kind == 19 ? libpngWrite(theirs) : libjpegWrite(theirs); });
        report(state, t, peer, double(PIXELS));
    }
    state.counters["glimmora_bytes"] = double(std::filesystem::file_size(ours));
    state.counters[std::string(peer) + "_bytes"] = double(std::filesystem::file_size(theirs));
}

const bool registered = [] {
    registerComparison("DocumentSaveAs/png/opaque", saveAs, std::int16_t{19}, ".png", "libpng");
    registerComparison("DocumentSaveAs/jpeg/opaque", saveAs, std::int16_t{14}, ".jpg", "libjpeg");
    return true;
}();

}  // namespace
