// Entities made and written in rows against the same entities written one
// call at a time: the files must be the same byte for byte, over stores with
// few and many entities, small and chained bodies, runs of pages, ids and
// blocks reused from the free lists (stale bytes left where no link is
// written) and checkpoints, also while an older checkpoint is viewed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/storage/sm_file.h"
#include "support/engine_test.h"
#include "support/file_test.h"
#include "support/test_host.h"

namespace {

struct ENTITY_ROWS_CASE {
    const char* name;
    std::int32_t count;     // entities of each round of making
    std::int32_t body;      // body bytes
    std::int32_t links;     // links of each entity
    bool run;               // areas that are runs of pages (elements past the body)
    bool reuse;             // a third deleted, then as many made again
    bool checkpoint;        // a checkpoint, then changes and new entities
    bool older;             // writes and new entities while the checkpoint is viewed
    std::uint64_t golden;   // FNV-1a of the file made one call at a time
};

// The file's bytes as written by the store before rows of writes existed,
// hashed with the creation time (bytes 12 to 15) taken out.
const ENTITY_ROWS_CASE ENTITY_ROWS_CASES[] = {
    {"few", 5, 40, 3, false, false, false, false, 0x171999f8ae5027e4ull},
    {"many", 3000, 24, 2, false, false, false, false, 0x218a95f105b80540ull},
    {"chained", 6, 40000, 4, false, false, false, false, 0x91dff22b17674fb8ull},
    {"runs", 4, 16, 2, true, false, false, false, 0x57efaa95582d8cebull},
    {"reused", 600, 60, 3, false, true, false, false, 0x4e68b1951ab61960ull},
    {"checkpoint", 500, 36, 2, false, true, true, false, 0x4b92049db48e3f6bull},
    {"older", 300, 52, 3, false, true, true, true, 0x12306d1023048061ull},
};

std::string entityRowsBody(std::int32_t n, std::int32_t seed) {
    std::string s(static_cast<std::size_t>(n), '\0');
    for (std::int32_t i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((i * 5 + seed * 11) % 253 + 1);
    return s;
}

// The file's bytes with the container's creation time (bytes 12 to 15) taken out.
std::string entityRowsTimeless(std::string bytes) {
    if (bytes.size() >= 16) std::memset(bytes.data() + 12, 0, 4);
    return bytes;
}

std::uint64_t entityRowsHash(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : entityRowsTimeless(bytes)) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    return h;
}

// Writes of one entity: the links given (0 skipped on the odd entities, so
// that stale bytes of a reused block stay where no link is written), then
// the body; in a row or one call at a time.
void entityRowsWrite(SM_FILE& store, bool in_rows, std::int32_t id, const std::vector<std::int32_t>& links,
                     const std::string& body) {
    SM_FILE::ENTITY_WRITE write;
    write.id = id;
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (links[i] == 0 && id % 2 == 1) continue;
        const auto slot = static_cast<std::int32_t>(i + 1);
        if (in_rows) store.writeEntityLink(write, slot, links[i]);
        else store.setLink(id, slot, links[i]);
    }
    if (in_rows) store.writeEntityStamp(write, body.data());
    else store.setStamp(id, body.data());
}

// Makes round entities after the ones in ids, linking each to the entity
// made before it and to the first one.
void entityRowsMake(SM_FILE& store, bool in_rows, const ENTITY_ROWS_CASE& c, std::int32_t round,
                    std::vector<std::int32_t>& ids) {
    for (std::int32_t k = 0; k < c.count && !statusFailed(); ++k) {
        std::int32_t id = -1, address = 0;
        const std::int32_t elements = c.run ? c.body + 3 * SM_PAGE_SIZE : -1;
        store.createEntity(7 + round, c.body, c.links, elements, c.run ? 1 : -1, &id, &address);
        if (statusFailed()) return;
        std::vector<std::int32_t> links(static_cast<std::size_t>(c.links), 0);
        if (c.links > 0 && !ids.empty()) links[0] = ids.back();
        if (c.links > 1 && k % 3 != 0) links[1] = ids.empty() ? 0 : ids.front();
        entityRowsWrite(store, in_rows, id, links, entityRowsBody(c.body, id + round));
        ids.push_back(id);
    }
}

