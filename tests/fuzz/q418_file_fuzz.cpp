// Arbitrary bytes opened as a Q418 container: the header checks, the page
// reads and the application header must refuse damage cleanly.
#include <algorithm>

#include "engine/foundation/page.h"
#include "engine/foundation/q418_file.h"
#include "engine/foundation/vl_path.h"
#include "fuzz_support.h"

namespace {

// Opens the container of the file and reads what a user of it reads.
void openAndRead(const std::string& file_path) {
    ENGINE_ROUTINE;
    VL_PATH path(file_path.c_str());
    Q418_FILE file(&path, 0);
    file.open();
    if (statusFailed()) return;
    const std::int32_t length = std::min(file.viewApplHeaderLength(), 958);
    std::string header(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) file.readApplHeader(0, length, header.data());
    if (!statusFailed()) {
        const std::int32_t pages = std::min(file.viewPageCount(), 16);
        for (std::int32_t n = 0; n < pages && !statusFailed(); ++n) {
            PAGE* page = nullptr;
            file.viewPage(n, &page);
            if (statusFailed() || !page) break;
            file.releasePage(page);
        }
    }
    if (statusFailed()) openLevel();
    file.close();
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    ENGINE_ROUTINE;
    const std::string work = fuzz::environment().path("seed.q418");
    struct SEED {
        const char* name;
        std::int32_t appl_header, page_size, pages;
    } seeds[] = {{"empty", 20, 1024, 0}, {"three_pages", 96, 512, 3}};
    for (const SEED& s : seeds) {
        std::filesystem::remove(work);
        VL_PATH path(work.c_str());
        {
            Q418_FILE file(&path, 0);
            file.create(s.appl_header, s.page_size, 0, 0, nullptr);
            for (std::int32_t n = 0; n < s.pages && !statusFailed(); ++n) {
                PAGE* page = nullptr;
                file.newPage(&page);
                if (statusFailed()) break;
                std::memset(page->viewBuffer(), 'a' + n, static_cast<std::size_t>(s.page_size));
                file.releasePage(page);
            }
            if (!statusFailed()) file.commit();
            if (!statusFailed()) file.close();
        }
        if (statusFailed()) return;
        fuzz::writeSeed(dir, s.name, fuzz::readWhole(work));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    openAndRead(fuzz::environment().writeInput(data, size, "input.q418"));
    fuzz::ENVIRONMENT::clean();
    return 0;
}
