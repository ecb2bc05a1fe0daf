// Golden images: two pixel buffers compared with a stated tolerance (exact by
// default). On a mismatch three PNG files go to the test's output folder and
// their paths are printed with the failure:
//   <name>-actual.png      the buffer the code made
//   <name>-expected.png    the golden buffer
//   <name>-difference.png  black where the pixels are equal, grey where they
//                          differ within the tolerance, red (brighter for a
//                          larger difference) where they differ beyond it
// The output folder is $GLIMMORA_TEST_OUTPUT/<suite>.<test>/ when that
// variable is set, otherwise <build>/test-output/<suite>.<test>/.
//
// Pixels of 1, 2, 3 or 4 bytes are written as grey, grey and alpha, RGB and
// RGBA; with alpha_first the first byte is the alpha (the engine's layouts:
// A,R,G,B and A,grey), moved last for the file. Pixels of other sizes are
// written as grey pictures of their bytes, one column per byte.
//
//   EXPECT_TRUE(imagesMatch(GOLDEN_VIEW::of(out, w, h, 4), GOLDEN_VIEW::of(want, w, h, 4), 1, "over"));
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// A buffer of pixels: width x height pixels of bytes_per_pixel bytes, rows
// row_stride bytes apart.
struct GOLDEN_VIEW {
    const std::uint8_t* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytes_per_pixel = 4;
    std::ptrdiff_t row_stride = 0;
    bool alpha_first = false;

    // Rows packed one after the other unless a stride is given.
    static GOLDEN_VIEW of(const void* pixels, std::int32_t width, std::int32_t height, std::int32_t bytes_per_pixel,
                          std::ptrdiff_t row_stride = 0, bool alpha_first = false) {
        return GOLDEN_VIEW{static_cast<const std::uint8_t*>(pixels), width, height, bytes_per_pixel,
                           row_stride != 0 ? row_stride : static_cast<std::ptrdiff_t>(width) * bytes_per_pixel,
                           alpha_first};
    }
    const std::uint8_t* row(std::int32_t y) const { return pixels + static_cast<std::ptrdiff_t>(y) * row_stride; }
};

namespace golden {

// The folder the files of the running test go to (made when missing).
inline std::filesystem::path outputFolder() {
    const char* env = std::getenv("GLIMMORA_TEST_OUTPUT");
    std::filesystem::path base = env && *env ? std::filesystem::path(env)
#ifdef GLIMMORA_TEST_OUTPUT_DIR
                                             : std::filesystem::path(GLIMMORA_TEST_OUTPUT_DIR);
#else
                                             : std::filesystem::current_path() / "test-output";
#endif
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info ? std::string(info->test_suite_name()) + "." + info->name() : "outside-a-test";
    std::replace(test.begin(), test.end(), '/', '_');
    std::filesystem::path folder = base / test;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

// Writes a packed buffer of 1 to 4 channels as an 8-bit PNG; false when it
// could not be written.
inline bool writePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::int32_t width,
                     std::int32_t height, std::int32_t channels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = channels == 1   ? PNG_FORMAT_GRAY
                   : channels == 2 ? PNG_FORMAT_GA
                   : channels == 3 ? PNG_FORMAT_RGB
                                   : PNG_FORMAT_RGBA;
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, bytes.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

// A PNG read back as packed 8-bit pixels of the given libpng format (empty
// when it could not be read); its size into width and height.
inline std::vector<std::uint8_t> readPng(const std::filesystem::path& path, png_uint_32 format,
                                         std::int32_t* width, std::int32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = format;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = static_cast<std::int32_t>(image.width);
    *height = static_cast<std::int32_t>(image.height);
    return pixels;
}

// The view's pixels packed for a PNG, and the channel count they are written
// with (bytes of pixels of other sizes become grey columns).
inline std::vector<std::uint8_t> packForPng(const GOLDEN_VIEW& view, std::int32_t* channels, std::int32_t* width) {
    const std::int32_t b = view.bytes_per_pixel;
    *channels = b >= 1 && b <= 4 ? b : 1;
    *width = b >= 1 && b <= 4 ? view.width : view.width * b;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(view.width) * view.height * b);
    std::size_t at = 0;
    for (std::int32_t y = 0; y < view.height; ++y) {
        const std::uint8_t* row = view.row(y);
        for (std::int32_t x = 0; x < view.width; ++x) {
            const std::uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * b;
            if (view.alpha_first && (b == 2 || b == 4)) {
                for (std::int32_t c = 1; c < b; ++c) out[at++] = px[c];
                out[at++] = px[0];
            } else {
                for (std::int32_t c = 0; c < b; ++c) out[at++] = px[c];
            }
        }
    }
    return out;
}

inline std::filesystem::path writeView(const std::filesystem::path& path, const GOLDEN_VIEW& view) {
    std::int32_t channels = 1, width = 0;
    const std::vector<std::uint8_t> bytes = packForPng(view, &channels, &width);
    return writePng(path, bytes, width, view.height, channels) ? path : std::filesystem::path();
}

}  // namespace golden

