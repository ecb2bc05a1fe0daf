// Arbitrary bytes given to the decoder of the compressed envelope alone (a
// 4-byte length, the tag "LZ77V100" or "MOSKAVEL", one zlib stream): a
// length it cannot hold, a damaged stream or one that decodes to another
// length must be refused without a large allocation; a file without the tag
// hands nothing out.
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"
#include "fuzz_support.h"

namespace {

void decode(const std::string& file_path) {
    ENGINE_ROUTINE;
    VL_PATH path(file_path.c_str());
    char* image = nullptr;
    std::uint32_t length = 0;
    OS_FILE::UncompressbyLZ77(&path, &image, &length);
    if (image && length > 0) {
        // Every byte handed out was written by the decoder.
        volatile char sum = 0;
        for (std::uint32_t i = 0; i < length; ++i) sum = static_cast<char>(sum ^ image[i]);
    }
    delete[] image;
    if (statusFailed()) clearError();
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    ENGINE_ROUTINE;
    const std::string work = fuzz::environment().path("seed.env");
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 7 + (i / 40));
    struct SEED {
        const char* name;
        std::string content;
    } seeds[] = {{"empty", ""}, {"short_text", "envelope"}, {"repeating_text", text},
                 {"binary", std::string("\0\1\2\3\xff\xfe Q418FILE", 15) + std::string(200, '\0')}};
    for (const SEED& s : seeds) {
        fuzz::writeSeed(fuzz::environment().path(""), "seed.env", s.content);
        VL_PATH path(work.c_str());
        OS_FILE::compressbyLZ77(&path);
        if (statusFailed()) return;
        std::string enveloped = fuzz::readWhole(work);
        fuzz::writeSeed(dir, s.name, enveloped);
        if (s.content.size() > 100) {
            enveloped.replace(4, 8, "MOSKAVEL");
            fuzz::writeSeed(dir, std::string(s.name) + "_old_tag", enveloped);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    decode(fuzz::environment().writeInput(data, size, "input.env"));
    fuzz::ENVIRONMENT::clean();
    return 0;
}
