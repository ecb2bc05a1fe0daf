// The outside truth about AVI files: FFmpeg's own command-line programs
// (/usr/bin/ffprobe, /usr/bin/ffmpeg) asked about a file and made to decode
// it, and the frames the tests write.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace avi_truth {

// The standard output of a command (its status in *status).
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        if (status) *status = -1;
        return out;
    }
    char buffer[65536];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    const int code = ::pclose(pipe);
    if (status) *status = code;
    return out;
}

inline std::string quoted(const std::string& path) {
    std::string text = "'";
    for (char c : path) {
        if (c == '\'') {
            text += "'\\''";
        } else {
            text += c;
        }
    }
    return text + "'";
}

// What ffprobe says of the first video stream: "width", "height",
// "r_frame_rate" ("25/2"), "nb_read_frames", "codec_tag_string",
// "codec_name"; empty when it cannot read the file.
inline std::map<std::string, std::string> probe(const std::string& path) {
    const std::string text = run("/usr/bin/ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                 "stream=width,height,r_frame_rate,nb_read_frames,codec_tag_string,codec_name "
                                 "-of default=nw=1 " +
                                 quoted(path) + " 2>/dev/null");
    std::map<std::string, std::string> values;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return values;
}

// Every frame decoded to 32-bit BGRA rows, top row first, one after the
// other.
inline std::vector<std::uint8_t> decodeBgra(const std::string& path) {
    const std::string bytes =
        run("/usr/bin/ffmpeg -nostdin -v error -i " + quoted(path) + " -f rawvideo -pix_fmt bgra - 2>/dev/null");
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// A photograph-like frame: smooth colour that moves with the frame number.
inline std::vector<std::uint8_t> smoothFrame(int width, int height, int n, std::size_t row_pixels = 0) {
    if (row_pixels == 0) row_pixels = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> pixels(row_pixels * static_cast<std::size_t>(height) * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < static_cast<int>(row_pixels); ++x) {
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * row_pixels + static_cast<std::size_t>(x)) * 4];
            const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
            p[0] = static_cast<std::uint8_t>(127.5 + 120 * std::sin(6.0 * fx + 0.3 * n));
            p[1] = static_cast<std::uint8_t>(127.5 + 120 * std::cos(5.0 * fy + 0.2 * n));
            p[2] = static_cast<std::uint8_t>(127.5 + 120 * std::sin(4.0 * (fx + fy) - 0.1 * n));
            p[3] = 255;
        }
    }
    return pixels;
}

// The PSNR of the colour channels (alpha left out) of two frame runs of the
// same size; infinity when equal.
inline double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
        ++count;
    }
    if (sum == 0.0) return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(count)));
}

// Whether the colour channels of two frame runs are equal.
inline bool sameColours(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 != 3 && a[i] != b[i]) return false;
    }
    return true;
}

}  // namespace avi_truth
