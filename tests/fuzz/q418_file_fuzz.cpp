// Arbitrary bytes opened as a Q418 container: the header checks, the page
// reads and the application header must refuse damage cleanly. The page size
// of the first header is kept at most 64 KiB (a larger one becomes its low 16
// bits plus one), so that the pages read stay far below the fuzz memory limit
// while every other field is the fuzzer's.
#include <algorithm>
#include <string>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/storage/page.h"
#include "engine/foundation/storage/q418_file.h"
#include "engine/foundation/core/vl_path.h"
#include "fuzz_support.h"

namespace {
constexpr std::int32_t MAX_FUZZ_PAGE_SIZE = 65536;
}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    ENGINE_ROUTINE;
    const std::string work = fuzz::environment().path("seed.q418");
    struct SEED {
        const char* name;
        std::int32_t appl_header, page_size, pages;
    } seeds[] = {{"empty", 20, 1024, 0}, {"three_pages", 96, 512, 3}, {"longest_header", 958, 16, 5},
                 {"one_page", 0, 4096, 1}};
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
    // Two containers in one disk file, the second found by its file id along
    // the chain (the target opens file id 0, the first).
    std::filesystem::remove(work);
    VL_PATH path(work.c_str());
    {
        Q418_FILE first(&path, 0);
        first.setFixed(TRUE);
        first.create(8, 64, 2, 0, nullptr);
        Q418_FILE second(&first, 1);
        second.setBaseOffset(1024 + 2 * 64);
        second.create(8, 32, 3, 0, nullptr);
        if (!statusFailed()) second.close();
        if (!statusFailed()) first.close();
    }
    if (statusFailed()) return;
    fuzz::writeSeed(dir, "two_containers", fuzz::readWhole(work));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.size() >= 24) {
        auto* field = reinterpret_cast<std::uint8_t*>(bytes.data()) + 20;
        const std::int32_t page_size = getI32(field);
        if (page_size > MAX_FUZZ_PAGE_SIZE || page_size < 0) putU32(field, 1 + (page_size & 0xFFFF));
    }
    fuzz::readContainer(fuzz::environment().writeInput(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                       bytes.size(), "input.q418"),
                        16);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
