// Runs a fuzz target once over each file given, or over every file of each
// folder given (a folder that does not exist holds nothing): the kept
// crashers and corpus of a target replayed as a test without libFuzzer. With
// no input at all it fails: a target's kept corpus is never empty.
//
//   replay_<target> --check-corpus DIR  checks that DIR holds every seed the
//     target writes, under its name and of its size (the seeds' bytes may
//     differ in creation times);
//   GLIMMORA_FUZZ_WRITE_SEEDS=DIR replay_<target>  writes the seeds into DIR
//     (how tests/fuzz/corpus/<target>/ is made: cmake --build --preset asan
//     --target fuzz_corpus).
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

void GLIMMORA_FUZZ_SEEDS(const std::string& dir);

// The seeds written afresh into a private folder, each compared with the kept
// one of its name: 0 when every one is kept with its size.
int checkCorpus(const char* kept) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "glimmora-seeds-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return 2;
    GLIMMORA_FUZZ_SEEDS(pattern);
    int missing = 0, seeds = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(pattern, ec)) {
        ++seeds;
        const fs::path in_corpus = fs::path(kept) / entry.path().filename();
        if (!fs::is_regular_file(in_corpus, ec) || fs::file_size(in_corpus, ec) != entry.file_size(ec)) {
            std::printf("seed %s is not kept as it is written (regenerate the corpus)\n",
                        entry.path().filename().c_str());
            ++missing;
        }
    }
    fs::remove_all(pattern, ec);
    std::printf("%d seeds, %d not kept\n", seeds, missing);
    return seeds > 0 && missing == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--check-corpus") {
        LLVMFuzzerInitialize(&argc, &argv);
        return checkCorpus(argv[2]);
    }
    LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        const std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p, ec)) {
            for (const auto& entry : std::filesystem::directory_iterator(p, ec))
                if (entry.is_regular_file(ec) && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
        } else if (std::filesystem::is_regular_file(p, ec)) {
            files.push_back(p);
        }
    }
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::printf("replay %s (%zu bytes)\n", f.c_str(), bytes.size());
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", files.size());
    return files.empty() ? 1 : 0;
}
