// The rollback journal of Q418_FILE's commit.
//
// Before a commit overwrites the first byte of its container it saves, in
// "<disk file path>-journal", every range the commit will write that holds
// bytes now, and the old file length; the journal is synced (and its folder)
// before the container is touched, and deleted once the commit is complete
// and synced. Whoever next opens the container for editing (holding the lock)
// recovers from a journal left behind: see _recover. Layout, little-endian:
//
//   offset size
//    0      8  magic "Q418JRNL"
//    8      4  version: 1
//   12      8  old length of the disk file
//   20      8  base offset of the container
//   28      4  commit counter before the commit
//   32      4  entry count n
//   36      .  n entries: offset (8), length L (4), then the L old bytes
//    .      4  CRC-32 of every byte before it
//    .      8  end magic "JRNLDONE"
#include "engine/foundation/q418_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/byte_order.h"
#include "platform/file_io.h"

namespace {

constexpr const char* LOC_COMMIT = "Q418_FILE::commit( )";
constexpr const char* LOC_RECOVER = "Q418_FILE::_recover( )";

constexpr const char* JOURNAL_SUFFIX = "-journal";
constexpr char JOURNAL_MAGIC[8] = {'Q', '4', '1', '8', 'J', 'R', 'N', 'L'};
constexpr char JOURNAL_END[8] = {'J', 'R', 'N', 'L', 'D', 'O', 'N', 'E'};
constexpr std::int32_t JOURNAL_VERSION = 1;
// magic, version, old length, base, old counter, entry count
constexpr std::int64_t JOURNAL_HEAD = 8 + 4 + 8 + 8 + 4 + 4;
// offset and length of an entry
constexpr std::int64_t JOURNAL_ENTRY_HEAD = 8 + 4;
// crc and end magic
constexpr std::int64_t JOURNAL_TAIL = 4 + 8;
constexpr std::int64_t COPY_CHUNK = 65536;

// A journal range: where the commit writes, and so what must be saved.
struct RANGE {
    std::int64_t offset;
    std::int64_t length;
};

}  // namespace

void Q418_FILE::journalPathOf(const VL_PATH* path, VL_PATH* journal) {
    *journal = path ? path->viewString() : "";
    journal->append(JOURNAL_SUFFIX);
    journal->setCompressionMode(0);
}

void Q418_FILE::removeJournal() {
    ENGINE_ROUTINE;
    if (!disk_file_) return;
    VL_PATH journal;
    journalPathOf(disk_file_->viewPath(), &journal);
    if (!OS_FILE::isExisting(&journal)) return;
    (void)platform::removeFile(journal.viewString(), nullptr);
    platform::syncFolderOf(journal.viewString());
}

void Q418_FILE::writeJournal(PAGES* pages, std::int64_t old_length) {
    ENGINE_ROUTINE;
    // The ranges the commit overwrites that hold bytes now: the header block,
    // then every modified page.
    const std::int32_t listed = pages->viewCount();
    std::unique_ptr<RANGE[]> ranges(new (std::nothrow) RANGE[static_cast<std::size_t>(listed) + 1]);
    if (!ranges) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COMMIT);
        return;
    }
    std::int32_t count = 0;
    ranges[count++] = RANGE{base_, std::min<std::int64_t>(Q418_HEADER_AREA, std::max<std::int64_t>(old_length - base_, 0))};
    std::int64_t largest = ranges[0].length;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    pages->viewFirst(&page, &found);
    while (!statusFailed() && found) {
        if (page->isPageModified()) {
            std::int64_t offset = 0, length = 0;
            pagePlace(page->viewPageNumber(), &offset, &length);
            if (statusFailed()) return;
            const std::int64_t kept = std::min(length, old_length - offset);
            if (kept > 0 && count <= listed) {
                ranges[count++] = RANGE{offset, kept};
                largest = std::max(largest, kept);
            }
        }
        pages->viewNext(&page, &found);
    }
    if (statusFailed()) return;

    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(std::max<std::int64_t>(largest, JOURNAL_HEAD))]);
    if (!buffer) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_COMMIT);
        return;
    }
    VL_PATH path;
    journalPathOf(disk_file_->viewPath(), &path);
    OS_FILE journal(&path);
    if (statusFailed()) return;
    journal.setCompressionMode(0);
    journal.create();
    if (statusFailed()) return;

    std::int64_t at = 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto emit = [&](const void* data, std::int64_t length) {
        journal.write(at, length, static_cast<const char*>(data));
        if (statusFailed()) return;
        crc = crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(length));
        at += length;
    };
    std::uint8_t head[JOURNAL_HEAD];
    std::memcpy(head, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC);
    putU32(head + 8, JOURNAL_VERSION);
    putU64(head + 12, old_length);
    putU64(head + 20, base_);
    putU32(head + 28, counters_[1]);
    putU32(head + 32, count);
    emit(head, JOURNAL_HEAD);
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        std::uint8_t entry[JOURNAL_ENTRY_HEAD];
        putU64(entry, ranges[i].offset);
        putU32(entry + 8, static_cast<std::int32_t>(ranges[i].length));
        emit(entry, JOURNAL_ENTRY_HEAD);
        if (statusFailed()) break;
        disk_file_->read(ranges[i].offset, ranges[i].length, buffer.get());
        if (statusFailed()) break;
        emit(buffer.get(), ranges[i].length);
    }
    if (!statusFailed()) {
        std::uint8_t tail[JOURNAL_TAIL];
        putU32(tail, static_cast<std::int32_t>(crc));
        std::memcpy(tail + 4, JOURNAL_END, sizeof JOURNAL_END);
        journal.write(at, JOURNAL_TAIL, reinterpret_cast<const char*>(tail));
    }
    if (!statusFailed()) journal.sync();
    const bool failed = statusFailed();
    if (failed) openLevel();
    journal.close();
    if (failed) {
        journal.remove();
        return;
    }
    if (statusFailed()) {
        openLevel();
        journal.remove();
        return;
    }
    platform::syncFolderOf(path.viewString());
}

