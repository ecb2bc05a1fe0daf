// Media fixtures made by the ffmpeg command into a temporary folder, and
// FFmpeg's own answers about them (ffprobe, ffmpeg's BGR24 decode), for
// the media libraries' tests. A fixture is made once per test program.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace media_fixtures {

// The program's own temporary folder, removed when it ends.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmora-media-XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
    }
};

inline const std::filesystem::path& folder() {
    static const TempFolder dir;
    return dir.path;
}

// Runs a command; its standard output.
inline std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[65536];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
        pclose(pipe);
    }
    return out;
}

inline std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The fixture of a name, made by ffmpeg with the arguments (between the
// program and the output) the first time it is asked for.
inline std::string make(const std::string& name, const std::string& arguments) {
    static std::map<std::string, std::string> made;
    const std::string path = (folder() / name).string();
    if (!made.count(name)) {
        const std::string command = "ffmpeg -nostdin -loglevel error -y " + arguments + " " + quoted(path) + " 2>&1";
        const std::string errors = run(command);
        EXPECT_TRUE(std::filesystem::exists(path)) << command << "\n" << errors;
        made[name] = path;
    }
    return path;
}

inline std::string mjpegAvi() {
    return make("mjpeg.avi",
                "-f lavfi -i testsrc=size=640x480:rate=10:duration=3 -f lavfi -i sine=frequency=440:sample_rate=22050:duration=3 "
                "-c:v mjpeg -q:v 3 -c:a pcm_s16le");
}
inline std::string msmpeg4Asf() {
    return make("msmpeg4.asf", "-f lavfi -i testsrc=size=320x240:rate=15:duration=2 -c:v msmpeg4 -b:v 800k");
}
inline std::string mpeg1() {
    return make("mpeg1.mpg", "-f lavfi -i testsrc=size=352x288:rate=25:duration=2 -c:v mpeg1video -b:v 1500k");
}
inline std::string dvAvi() {
    return make("dv.avi", "-f lavfi -i testsrc=size=720x480:rate=30000/1001:duration=1 -c:v dvvideo -pix_fmt yuv411p");
}
inline std::string quickTimeJpeg() {
    return make("qtjpeg.mov", "-f lavfi -i testsrc=size=320x240:rate=15:duration=2 -c:v mjpeg -q:v 3 -vtag jpeg");
}
inline std::string wav() {
    return make("tone.wav", "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=0.6 -c:a pcm_s16le");
}
inline std::string mp3() { return make("tone.mp3", "-f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame"); }
inline std::string au() { return make("tone.au", "-f lavfi -i sine=frequency=440:duration=1 -c:a pcm_s16be"); }
inline std::string still(const std::string& extension) {
    return make("still." + extension, "-f lavfi -i testsrc=size=200x150:rate=1 -frames:v 1");
}
inline std::string animatedGif() {
    return make("animated.gif", "-f lavfi -i testsrc=size=160x120:rate=10:duration=2");
}
// Two frames: FFmpeg states no rate for it.
inline std::string twoFrameGif() {
    return make("two.gif", "-f lavfi -i testsrc=size=160x120:rate=10:duration=0.2");
}
// A short MJPEG movie of the size.
inline std::string sized(int width, int height) {
    return make("sized" + std::to_string(width) + "x" + std::to_string(height) + ".avi",
                "-f lavfi -i testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                    ":rate=5:duration=1 -c:v mjpeg -q:v 2");
}

// ffprobe's value of one entry of the first video stream ("width",
// "avg_frame_rate"...); format entries as "format=duration".
inline std::string probe(const std::string& path, const std::string& entry) {
    const bool format = entry.rfind("format=", 0) == 0;
    const std::string what = format ? entry : "stream=" + entry;
    std::string out = run("ffprobe -v error " + std::string(format ? "" : "-select_streams v:0 ") + "-show_entries " +
                          what + " -of default=nw=1:nk=1 " + quoted(path));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
inline double probeNumber(const std::string& path, const std::string& entry) {
    const std::string text = probe(path, entry);
    const auto slash = text.find('/');
    if (slash != std::string::npos) {
        const double den = std::atof(text.c_str() + slash + 1);
        return den == 0 ? 0.0 : std::atof(text.c_str()) / den;
    }
    return text == "N/A" ? 0.0 : std::atof(text.c_str());
}
// The presentation times of the first video stream's frames, from the
// stream's start.
inline std::vector<double> frameTimes(const std::string& path) {
    const double start = probeNumber(path, "start_time");
    std::istringstream lines(run("ffprobe -v error -select_streams v:0 -show_entries frame=best_effort_timestamp_time "
                                 "-of csv=p=0 " + quoted(path)));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::atof(line.c_str()) - start);
    return times;
}
// ffmpeg's BGR24 decode (top-down rows, not padded), optionally scaled.
inline std::string decodeBgr(const std::string& path, int width = 0, int height = 0, int frames = 0) {
    std::string args = "ffmpeg -nostdin -loglevel error -i " + quoted(path);
    if (width > 0) args += " -vf scale=" + std::to_string(width) + ":" + std::to_string(height) + ":flags=bicubic";
    if (frames > 0) args += " -frames:v " + std::to_string(frames);
    return run(args + " -f rawvideo -pix_fmt bgr24 -");
}

// Bottom-up rows padded to 4 as top-down unpadded rows.
inline std::string topDown(const std::uint8_t* rows, int width, int height) {
    const int stride = (width * 3 + 3) & ~3;
    std::string out;
    out.reserve(static_cast<std::size_t>(width) * 3 * height);
    for (int y = height - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(rows) + static_cast<std::ptrdiff_t>(y) * stride,
                   static_cast<std::size_t>(width) * 3);
    return out;
}

inline double psnr(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 0.0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = static_cast<unsigned char>(a[i]) - static_cast<double>(static_cast<unsigned char>(b[i]));
        sum += d * d;
    }
    if (sum == 0) return 99.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

}  // namespace media_fixtures
