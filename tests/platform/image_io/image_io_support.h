// What the image layer's tests share: a picture of the outside-truth tools as
// the layer's image, and a file's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/image_io/image_io.h"
#include "support/file_test.h"
#include "support/image_tools.h"

inline image_io::Image toImage(const image_tools::Pixels& p) {
    image_io::Image image;
    image.width = p.width;
    image.height = p.height;
    image.rgba = p.rgba;
    return image;
}

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
    const std::string s = readFileBytes(path);
    return {s.begin(), s.end()};
}
