// Mutated text bodies loaded as text objects: the schema's layout of the
// text class, its version, the element values and the stored body come from
// the input. Loading gives a failure code or a text that ends inside the
// object's storage; the text is laid out in glyphs when it is short.
#include <cstring>
#include <memory>
#include <vector>

#include "engine/geometry/shapes/poly_gc.h"
#include "engine/text/atm_font_mgr.h"
#include "engine/text/vl_text.h"
#include "fuzz_support.h"
#include "support/memory_object_file.h"

namespace {

// The input: 2 bytes registered body size, 1 link count, 1 byte unused, 2
// element size, 1 element count, 1 stored link count (its low bit), 1 byte
// unused, then the stored body.
constexpr std::size_t HEADER = 9;

void loadText(const std::uint8_t* data, std::size_t size) {
    ENGINE_ROUTINE;
    if (size < HEADER) return;
    const std::uint16_t h = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::uint8_t links = data[2];
    const std::int16_t element_size = static_cast<std::int16_t>(data[4] | data[5] << 8);
    const std::int32_t element_count = data[6];
    const std::uint8_t stored_links = data[7] & 1;
    MEMORY_OBJECT_FILE file;
    file.setStoredLayout(VL_TEXT::CLASS_ID, h, links);
    auto& entity = file.entities[1];
    entity.record_id = VL_TEXT::CLASS_ID;
    entity.body.assign(data + HEADER, data + size);
    entity.links.assign(stored_links, 0);
    entity.element_count = element_count;
    entity.element_size = element_size;
    file.next_id = 2;
    PERS_OBJECT* object = nullptr;
    file.viewObject(1, &object);
    if (statusFailed()) return;
    auto* text = dynamic_cast<VL_TEXT*>(object);
    fuzz::require(text != nullptr, "text body", "a text entity loaded as another class");
    const char* string = text->viewString();
    fuzz::require(string != nullptr, "text body", "no text");
    const std::size_t length = std::strlen(string);
    fuzz::require(length < 32768, "text body", "a text longer than any storage");
    char* params_text = nullptr;
    VL_FONT* font = nullptr;
    int angle = 0, alignment = 0, letter = 0, line = 0;
    Boolean vertical = FALSE;
    text->viewParams(&params_text, &font, &angle, &alignment, &letter, &line, &vertical);
    fuzz::require(font && strnlen(font->face_name, VL_FONT::FACE_NAME_SIZE) < VL_FONT::FACE_NAME_SIZE, "text body",
                  "a face name without its end");
    // A short text at a modest size is laid out.
    if (length <= 24 && font->size > 0 && font->size <= 96 && letter > -1000 && letter < 1000 && line > -1000 &&
        line < 1000) {
        ATM_FONT_MGR manager;
        POLY_GC* made = nullptr;
        manager.createTextShape(text, &made, nullptr, nullptr, 60, 0);
        delete made;
    }
}

std::vector<std::uint8_t> seedOf(std::uint16_t h, std::uint8_t minor_major, const char* text, bool marker) {
    std::vector<std::uint8_t> out = {static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(h >> 8), 1, minor_major};
    const std::size_t room = std::strlen(text) + 1;
    out.push_back(static_cast<std::uint8_t>(room));
    out.push_back(0);
    out.push_back(1);
    out.push_back(1);
    out.push_back(0);
    std::vector<std::uint8_t> body(h - 4 - 4, 0);
    putU32(body.data() + 28, 0);        // style
    putU32(body.data() + 32, 24);       // size
    std::memcpy(body.data() + 36 + 71, "DejaVu Sans", 11);
    if (marker) putU16(body.data() + 16, 21);
    putU32(body.data() + 20, 30);
    putU32(body.data() + 24, 40);
    body.insert(body.end(), text, text + room);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        fuzz::writeSeed(dir, name, std::string(bytes.begin(), bytes.end()));
    };
    write("current", seedOf(244, 1, "Text", true));
    write("older_224", seedOf(224, 1, "Older text", true));
    write("no_marker", seedOf(244, 0, "Origin", false));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    loadText(data, size);
    fuzz::ENVIRONMENT::clean();
    return 0;
}
