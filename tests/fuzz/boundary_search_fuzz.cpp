// The upload's boundary search over arbitrary files: fed in chunks of a
// size the input picks (byte 0) and read from a file in the upload's
// 4192-byte chunks, it must find exactly the candidates that a plain search
// of the whole file finds (a run of at least 27 '-' directly before the
// candidate's 13 characters).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "deliver/upload/movie_uploader.h"
#include "fuzz_support.h"

namespace {

// Checks the incremental boundary search, and the boundary chosen with it, against a simple search
// of the whole input. Byte 0 sets the chunk size and the rest is the file: it goes through
// BoundarySearch in memory, then to disk for ChooseBoundary. plainFind gives the reference answer
// for both, and a difference ends in fuzz::require.
bool plainFind(const std::string& file, const char* candidate) {
    const std::string token(candidate);
    // Goes on one character after each hit, since an occurrence without enough dashes may be
    // followed by a good one.
    for (std::size_t at = file.find(token); at != std::string::npos; at = file.find(token, at + 1)) {
        // The length test must come first; with fewer than 27 characters before the hit, the range
        // would start ahead of the file.
        if (at >= 27 && std::all_of(file.begin() + static_cast<std::ptrdiff_t>(at - 27),
                                    file.begin() + static_cast<std::ptrdiff_t>(at), [](char c) { return c == '-'; }))
            return true;
    }
    return false;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    const std::string run(27, '-');
    fuzz::writeSeed(dir, "first", std::string(1, '\x10') + "abc" + run + "7d12a91ab0bf4xyz");
    fuzz::writeSeed(dir, "all_three", std::string(1, '\x03') + run + "7d12a91ab0bf4" + run + "-7d136d26b0bf4" + run +
                                          "7d110c31b0bf4");
    // Three misses: 26 dashes, a last character cut off, and "7d1" between the dashes and the
    // token.
    fuzz::writeSeed(dir, "near_misses",
                    std::string(1, '\x07') + run.substr(1) + "7d12a91ab0bf4" + run + "7d136d26b0bf" + run + "7d1" +
                        "7d110c31b0bf4");
    // The dashes cover 4180 to 4206, so the upload's first chunk ends after twelve of them.
    fuzz::writeSeed(dir, "border", std::string(1, '\xff') + std::string(4180, 'q') + run + "7d136d26b0bf4");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // Gives 1 to 256, never 0, so the feeding loop always advances.
    const std::size_t chunk = static_cast<std::size_t>(data[0]) + 1;
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    BoundarySearch search;
    for (std::size_t at = 0; at < file.size(); at += chunk)
        search.feed(reinterpret_cast<const std::uint8_t*>(file.data()) + at, std::min(chunk, file.size() - at));
    // Stays -1 when the file contains all candidates; the expected boundary is then empty.
    int first_free = -1;
    for (int k = 0; k < BoundarySearch::CANDIDATES; ++k) {
        const bool plain = plainFind(file, BoundarySearch::kCandidates[k]);
        fuzz::require(search.found(k) == plain, "boundary search", "a candidate found differently");
        if (!plain && first_free < 0) first_free = k;
    }
    const std::string path = fuzz::environment().writeInput(data + 1, size - 1, "movie.asf");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fuzz::require(fd >= 0, "boundary search", "the input cannot be opened");
    const std::string boundary = CMovieUploader::ChooseBoundary(fd);
    // ChooseBoundary reads through the descriptor and must rewind it, so that a later read starts
    // at the first byte.
    fuzz::require(::lseek(fd, 0, SEEK_CUR) == 0, "boundary search", "the file is not at its start again");
    ::close(fd);
    const std::string expected =
        first_free < 0 ? std::string() : std::string(27, '-') + BoundarySearch::kCandidates[first_free];
    fuzz::require(boundary == expected, "boundary search", "the boundary differs from the plain search's");
    fuzz::ENVIRONMENT::clean();
    return 0;
}
