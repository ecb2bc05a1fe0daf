// What the tests of the TIFF, Photoshop, PackBits and MacPaint files share:
// a session with a scratch folder whose message texts are kept, a format
// reader read into a picture (every pixel back as ARGB or alpha-grey), a
// store written through a format writer, the tools' outputs, and byte
// builders for hand-made files.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/formats/dispatch/export_settings.h"
#include "engine/model/picture/picture.h"
#include "engine/model/session/session.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/store/foreign_raster_file.h"
#include "support/file_test.h"
#include "support/picture_pixels.h"
#include "support/session_test.h"

// The message box text of a file no reader recognises.
inline const char* const UNSUPPORTED_TEXT =
    "Error\nCouldn't open the File.\nUnsupported file format for loading or the file is corrupted.\nOK\t";

namespace raster_test {

using u8 = std::uint8_t;

// What a reader delivered into a picture.
struct READ_BACK {
    bool made = false;
    int width = 0, height = 0;
    std::int32_t layout = 0;
    float resolution = 0.0f;
    std::vector<u8> argb;  // A R G B a pixel
    std::vector<u8> grey;  // A G a pixel (grey and colour pictures alike)
    Otype type = 0;
    std::vector<u8> native;  // the picture's own pixel type
    std::int32_t lenses = 0;
};

// ARGB of interleaved samples (RGB, or grey when channels is 1), alpha 255.
inline std::vector<u8> argbOf(const std::vector<u8>& samples, int channels) {
    std::vector<u8> out;
    for (std::size_t i = 0; i + channels <= samples.size(); i += channels) {
        if (channels == 1) {
            out.insert(out.end(), {255, samples[i], samples[i], samples[i]});
        } else {
            out.insert(out.end(), {255, samples[i], samples[i + 1], samples[i + 2]});
        }
    }
    return out;
}

// RGB samples of RGBA pixels.
inline std::vector<u8> rgbOfRgba(const std::vector<u8>& rgba) {
    std::vector<u8> out;
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) out.insert(out.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

inline long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Standard output of a command ("" when it failed).
inline std::string commandOutput(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    return ::pclose(pipe) == 0 ? out : std::string();
}

// Big- or little-endian integers appended to a byte string.
inline void put(std::string& s, std::uint32_t v, int bytes, bool little) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = little ? 8 * i : 8 * (bytes - 1 - i);
        s.push_back(static_cast<char>(v >> shift));
    }
}

// PackBits of the bytes (repeat runs of three or more, literal runs
// otherwise), typed again from the scheme.
inline std::string packBits(const u8* bytes, std::size_t n) {
    std::string out;
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (i + run < n && run < 128 && bytes[i + run] == bytes[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<char>(257 - run));
            out.push_back(static_cast<char>(bytes[i]));
            i += run;
            continue;
        }
        std::size_t literal = 0;
        while (i + literal < n && literal < 128) {
            if (i + literal + 2 < n && bytes[i + literal] == bytes[i + literal + 1] &&
                bytes[i + literal] == bytes[i + literal + 2])
                break;
            ++literal;
        }
        out.push_back(static_cast<char>(literal - 1));
        out.append(reinterpret_cast<const char*>(bytes + i), literal);
        i += literal;
    }
    return out;
}

class RasterFileTest : public SessionScratchTest {
protected:
    void SetUp() override {
        SessionScratchTest::SetUp();
        session_->setMessageDisplay([this](const std::string& text) { messages_.push_back(text); });
    }
    std::string pathText(const std::string& name) { return folder_ / name; }

    // The reader's file read into a picture (read.made FALSE when the
    // picture refused it; a failure stays for the caller).
    READ_BACK readThrough(FOREIGN_RASTER_FILE* file) {
        READ_BACK read;
        VL_PATH vtl(pathText("read" + std::to_string(reads_++) + ".vtl").c_str());
        PICTURE picture(&vtl, 0.0);
        Boolean ok = FALSE;
        picture.create(file, FALSE, &ok);
        if (statusFailed() || !ok || !picture.viewFullStore()) return read;
        read.made = true;
        read.layout = file->viewFileLayout();
        file->viewResolution(&read.resolution);
        read.argb = pixelsOf(picture.viewFullStore(), RGBA8, &read.width, &read.height);
        read.grey = pixelsOf(picture.viewFullStore(), GRAYA8, &read.width, &read.height);
        read.type = picture.viewFullStore()->pixelType();
        read.native = pixelsOf(picture.viewFullStore(), read.type, &read.width, &read.height);
        picture.countLenses(&read.lenses);
        return read;
    }

    // A store of the pixels (the type's bytes a pixel, alpha first).
    static StorePtr storeWith(int w, int h, Otype type, const std::vector<u8>& pixels) {
        return storeOf(w, h, type, pixels);
    }

    TempFolder folder_;
    std::vector<std::string> messages_;
    int reads_ = 0;
};

}  // namespace raster_test