void Q418_FILE::_recover(const char* location) {
    ENGINE_ROUTINE;
    if (!disk_file_) return;
    VL_PATH path;
    journalPathOf(disk_file_->viewPath(), &path);
    if (!OS_FILE::isExisting(&path)) return;

    OS_FILE journal(&path);
    if (statusFailed()) return;
    journal.setCompressionMode(0);
    journal.acquireForReading();
    if (statusFailed()) return;
    const auto finish = [&](bool drop) {
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        if (failed) openLevel();
        journal.close();
        if (failed) return;
        if (drop) {
            (void)platform::removeFile(path.viewString(), nullptr);
            platform::syncFolderOf(path.viewString());
        }
    };
    const std::int64_t size = journal.viewLength();
    std::unique_ptr<std::uint8_t[]> chunk(new (std::nothrow) std::uint8_t[COPY_CHUNK]);
    if (!chunk) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RECOVER);
        return finish(false);
    }
    // A journal that is not whole was being written when the editor stopped:
    // the container was not touched yet.
    bool whole = size >= JOURNAL_HEAD + JOURNAL_TAIL;
    std::uint8_t head[JOURNAL_HEAD];
    std::uint8_t tail[JOURNAL_TAIL];
    if (whole) {
        journal.read(0, JOURNAL_HEAD, reinterpret_cast<char*>(head));
        if (!statusFailed()) journal.read(size - JOURNAL_TAIL, JOURNAL_TAIL, reinterpret_cast<char*>(tail));
        if (statusFailed()) return finish(false);
        whole = std::memcmp(head, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC) == 0 && getI32(head + 8) == JOURNAL_VERSION &&
                std::memcmp(tail + 4, JOURNAL_END, sizeof JOURNAL_END) == 0;
    }
    if (whole) {
        uLong crc = crc32(0L, Z_NULL, 0);
        for (std::int64_t at = 0; at < size - JOURNAL_TAIL;) {
            const std::int64_t n = std::min(COPY_CHUNK, size - JOURNAL_TAIL - at);
            journal.read(at, n, reinterpret_cast<char*>(chunk.get()));
            if (statusFailed()) return finish(false);
            crc = crc32(crc, chunk.get(), static_cast<uInt>(n));
            at += n;
        }
        whole = static_cast<std::uint32_t>(crc) == static_cast<std::uint32_t>(getI32(tail));
    }
    if (!whole) return finish(true);

    const std::int64_t old_length = getI64(head + 12);
    const std::int64_t base = getI64(head + 20);
    const std::int32_t old_counter = getI32(head + 28);
    const std::int32_t entries = getI32(head + 32);
    if (old_length < 0 || base < 0 || entries < 0) {
        reportError(Q418_JOURNAL_ERROR, "The rollback journal is damaged", location);
        return finish(false);
    }

    OS_FILE disk(disk_file_->viewPath());
    if (statusFailed()) return finish(false);
    disk.setCompressionMode(0);
    disk.acquireForUpdate();
    if (statusFailed()) return finish(false);
    const auto done = [&](bool drop) {
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        if (failed) openLevel();
        disk.close();
        if (failed) {
            finish(false);
            return;
        }
        if (statusFailed()) {
            openLevel();
            finish(false);
            return;
        }
        finish(drop);
    };
    // The commit had completed when its marker is clear and its counter
    // moved on: the journal only had not been deleted yet.
    std::uint8_t state[Q418_COUNTERS_SIZE + Q418_MARKER_SIZE] = {};
    if (disk.viewLength() >= base + Q418_OFF_MARKER + Q418_MARKER_SIZE) {
        disk.read(base + Q418_OFF_COUNTERS, sizeof state, reinterpret_cast<char*>(state));
        if (statusFailed()) return done(false);
        if (state[Q418_COUNTERS_SIZE] != Q418_WRITING && getI32(state + 4) != old_counter) return done(true);
    }
    // Otherwise the old bytes go back and the file its old length.
    std::int64_t at = JOURNAL_HEAD;
    for (std::int32_t i = 0; i < entries; ++i) {
        std::uint8_t entry[JOURNAL_ENTRY_HEAD];
        if (at + JOURNAL_ENTRY_HEAD > size - JOURNAL_TAIL) break;
        journal.read(at, JOURNAL_ENTRY_HEAD, reinterpret_cast<char*>(entry));
        if (statusFailed()) return done(false);
        at += JOURNAL_ENTRY_HEAD;
        const std::int64_t offset = getI64(entry);
        const std::int64_t length = getI32(entry + 8);
        if (offset < 0 || length < 0 || at + length > size - JOURNAL_TAIL) {
            reportError(Q418_JOURNAL_ERROR, "The rollback journal is damaged", location);
            return done(false);
        }
        for (std::int64_t moved = 0; moved < length;) {
            const std::int64_t n = std::min(COPY_CHUNK, length - moved);
            journal.read(at + moved, n, reinterpret_cast<char*>(chunk.get()));
            if (statusFailed()) return done(false);
            disk.write(offset + moved, n, reinterpret_cast<const char*>(chunk.get()));
            if (statusFailed()) return done(false);
            moved += n;
        }
        at += length;
    }
    disk.truncate(old_length);
    if (statusFailed()) return done(false);
    disk.sync();
    if (statusFailed()) return done(false);
    done(true);
}
