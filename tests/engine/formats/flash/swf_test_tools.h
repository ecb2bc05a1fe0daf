// Helpers of the Flash tests: bytes as hex text, a file's tags split by their
// record headers, and the outside reader (yaswfp under Debian's python3).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/formats/flash/swf_buffer.h"

// "0A FF 10": the bytes in upper-case hex, one space between.
inline std::string hexOf(const std::vector<std::uint8_t>& bytes, std::size_t from = 0,
                         std::size_t to = std::string::npos) {
    std::string out;
    char cell[4];
    for (std::size_t i = from; i < bytes.size() && i < to; ++i) {
        std::snprintf(cell, sizeof cell, "%02X", bytes[i]);
        if (!out.empty()) out += ' ';
        out += cell;
    }
    return out;
}

inline std::string hexOf(const SWF_BUFFER& buffer) { return hexOf(buffer.viewOutput()); }

inline std::vector<std::uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SWF_TAG_BYTES {
    std::uint32_t code;
    std::vector<std::uint8_t> body;
};

// The tags after a header of header_size bytes, End included; empty when
// a record runs past the end.
inline std::vector<SWF_TAG_BYTES> tagsOf(const std::vector<std::uint8_t>& file, std::size_t header_size = 21) {
    std::vector<SWF_TAG_BYTES> tags;
    std::size_t at = header_size;
    while (at + 2 <= file.size()) {
        const std::uint32_t word = file[at] | (file[at + 1] << 8);
        at += 2;
        std::size_t length = word & 0x3F;
        if (length == 0x3F) {
            if (at + 4 > file.size()) return {};
            length = file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (std::size_t(file[at + 3]) << 24);
            at += 4;
        }
        if (at + length > file.size()) return {};
        tags.push_back({word >> 6, std::vector<std::uint8_t>(file.begin() + std::ptrdiff_t(at),
                                                               file.begin() + std::ptrdiff_t(at + length))});
        at += length;
    }
    return tags;
}

inline std::vector<std::uint32_t> codesOf(const std::vector<SWF_TAG_BYTES>& tags) {
    std::vector<std::uint32_t> codes;
    for (const SWF_TAG_BYTES& tag : tags) codes.push_back(tag.code);
    return codes;
}

// The lines of a command's standard output (and its exit status).
inline std::vector<std::string> commandLines(const std::string& command, int* status = nullptr) {
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        lines.push_back(text);
    }
    const int code = ::pclose(pipe);
    if (status) *status = code;
    return lines;
}

// yaswfp's reading of the file (data/swf_summary.py); the JPEG blocks
// written into folder when one is given.
inline std::vector<std::string> yaswfpSummary(const std::string& path, const std::string& folder = "") {
    std::string command = "/usr/bin/python3 " GLIMMORA_TEST_DATA "/swf_summary.py '" + path + "'";
    if (!folder.empty()) command += " '" + folder + "'";
    return commandLines(command + " 2>&1");
}
