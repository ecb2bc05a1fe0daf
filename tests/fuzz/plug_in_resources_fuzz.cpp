// Arbitrary bytes as a plug-in module's resource table or a property list.
// Byte 0 even: the rest is the table (the bytes a module's resource section
// holds), read as the scan reads it for the filter kind (byte 0 a multiple
// of 4) or the export kind, every record's entry point looked up as running
// it would: each record has a name of at most 255 characters, an index
// from 1 in steps of 1 within the module, the manager's kind; a lookup
// answers a name or one of its two codes. Odd: the rest is one property
// list, its 'kind', 'name' and 'wx86' read as the scan reads them.
#include <cstdint>
#include <string>

#include "engine/effects/plug_ins/fixtures/resource_table.h"
#include "engine/effects/plug_ins/plug_in_manager.h"
#include "fuzz_support.h"

namespace {

std::string tableBytes(const fixture::Table& table) {
    return std::string(reinterpret_cast<const char*>(table.bytes.data()), table.size);
}

constexpr fixture::Table twoFilters() {
    fixture::Table t(PLUG_IN_ABI_VERSION);
    t.pipl(7, {fixture::kind(PLUG_IN_KIND_FILTER), fixture::name("Wash"), fixture::entry("FirstMain")});
    t.pipl(3, {fixture::kind(PLUG_IN_KIND_EXPORT), fixture::name("Save For Web")});
    t.pipl(4, {fixture::kind(PLUG_IN_KIND_FILTER), fixture::entry("NoName")});
    return t;
}

constexpr fixture::Table olderFilters() {
    fixture::Table t(PLUG_IN_ABI_VERSION);
    t.filter(1, "Old Blur");
    t.filter(5, "Old Emboss");
    return t;
}

}  // namespace

void GLIMMORA_FUZZ_SEEDS(const std::string& dir) {
    fuzz::writeSeed(dir, "filters", std::string(1, '\0') + tableBytes(twoFilters()));
    fuzz::writeSeed(dir, "exports", std::string(1, '\2') + tableBytes(twoFilters()));
    fuzz::writeSeed(dir, "older", std::string(1, '\0') + tableBytes(olderFilters()));
    // The first property list of the first table alone.
    const fixture::Table t = twoFilters();
    const std::string bytes = tableBytes(t);
    const std::uint32_t length = static_cast<std::uint8_t>(bytes[28]) | static_cast<std::uint8_t>(bytes[29]) << 8;
    fuzz::writeSeed(dir, "property_list", std::string(1, '\1') + bytes.substr(32, length));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::environment();
    if (size < 1) return 0;
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;
    if (data[0] % 2 == 0) {
        PLUG_IN_RESOURCE_TABLE table;
        if (!readPlugInResourceTable(bytes, length, &table)) return 0;
        PLUG_IN_MANAGER manager;
        manager.setKind(data[0] % 4 == 0 ? PLUG_IN_KIND_FILTER : PLUG_IN_KIND_EXPORT);
        PLUG_IN_INFO_LIST list;
        fuzz::require(manager.appendRecordsOf(&list, "/plug-ins/", "module.so", table), "plug-in table",
                      "records made");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const PLUG_IN_INFO* info = list.at(i);
            fuzz::require(info->plug_in_name.size() <= PLUG_IN_NAME_MAX, "plug-in table", "name of 255 at most");
            fuzz::require(info->index == static_cast<std::int16_t>(i + 1), "plug-in table", "indexes from 1");
            fuzz::require(info->kind == manager.viewKind(), "plug-in table", "the manager's kind");
            std::string entry;
            const Status_Code code = PLUG_IN_MANAGER::entryPointOf(table, info->index, &entry);
            fuzz::require(code == 0 ? !entry.empty() && entry.size() <= PLUG_IN_NAME_MAX
                                    : code == PLUG_IN_NO_ENTRY_POINT || code == PLUG_IN_FILE_ERROR,
                          "plug-in table", "an entry point or a code");
        }
    } else {
        const std::uint8_t* property = nullptr;
        std::uint32_t property_length = 0;
        std::uint32_t kind = 0;
        if (findPlugInProperty(bytes, length, PLUG_IN_KEY_KIND, &property, &property_length)) {
            fuzz::require(property >= bytes && property + property_length <= bytes + length, "property list",
                          "kind inside the list");
            (void)readPlugInPropertyCode(property, property_length, &kind);
        }
        std::string text;
        if (findPlugInProperty(bytes, length, PLUG_IN_KEY_NAME, &property, &property_length) &&
            readPlugInPascalName(property, property_length, &text))
            fuzz::require(text.size() <= PLUG_IN_NAME_MAX && text.size() < property_length, "property list",
                          "name inside its property");
        if (findPlugInProperty(bytes, length, PLUG_IN_KEY_ENTRY, &property, &property_length) &&
            readPlugInCString(property, property_length, 0, PLUG_IN_NAME_MAX, &text))
            fuzz::require(text.size() <= property_length, "property list", "entry inside its property");
    }
    fuzz::ENVIRONMENT::clean();
    return 0;
}
