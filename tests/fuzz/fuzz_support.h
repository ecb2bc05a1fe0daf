// What every fuzz target of the engine shares: one session for the process
// (its message display swallows the texts a damaged file shows), a private
// folder in which each input becomes a disk file, the reset of the status
// stack between inputs, and the writing of seed files.
//
// A target defines LLVMFuzzerTestOneInput and GLIMMORA_FUZZ_SEEDS(dir), which
// writes small valid inputs into dir. With GLIMMORA_FUZZ_WRITE_SEEDS set to a
// folder, the target writes its seeds there and ends at start-up (the fuzz
// script seeds its corpus that way).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/core/status_stack.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/model/session/session.h"

namespace fuzz {

class ENVIRONMENT {
public:
    ENVIRONMENT() {
        std::string pattern = (std::filesystem::temp_directory_path() / "glimmora-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data())) folder_ = pattern + "/";
        session_ = new SESSION();
        session_->setMessageDisplay([](const std::string&) {});
        clean();
    }
    ~ENVIRONMENT() {
        delete session_;
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

    // A path in the private folder.
    std::string path(const char* name) const { return folder_ + name; }

    // The bytes as the whole content of a disk file in the private folder.
    std::string writeInput(const std::uint8_t* data, std::size_t size, const char* name = "input") const {
        const std::string p = path(name);
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return p;
    }

    // After an input: the engine must have balanced its entry and exit steps;
    // a failure left for the caller is taken as the user interface would.
    static void clean() {
        if (statusStack.call_depth != 0 || statusStack.current_level != 0) {
            std::fprintf(stderr, "status stack unbalanced: depth %d level %d\n", statusStack.call_depth,
                         statusStack.current_level);
            std::abort();
        }
        while (takeFailureForDisplay()) {
        }
    }

private:
    std::string folder_;
    SESSION* session_ = nullptr;
};

inline ENVIRONMENT& environment() {
    static ENVIRONMENT env;
    return env;
}

// Ends the run when ok is false, naming the reader and the property it broke
// on standard error (the fuzzer keeps the input that did it).
inline void require(bool ok, const char* reader, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s: %s\n", reader, what);
    std::abort();
}

inline void writeSeed(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Opens the container of the file (file id 0) for reading and reads what a
// user of it reads: the application header and the first pages. Failures are
// left for the caller to take.
inline void readContainer(const std::string& file_path, std::int32_t max_pages) {
    ENGINE_ROUTINE;
    VL_PATH path(file_path.c_str());
    Q418_FILE file(&path, 0);
    file.open();
    if (statusFailed()) return;
    const std::int32_t length = std::min(file.viewApplHeaderLength(), Q418_MAX_APPL_HEADER);
    std::string header(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) file.readApplHeader(0, length, header.data());
    for (std::int32_t n = 0; n < std::min(file.viewPageCount(), max_pages) && !statusFailed(); ++n) {
        PAGE* page = nullptr;
        file.viewPage(n, &page);
        if (statusFailed() || !page) break;
        file.releasePage(page);
    }
    if (statusFailed()) openLevel();
    file.close();
}

inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace fuzz

// Writes the target's seeds into an existing folder.
void GLIMMORA_FUZZ_SEEDS(const std::string& dir);

// Defined once per target (this header is included by its one source file).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::environment();
    if (const char* dir = std::getenv("GLIMMORA_FUZZ_WRITE_SEEDS")) {
        GLIMMORA_FUZZ_SEEDS(dir);
        fuzz::ENVIRONMENT::clean();
        std::exit(0);
    }
    return 0;
}