// Passes when both buffers have the same size and pixel size and no channel
// of any pixel differs by more than tolerance. Otherwise writes the three
// files (the difference only when the sizes agree) under name and fails with
// the first differing pixel, how many pixels differ beyond the tolerance, the
// largest difference and the paths.
inline ::testing::AssertionResult imagesMatch(const GOLDEN_VIEW& actual, const GOLDEN_VIEW& expected,
                                              int tolerance = 0, const std::string& name = "image") {
    std::ostringstream why;
    const bool same_size = actual.width == expected.width && actual.height == expected.height &&
                           actual.bytes_per_pixel == expected.bytes_per_pixel;
    std::vector<std::uint8_t> difference;
    if (!same_size) {
        why << "the sizes differ: " << actual.width << "x" << actual.height << "x" << actual.bytes_per_pixel
            << " against the expected " << expected.width << "x" << expected.height << "x"
            << expected.bytes_per_pixel;
    } else {
        const std::int32_t b = actual.bytes_per_pixel;
        std::vector<int> largest(static_cast<std::size_t>(actual.width) * actual.height, 0);
        int worst = 0;
        std::int64_t beyond = 0;
        std::int32_t first_x = -1, first_y = -1;
        for (std::int32_t y = 0; y < actual.height; ++y) {
            for (std::int32_t x = 0; x < actual.width; ++x) {
                const std::uint8_t* a = actual.row(y) + static_cast<std::ptrdiff_t>(x) * b;
                const std::uint8_t* e = expected.row(y) + static_cast<std::ptrdiff_t>(x) * b;
                int d = 0;
                for (std::int32_t c = 0; c < b; ++c) d = std::max(d, std::abs(int{a[c]} - int{e[c]}));
                largest[static_cast<std::size_t>(y) * actual.width + x] = d;
                worst = std::max(worst, d);
                if (d > tolerance) {
                    if (beyond++ == 0) {
                        first_x = x;
                        first_y = y;
                    }
                }
            }
        }
        if (beyond == 0) return ::testing::AssertionSuccess();
        difference.resize(largest.size() * 3, 0);
        for (std::size_t i = 0; i < largest.size(); ++i) {
            const int d = largest[i];
            if (d == 0) continue;
            if (d <= tolerance) {
                difference[3 * i] = difference[3 * i + 1] = difference[3 * i + 2] = 96;
            } else {
                difference[3 * i] = static_cast<std::uint8_t>(128 + 127 * d / worst);
            }
        }
        const std::uint8_t* a = actual.row(first_y) + static_cast<std::ptrdiff_t>(first_x) * b;
        const std::uint8_t* e = expected.row(first_y) + static_cast<std::ptrdiff_t>(first_x) * b;
        why << beyond << " of " << largest.size() << " pixels differ by more than " << tolerance
            << " (largest difference " << worst << "); the first at (" << first_x << ", " << first_y << "): (";
        for (std::int32_t c = 0; c < b; ++c) why << (c ? "," : "") << int{a[c]};
        why << ") against the expected (";
        for (std::int32_t c = 0; c < b; ++c) why << (c ? "," : "") << int{e[c]};
        why << ")";
    }
    const std::filesystem::path folder = golden::outputFolder();
    const std::filesystem::path written[] = {
        golden::writeView(folder / (name + "-actual.png"), actual),
        golden::writeView(folder / (name + "-expected.png"), expected),
        difference.empty() || !golden::writePng(folder / (name + "-difference.png"), difference, actual.width,
                                                actual.height, 3)
            ? std::filesystem::path()
            : folder / (name + "-difference.png"),
    };
    for (const std::filesystem::path& path : written) {
        if (!path.empty()) why << "\n  written: " << path.string();
    }
    return ::testing::AssertionFailure() << why.str();
}