std::string entityRowsFile(const std::string& file, const ENTITY_ROWS_CASE& c, bool in_rows) {
    VL_PATH path(file.c_str());
    {
        SM_FILE store(&path);
        store.create(0);
        std::vector<std::int32_t> ids;
        entityRowsMake(store, in_rows, c, 0, ids);
        if (!statusFailed()) store.setRoot(ids.front());
        if (!statusFailed()) store.commit();
        if (c.reuse) {
            std::vector<std::int32_t> kept;
            for (std::size_t i = 0; i < ids.size() && !statusFailed(); ++i) {
                if (i % 3 == 1) store.deleteEntity(ids[i]);
                else kept.push_back(ids[i]);
            }
            if (!statusFailed()) store.commit();
            ids = kept;
            if (!statusFailed()) entityRowsMake(store, in_rows, c, 1, ids);
            if (!statusFailed()) store.commit();
        }
        if (c.checkpoint && !statusFailed()) {
            char name[64] = {};
            Boolean created = FALSE;
            store.checkpoint("A", name, &created);
            // Entities of the checkpoint changed (copied on write), new ones made.
            for (std::size_t i = 0; i < ids.size() && !statusFailed(); i += 4) {
                entityRowsWrite(store, in_rows, ids[i], std::vector<std::int32_t>(static_cast<std::size_t>(c.links), ids[0]),
                                entityRowsBody(c.body, 99));
            }
            if (!statusFailed()) entityRowsMake(store, in_rows, c, 2, ids);
            if (!statusFailed()) store.commit();
        }
        if (c.older && !statusFailed()) {
            store.shiftToCkpt("A");
            for (std::size_t i = 1; i < ids.size() && !statusFailed(); i += 5) {
                Boolean exists = FALSE;
                std::int32_t written = 0;
                exists = store.viewEntityVersion(ids[i], -1, &written);
                if (statusFailed()) {
                    clearError();
                    continue;
                }
                if (!exists) continue;
                entityRowsWrite(store, in_rows, ids[i], std::vector<std::int32_t>(static_cast<std::size_t>(c.links), 0),
                                entityRowsBody(c.body, 7));
            }
            std::vector<std::int32_t> more;
            if (!statusFailed()) entityRowsMake(store, in_rows, c, 3, more);
            if (!statusFailed()) store.commit();
            if (!statusFailed()) store.shiftToLatestCkpt();
        }
        if (statusFailed()) return "failed: " + std::to_string(statusCode()) + " " + statusMessage();
        store.close(FALSE);
    }
    return readFileBytes(file);
}

class EntityRowsTest : public HostFileTest {};

TEST_F(EntityRowsTest, RowsWriteTheSameBytesAsSingleCalls) {
    for (const ENTITY_ROWS_CASE& c : ENTITY_ROWS_CASES) {
        SCOPED_TRACE(c.name);
        const std::string single = entityRowsFile(folder_ / (std::string(c.name) + "-single.sm"), c, false);
        ASSERT_NO_FAILURE();
        const std::string rows = entityRowsFile(folder_ / (std::string(c.name) + "-rows.sm"), c, true);
        ASSERT_NO_FAILURE();
        ASSERT_GT(single.size(), 1024u);
        EXPECT_TRUE(entityRowsTimeless(single) == entityRowsTimeless(rows)) << "the files differ";
        EXPECT_EQ(entityRowsHash(single), c.golden) << std::hex << "0x" << entityRowsHash(single);
    }
}

// The links of an entity read at once are those read one by one; a range
// outside the links is refused.
TEST_F(EntityRowsTest, LinksReadAtOnce) {
    VL_PATH path((folder_ / "links.sm").c_str());
    SM_FILE store(&path);
    store.create(0);
    ASSERT_NO_FAILURE();
    std::vector<std::int32_t> ids;
    for (const std::int32_t links : {1, 3, 17, 40}) {
        for (const std::int32_t body : {0, 8, 30000}) {
            std::int32_t id = -1, address = 0;
            store.createEntity(9, body, links, -1, -1, &id, &address);
            ASSERT_NO_FAILURE();
            for (std::int32_t i = 1; i <= links; ++i) store.setLink(id, i, i % 4 == 0 ? 0 : id * 100 + i);
            if (body > 0) store.setStamp(id, entityRowsBody(body, id).data());
            ASSERT_NO_FAILURE();
            ids.push_back(id);
        }
    }
    store.commit();
    for (const std::int32_t id : ids) {
        std::int32_t body = 0, links = 0, count = 0;
        std::int16_t size = 0;
        store.viewEntityAttr(id, -1, &body, &links, &count, &size);
        for (std::int32_t first = 1; first <= links; first += 2) {
            const std::int32_t n = links - first + 1;
            std::vector<std::int32_t> at_once(static_cast<std::size_t>(n), -7);
            store.viewLinks(id, -1, first, n, at_once.data());
            ASSERT_NO_FAILURE();
            for (std::int32_t k = 0; k < n; ++k) {
                std::int32_t one = -9;
                store.viewLink(id, -1, first + k, &one);
                EXPECT_EQ(at_once[static_cast<std::size_t>(k)], one) << id << " link " << first + k;
            }
        }
        std::int32_t out[2] = {};
        store.viewLinks(id, -1, links, 2, out);
        EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
        store.viewLinks(id, -1, 0, 1, out);
        EXPECT_EQ(takeCode(), STATUS_INVALID_INVOCATION);
    }
    store.close(FALSE);
}

}  // namespace
