// Reading a module's resource table and its property lists: every length
// is checked against the bytes that are there.
#include <cstring>

#include "engine/effects/plug_ins/plug_in_manager.h"

namespace {

constexpr std::size_t TABLE_HEADER_BYTES = sizeof(PlugInTableHeader);
constexpr std::size_t RESOURCE_HEADER_BYTES = sizeof(PlugInResourceHeader);
// A property list: version (2), list version (4), count (4), properties.
constexpr std::size_t LIST_COUNT_OFFSET = 6;
constexpr std::size_t LIST_HEADER_BYTES = 10;
constexpr std::size_t PROPERTY_HEADER_BYTES = 16;

// Builds the number byte by byte, so p needs no alignment and the host's byte order does not
// matter. The caller must already have checked that four bytes are there.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

bool readPlugInResourceTable(const std::uint8_t* bytes, std::size_t size, PLUG_IN_RESOURCE_TABLE* table) {
    table->abi_version = 0;
    table->resources.clear();
    // The size is checked before the magic is compared, so all header reads below stay inside the
    // bytes. The output was emptied first, so a refusal leaves no resources from an earlier read.
    if (!bytes || size < TABLE_HEADER_BYTES) return false;
    if (std::memcmp(bytes, PLUG_IN_TABLE_MAGIC, 4) != 0 || le32(bytes + 4) != PLUG_IN_TABLE_FORMAT) return false;
    table->abi_version = le32(bytes + 8);
    const std::uint32_t count = le32(bytes + 12);
    std::size_t at = TABLE_HEADER_BYTES;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The offset never passes size, because the step at the loop's end is held to the bytes
        // left; this unsigned subtraction therefore cannot wrap.
        if (size - at < RESOURCE_HEADER_BYTES) break;
        const std::uint8_t* header = bytes + at;
        const std::uint32_t length = le32(header + 12);
        // Compared by subtraction, since adding a huge length to the offset could wrap and pass
        // the check.
        if (size - at - RESOURCE_HEADER_BYTES < length) break;
        PLUG_IN_RESOURCE resource;
        const char* type = reinterpret_cast<const char*>(header);
        // The type field is 8 bytes wide and a full one has no terminating zero, hence the bounded
        // length.
        resource.type.assign(type, strnlen(type, 8));
        resource.number = le32(header + 8);
        resource.data = header + RESOURCE_HEADER_BYTES;
        resource.length = length;
        table->resources.push_back(std::move(resource));
        // The data padded to a multiple of 4 (a last one may end unpadded).
        const std::size_t padded = (static_cast<std::size_t>(length) + 3) & ~static_cast<std::size_t>(3);
        const std::size_t left = size - at - RESOURCE_HEADER_BYTES;
        // A length of 5 pads to 8; with only 6 bytes left the step is 6, which lands exactly on
        // size, and the next round stops.
        at += RESOURCE_HEADER_BYTES + (padded <= left ? padded : left);
    }
    return true;
}

bool findPlugInProperty(const std::uint8_t* list, std::size_t size, std::uint32_t key, const std::uint8_t** data,
                        std::uint32_t* length) {
    if (!list || size < LIST_HEADER_BYTES) return false;
    const std::uint32_t count = le32(list + LIST_COUNT_OFFSET);
    std::size_t at = LIST_HEADER_BYTES;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (size - at < PROPERTY_HEADER_BYTES) return false;
        const std::uint8_t* property = list + at;
        const std::uint32_t property_length = le32(property + 12);
        // Checked before the key is compared, so a matching property that is cut short is refused
        // too.
        if (size - at - PROPERTY_HEADER_BYTES < property_length) return false;
        if (le32(property + 4) == key) {
            *data = property + PROPERTY_HEADER_BYTES;
            *length = property_length;
            return true;
        }
        // Properties follow one another without padding, unlike resources: one of length 5 puts
        // the next 21 bytes further on.
        at += PROPERTY_HEADER_BYTES + property_length;
    }
    return false;
}

bool readPlugInPropertyCode(const std::uint8_t* data, std::uint32_t length, std::uint32_t* code) {
    if (!data || length < 4) return false;
    *code = le32(data);
    return true;
}

bool readPlugInPascalName(const std::uint8_t* data, std::uint32_t length, std::string* name) {
    if (!data || length < 1) return false;
    std::size_t n = data[0];
    // The length byte itself is not counted: a length byte of 200 in 11 bytes of data gives 10
    // characters.
    if (n > length - 1) n = length - 1;
    if (n > PLUG_IN_NAME_MAX) n = PLUG_IN_NAME_MAX;
    name->assign(reinterpret_cast<const char*>(data + 1), n);
    // A name ends at a zero byte inside it, as the menus and the files keep
    // it.
    name->resize(strnlen(name->c_str(), name->size()));
    return !name->empty();
}

bool readPlugInCString(const std::uint8_t* data, std::uint32_t length, std::uint32_t offset, std::size_t limit,
                       std::string* text) {
    // An offset equal to length passes and gives an empty text, because the scan below is then
    // limited to 0 bytes.
    if (!data || offset > length) return false;
    const char* start = reinterpret_cast<const char*>(data + offset);
    std::size_t n = strnlen(start, length - offset);
    if (n > limit) n = limit;
    text->assign(start, n);
    return true;
}
