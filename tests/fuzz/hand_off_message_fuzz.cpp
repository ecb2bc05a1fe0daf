// Arbitrary bytes as what a peer sends the running program's socket, read
// message after message as the program reads them. A complete message must
// use no more bytes than there are, at least its header, and give paths
// that are absolute and free of zero bytes; a refused or unfinished one
// gives nothing. The paths of every complete message, sent again, read back
// the same (normalised; those that read as switches are not sent).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/single_instance.h"

namespace {

void messageCheck(bool ok, const char* what) { fuzz::require(ok, "hand-off message reader", what); }

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "two_paths", platform::handOffMessages({"a b.png", "/abs/c.jpg"}, "/home/u")[0]);
    fuzz::writeSeed(dir, "switches_only", platform::handOffMessages({"-nologo"}, "/home/u")[0]);
    fuzz::writeSeed(dir, "two_messages", platform::handOffMessages({"x.tif"}, "/w")[0] +
                                             platform::handOffMessages({"two\nlines.png"}, "/w")[0]);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    std::size_t at = 0;
    while (at < size) {
        std::vector<std::string> paths;
        std::size_t used = 0;
        const auto state = platform::parseHandOffMessage(bytes + at, size - at, &paths, &used);
        if (state != platform::HandOffMessageState::Complete) {
            messageCheck(paths.empty() && used == 0, "an unfinished or refused message gave something");
            break;
        }
        messageCheck(used >= platform::HAND_OFF_MESSAGE_HEADER_BYTES && used <= size - at, "a wrong length");
        for (const std::string& path : paths) {
            messageCheck(!path.empty() && path[0] == '/', "a path that is not absolute");
            messageCheck(path.find('\0') == std::string::npos, "a zero byte in a path");
        }
        std::string again;
        for (const std::string& message : platform::handOffMessages(paths, "/")) again += message;
        std::vector<std::string> back;
        std::size_t at_again = 0;
        while (at_again < again.size()) {
            std::size_t used_again = 0;
            messageCheck(platform::parseHandOffMessage(again.data() + at_again, again.size() - at_again, &back,
                                                       &used_again) == platform::HandOffMessageState::Complete,
                         "a message made of its paths is refused");
            at_again += used_again;
        }
        std::vector<std::string> normal;
        // A path that reads as a switch ("/p", "/Embedding") is not sent.
        for (const std::string& path : paths)
            if (!platform::isCommandSwitch(path)) normal.push_back(std::filesystem::path(path).lexically_normal().string());
        messageCheck(back == normal, "the paths sent again read back otherwise");
        at += used;
    }
    return 0;
}
