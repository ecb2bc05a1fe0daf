// Arbitrary bytes as an operation-list file applied to a picture, or as the
// raw text and source record areas an automation caller hands an import.
// Byte 0 chooses: even, the rest is the file (opened with compression mode
// 2, so that enveloped files are unpacked too) imported into a small picture
// kept in memory; odd, bytes 1-4 the text record count, 5-8 the source
// record count, 9-12 the length of the text area, then the text area and the
// source area, checked and every accepted record read. Damage must be
// refused with a code, never crash. The seeds: a file of lenses and a group
// (an enveloped one compresses to a length that varies with the file's
// stamps, so it is not kept), and a packed area of two text records.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/core/os_file.h"
#include "engine/foundation/core/vl_path.h"
#include "engine/geometry/shapes/rectangle.h"
#include "engine/geometry/shapes/region.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/picture/op_list_file.h"
#include "engine/model/picture/op_list_records.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/source_info_list.h"
#include "fuzz_support.h"

namespace {

constexpr std::int32_t SIZE = 32;

// An exported file of three lenses, two of them in a group.
std::string lensFile(std::int32_t mode) {
    ENGINE_ROUTINE;
    const std::string work = fuzz::environment().path("seed.opl");
    std::filesystem::remove(work);
    {
        PICTURE picture(SIZE, SIZE);
        GROUP* group = GROUP::create();
        if (group) picture.appendGroup(group);
        for (std::int32_t i = 0; i < 3 && !statusFailed(); ++i) {
            LENS* lens = nullptr;
            picture.addLens(REGION::create(RECTANGLE::create(LONG_POINT(i, 2 * i), LONG_POINT(10 + 3 * i, 20)), "seed"),
                            &lens);
            if (lens && group && i > 0) group->addMember(lens);
        }
        VL_PATH path(work.c_str());
        path.setCompressionMode(mode);
        if (!statusFailed()) picture.exportOpListFile(&path);
    }
    if (statusFailed()) return std::string();
    return fuzz::readWhole(work);
}

std::string textArea() {
    std::string out;
    out.push_back('\1');
    auto put32 = [&out](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    std::vector<std::uint8_t> area;
    for (const char* text : {"first", "second text"}) {
        TEXT_RECORD record;
        record.face_name = "Sans";
        record.text = text;
        record.replace = 1;
        const std::vector<std::uint8_t> packed = record.packed();
        area.insert(area.end(), packed.begin(), packed.end());
    }
    put32(2);
    put32(1);
    put32(static_cast<std::uint32_t>(area.size()));
    out.append(area.begin(), area.end());
    out.append(SOURCE_INFO_LIST::RECORD_SIZE, '\0');
    return out;
}

void readRecords(const std::uint8_t* data, std::size_t size) {
    ENGINE_ROUTINE;
    if (size < 13) return;
    const std::uint32_t text_count = getU32(data + 1);
    const std::uint32_t source_count = getU32(data + 5);
    const std::size_t text_length = std::min<std::size_t>(getU32(data + 9), size - 13);
    std::vector<std::uint8_t> text(data + 13, data + 13 + text_length);
    std::vector<std::uint8_t> sources(data + 13 + text_length, data + size);
    TEXT_RECORD_LIST texts;
    viewPackedTextRecords(text.data(), text.size(), text_count, &texts, "fuzz");
    if (statusFailed()) return;
    for (std::size_t i = 0; i < texts.viewCount(); ++i) (void)TEXT_RECORD::read(texts.viewAt(i));
    SOURCE_INFO_LIST list;
    viewPackedSourceRecords(sources.data(), sources.size(), source_count, &list, "fuzz");
    if (statusFailed()) return;
    list.setPlacementOfAll(1.0f, 1.0f, 0.0f, 0.0f);
    list.removeAll();
}

void importFile(const std::string& path) {
    ENGINE_ROUTINE;
    PICTURE picture(SIZE, SIZE);
    if (statusFailed()) return;
    VL_PATH file(path.c_str());
    file.setCompressionMode(2);
    OP_LIST_PLACEMENT placement;
    TEXT_RECORD_LIST texts;
    TEXT_RECORD record;
    record.text = "replaced";
    record.replace = 1;
    texts.addAtEnd(record);
    picture.importOpListFile(&file, &placement, &texts, nullptr);
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "lenses_plain", std::string(1, '\0') + lensFile(1));
    fuzz::writeSeed(dir, "text_records", textArea());
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::environment();
    if (data[0] & 1) {
        readRecords(data, size);
    } else {
        const std::string path = fuzz::environment().writeInput(data + 1, size - 1, "input.opl");
        importFile(path);
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
