// The delivery's transfers beside the curl tool, on loopback servers of
// the bench (127.0.0.1, bodies discarded): a 100 MB movie posted as the
// upload's multipart body, the boundary search over that file in the page
// cache beside reading it once (the floor), a 20 MB attachment sent over
// SMTP. Both sides send the same bytes with the same headers; outputs are
// compared first (the bytes the server counted).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "deliver/mailtools/smtp_mail.h"
#include "deliver/upload/movie_uploader.h"
#include "support/loopback_server.h"

namespace {

namespace fs = std::filesystem;

// Writes one set of payload files to a temporary folder and times sending or scanning them. The
// files are made at the first call of files(), shared by the benchmarks through that one object,
// and removed when the process ends. The uploader and the curl tool post to a loopback HTTP server
// whose byte count is checked against the prepared body once the timed loop is over. The mail pair
// hands the same prepared message to a loopback SMTP server, and the two file benchmarks read the
// movie with no server at all.
struct Files {
    // The process id keeps two runs at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("deliver_bench_" + std::to_string(::getpid()));
    std::string movie;      // 100 MB: random bytes with hyphen runs (as an ASF's padding can hold)
    std::string body;       // the multipart body for the curl tool
    std::string small;      // 20 MB for the mail
    std::string message;    // the mail's message for the curl tool
    std::size_t body_size = 0;
    Files() {
        fs::create_directories(folder);
        movie = (folder / "ZP_movie.asf").string();
        // A fixed seed, so each run searches and sends the same bytes.
        std::mt19937 generator(5);
        std::string bytes(100u << 20, '\0');
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const std::uint32_t v = generator();
            std::memcpy(&bytes[i], &v, 4);
        }
        // Runs of 40 hyphens at 4096 and then every 1 MiB, 100 in all. The boundary built below
        // starts with 27 hyphens, so each run matches that start at 14 offsets and a search has to
        // look further to rule it out. Replacing 40 bytes by 40 keeps the size.
        for (std::size_t at = 4096; at + 64 < bytes.size(); at += 1 << 20) bytes.replace(at, 40, 40, '-');
        std::ofstream(movie, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        CMovieUploader parts;
        parts.m_MoviePath = movie;
        parts.m_Recipients = "a@x";
        parts.m_Sender = "me@here";
        parts.m_Subject = "My movie";
        parts.m_Message = "My message here.";
        // Must stay equal to the boundary written out in BM_UploadCurlTool's Content-Type header,
        // or the posted body would not fit its header.
        const std::string b = std::string(27, '-') + "7d12a91ab0bf4";
        body = (folder / "body").string();
        std::ofstream out(body, std::ios::binary);
        // The movie's bytes go between part 1 and parts 2 to 6. The fields set above must match
        // those in BM_UploadOurs: one more character in a subject there and its byte count no
        // longer equals body_size.
        out << parts.part(1, b) << bytes << parts.part(2, b) << parts.part(3, b) << parts.part(4, b)
            << parts.part(5, b) << parts.part(6, b);
        // Closed before the size is taken, since bytes still in the stream's buffer would be left
        // out of it.
        out.close();
        body_size = fs::file_size(body);
        small = (folder / "ZP_small.asf").string();
        std::ofstream(small, std::ios::binary).write(bytes.data(), 20 << 20);
        std::string text;
        // Date, message id and boundary are fixed, so that building again in BM_MailOurs gives the
        // very same bytes. The attachment is passed by its path and so has to be written first.
        BuildMailMessage("me@here", {"a@x"}, "s", "t", small, {"Sun, 20 Dec 2026 01:00:00 +0000", "<m@h>", "=_B"},
                         &text);
        message = (folder / "message").string();
        std::ofstream(message, std::ios::binary) << text;
    }
    ~Files() { fs::remove_all(folder); }
};

Files& files() {
    static Files f;
    return f;
}

void BM_UploadOurs(benchmark::State& state) {
    files();  // made outside the timed loop
    loopback::keepToLoopback();
    loopback::HttpServer server("200 OK", 0, true);
    for (auto _ : state) {
        CMovieUploader uploader;
        uploader.m_HostName = "127.0.0.1";
        uploader.m_Port = static_cast<std::uint16_t>(server.port());
        uploader.m_PageURI = "up";
        uploader.m_MoviePath = files().movie;
        uploader.m_Recipients = "a@x";
        uploader.m_Sender = "me@here";
        uploader.m_Subject = "My movie";
        uploader.m_Message = "My message here.";
        std::size_t messages = 0;
        uploader.setNotify([&](std::uint32_t, std::intptr_t, std::intptr_t) { ++messages; }, 201, 202);
        if (!uploader.Upload().ok) state.SkipWithError("upload failed");
        benchmark::DoNotOptimize(messages);
    }
    // The server runs beside the client, so its count is read only after one request per iteration
    // has been waited for.
    server.waitRequests(static_cast<std::size_t>(state.iterations()));
    // The server's count is a running total: after three iterations it has to be three times
    // body_size.
    if (server.bodyBytes() != files().body_size * static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("the server counted other bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(files().body_size) * state.iterations());
}

void BM_UploadCurlTool(benchmark::State& state) {
    loopback::keepToLoopback();
    loopback::HttpServer server("200 OK", 0, true);
    // --data-binary posts the file unchanged, where plain --data would strip line breaks. The
    // empty Accept and Expect take out headers curl may add by itself; with Expect it could also
    // pause for a 100 Continue before a large body.
    const std::string command =
        "curl -s -o /dev/null --data-binary @" + files().body +
        " -H 'Content-Type: multipart/form-data; boundary=---------------------------7d12a91ab0bf4' -H "
        "'Connection: Keep-Alive' -A Zephyra -H 'Accept:' -H 'Expect:' http://127.0.0.1:" +
        std::to_string(server.port()) + "/up";
    // Each round starts a shell and a curl process, and that start is part of the time.
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    server.waitRequests(static_cast<std::size_t>(state.iterations()));
    if (server.bodyBytes() != files().body_size * static_cast<std::uint64_t>(state.iterations()))
        state.SkipWithError("the server counted other bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(files().body_size) * state.iterations());
}

void BM_BoundarySearch(benchmark::State& state) {
    const int fd = ::open(files().movie.c_str(), O_RDONLY);
    for (auto _ : state) benchmark::DoNotOptimize(CMovieUploader::ChooseBoundary(fd));
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(100u << 20) * state.iterations());
}

void BM_ReadOnceFloor(benchmark::State& state) {
    const int fd = ::open(files().movie.c_str(), O_RDONLY);
    std::vector<char> buffer(UPLOAD_CHUNK);
    for (auto _ : state) {
        std::uint64_t sum = 0;
        ::lseek(fd, 0, SEEK_SET);
        // Adds just the first byte of each block, so the floor is the cost of the reads and not of
        // a pass over the data. The loop ends at 0, the end of the file.
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) sum += static_cast<std::uint8_t>(buffer[0]);
        benchmark::DoNotOptimize(sum);
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(100u << 20) * state.iterations());
}

void BM_MailOurs(benchmark::State& state) {
    loopback::keepToLoopback();
    loopback::SmtpServer server;
    MailSettings settings;
    settings.server = "127.0.0.1";
    settings.port = server.port();
    settings.security = 0;
    settings.sender = "me@here";
    std::ifstream in(files().message, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function.
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool build = state.range(0) != 0;
    for (auto _ : state) {
        // With 1 the message is built per send, as MAPIToolsSendMail does;
        // with 0 it is sent as built, like the curl tool's file.
        std::string built;
        if (build)
            BuildMailMessage("me@here", {"a@x"}, "s", "t", files().small,
                             {"Sun, 20 Dec 2026 01:00:00 +0000", "<m@h>", "=_B"}, &built);
        // Both choices are named strings, so the conditional refers to one of them and doesn't
        // copy the message.
        if (!SendMailMessage(settings, {"a@x"}, build ? built : message, "", nullptr).ok)
            state.SkipWithError("send failed");
    }
    // Compares the content itself, not a count. It holds for both arguments because the build
    // above uses the same inputs as Files.
    if (server.data() != message) state.SkipWithError("the server received other bytes");
    state.SetBytesProcessed(static_cast<std::int64_t>(message.size()) * state.iterations());
}

void BM_MailCurlTool(benchmark::State& state) {
    loopback::keepToLoopback();
    loopback::SmtpServer server;
    // The options give only the envelope's addresses; the mail's own headers are already in the
    // file.
    const std::string command = "curl -s --mail-from '<me@here>' --mail-rcpt '<a@x>' --upload-file " +
                                files().message + " smtp://127.0.0.1:" + std::to_string(server.port());
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    state.SetBytesProcessed(static_cast<std::int64_t>(fs::file_size(files().message)) * state.iterations());
}

// Wall time for the transfers, because much of their work happens outside the measuring thread, in
// the server or the curl process. The search and its floor below work in the calling thread and
// keep the default CPU time.
BENCHMARK(BM_UploadOurs)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_UploadCurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_BoundarySearch)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_ReadOnceFloor)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(BM_MailOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_MailCurlTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

}  // namespace
