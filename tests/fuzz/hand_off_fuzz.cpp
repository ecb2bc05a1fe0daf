// Arbitrary bytes as the hand-off file a later start leaves for the running
// program: read through the file (which must be gone afterwards) and as
// text. The words must agree, be at most as many as the count asks, each
// non-empty and free of white space, and together no longer than the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/single_instance.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void check(bool ok, const char* what) { fuzz::require(ok, "hand-off reader", what); }

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "picture_and_activation", platform::handOffText({"ActivateFromPowerPoint", "/tmp/a b.png"}));
    fuzz::writeSeed(dir, "switches_only", platform::handOffText({"-x", "/Automation"}));
    fuzz::writeSeed(dir, "count_beyond_words", "9 one.png\ttwo.jpg\n");
    fuzz::writeSeed(dir, "long_word", "1 " + std::string(200, 'q') + ".tif");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    const char* text = reinterpret_cast<const char*>(data);
    const std::vector<std::string> words = platform::parseHandOffText(text, size);
    std::size_t total = 0;
    for (const std::string& word : words) {
        check(!word.empty(), "an empty word");
        for (char c : word) check(!isSpace(c), "white space in a word");
        total += word.size();
    }
    check(total <= size, "more text than the input");
    if (!words.empty()) {
        const std::string terminated(text, size);
        const long count = std::strtol(terminated.c_str(), nullptr, 10);
        check(count > 0 && static_cast<std::size_t>(count) >= words.size(), "more words than the count");
    }
    const std::string path = fuzz::environment().writeInput(data, size, "Tem.txt");
    std::vector<std::string> read;
    check(platform::takeHandOffFile(path, &read), "the file was not read");
    check(read == words, "the file and the text disagree");
    std::FILE* left = std::fopen(path.c_str(), "rb");
    check(left == nullptr, "the file was left");
    fuzz::ENVIRONMENT::clean();
    return 0;
}
