// The crash-safe update of Q418_FILE and its rollback journal.
//
// Every change of a container's bytes after its creation goes through
// writeCrashSafely: a commit (pages, counters, application header), a commit
// that writes only the application header, writeApplHeader with to_disk, the
// write-back of unchanged pages (writeModifiedPages) and the copy of a source
// container's data area. The write marker at base + 48 is the commit point:
//
//   1. A journal left by an earlier update is dealt with (_recover); the
//      journal this editing session keeps (step 7) is none such and stays.
//      Where pages were written early since the container's last sync, the
//      container is synced, so that the file on the device is as long as the
//      journal will say it was.
//   2. The journal "<disk file path>-journal" holding the old bytes of every
//      range the update will overwrite and the old file length. The first
//      update of an editing session makes it as a new file (never through a
//      link) and syncs it and its folder, so that it is on the device and can
//      be found before the container changes. A later update writes over the
//      journal it kept, through the descriptor still open (the name is never
//      opened again, and is checked to still name that file: otherwise the
//      journal is let go and one is made as new), cuts it to its new length
//      and syncs it, length included; its name is on the device already.
//      Bytes past the committed end of a container that nothing follows are
//      part of no state (pages written early, q418_file_early.cpp): they are
//      not kept, and a rollback leaves the file that long.
//   3. The marker is set (99) and the container synced: from here on a crash
//      leaves the marker set, so the next opener rolls back. Synced before any
//      new byte is written, so that no new byte can reach the device while the
//      marker there is still clear.
//   4. The new bytes: the file grown, the source's data area, the pages, the
//      counters, the application header.
//   5. The container synced: every new byte is on the device before the
//      marker may say the update is complete.
//   6. The marker cleared and the container synced: the commit point. A
//      cleared marker on the device means the container holds exactly its old
//      state (the update never got past step 3) or exactly its new one.
//   7. The journal stays as it is, open, for the next update of any container
//      of the disk file, while an editor holds the editing lock (the disk
//      file keeps it with the lock). When the last editor lets go (close,
//      release, remove, the end of the container objects) or the file moves,
//      it is deleted and its folder synced, so that it does not come back.
//      A journal left beside a cleared marker, whole or torn by a crash
//      during its rewrite, is deleted unapplied by the next opener; so is one
//      that did come back. An update made without the lock (none could be
//      had) deletes its journal here.
//
// A failed update (steps 3 to 6) rolls the container back at once: the
// journal is no longer kept, and is applied and deleted as a leftover one
// would be (or stays for the next opener when that fails too). A failed
// rewrite of a kept journal deletes it, as a failed new one is deleted.
//
// Syncs of an update: the journal, the marker set, the new bytes, the
// marker cleared; and the folder once in an editing session, when the
// journal is made.
//
// Recovery (_recover), by whoever opens the container next and holds the
// editing lock: a journal that is whole (magic, version, end magic, CRC),
// names a container of the disk file (creation time, file id and base of its
// header, its commit counter the journal's or one more) and whose every entry
// lies inside that container is usable. With the container's marker clear
// the journal is deleted unapplied. With the marker set the old bytes go back
// (every byte but the marker's), the file gets its old length, the container
// is synced, and only then the marker is cleared, synced, and the journal
// deleted. A marker set with no usable journal (none, damaged, another
// container's, a symbolic link) cannot be repaired here: the file is refused
// as half-written and nothing is deleted. A journal that is not usable while
// every marker of the disk file is clear changes nothing and is deleted.
//
// Journal layout, little-endian:
//
//   offset size
//    0      8  magic "Q418JRNL"
//    8      4  version: 2
//   12      8  old length of the disk file
//   20      8  base offset of the container
//   28      4  commit counter before the update
//   32      4  creation time of the container (its header's, offset 12)
//   36      2  file id of the container
//   38      2  zero
//   40      4  entry count n
//   44      .  n entries: offset (8), length L (4), then the L old bytes
//    .      4  CRC-32 of every byte before it
//    .      8  end magic "JRNLDONE"
#include "engine/foundation/storage/q418_file.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/foundation/core/byte_order.h"
#include "engine/foundation/storage/cache_manager.h"
#include "engine/foundation/storage/packed_pixels.h"
#include "engine/foundation/core/engine_host.h"
#include "engine/foundation/storage/page_cache.h"
#include "platform/file_io.h"

namespace {

constexpr const char* LOC_RECOVER = "Q418_FILE::_recover( )";

constexpr const char* JOURNAL_SUFFIX = "-journal";
constexpr char JOURNAL_MAGIC[8] = {'Q', '4', '1', '8', 'J', 'R', 'N', 'L'};
constexpr char JOURNAL_END[8] = {'J', 'R', 'N', 'L', 'D', 'O', 'N', 'E'};
constexpr char CONTAINER_MAGIC[8] = {'Q', '4', '1', '8', 'F', 'I', 'L', 'E'};
constexpr std::int32_t JOURNAL_VERSION = 2;
constexpr std::int64_t JOURNAL_HEAD = 44;
constexpr std::int64_t JOURNAL_ENTRY_HEAD = 8 + 4;  // offset and length
constexpr std::int64_t JOURNAL_TAIL = 4 + 8;        // CRC and end magic
// The journal is written and read in pieces of this size.
constexpr std::int64_t CHUNK = 256 * 1024;

// A journal's head as read.
struct JOURNAL_HEAD_FIELDS {
    std::int64_t old_length = 0;
    std::int64_t base = 0;
    std::int32_t counter = 0;
    std::int32_t creation_time = 0;
    std::int16_t file_id = 0;
    std::int32_t entries = 0;
};

// The journal's CRC-32 (zlib's crc32: the reflected polynomial 0xEDB88320,
// start and end inverted) of length more bytes, crc the value so far (0 at
// the start). libdeflate computes the same value several times faster.
std::uint32_t journalCrc(std::uint32_t crc, const void* data, std::int64_t length) noexcept {
    return libdeflate_crc32(crc, data, static_cast<std::size_t>(length));
}

// Bytes written to the journal, the CRC kept as they go: small pieces and
// bytes read from the file through one buffer, bytes that stay where they
// are in memory (putInPlace) handed to the same gathered write without a
// copy. The writes go out in file order, about 512 KiB at a time.
class JOURNAL_WRITER {
public:
    explicit JOURNAL_WRITER(OS_FILE* file) : file_(file) {}
    bool ready() const noexcept { return buffer_ != nullptr; }
    void put(const void* data, std::int64_t length) {
        ENGINE_ROUTINE;
        const char* p = static_cast<const char*>(data);
        while (length > 0 && !statusFailed()) {
            if (used_ == CHUNK) flush();
            if (statusFailed()) return;
            const std::int64_t n = std::min(length, CHUNK - used_);
            std::memcpy(buffer_ + used_, p, static_cast<std::size_t>(n));
            crc_ = journalCrc(crc_, p, n);
            used_ += n;
            p += n;
            length -= n;
        }
    }
    // Room for length bytes read straight into the buffer (at most CHUNK).
    char* room(std::int64_t length) {
        ENGINE_ROUTINE;
        if (used_ + length > CHUNK) flush();
        return statusFailed() ? nullptr : buffer_ + used_;
    }
    void took(std::int64_t length) {
        ENGINE_ROUTINE;
        crc_ = journalCrc(crc_, buffer_ + used_, length);
        used_ += length;
    }
    // Bytes written from where they are: they must stay as they are until
    // the next flush (finish at the latest).
    void putInPlace(const char* data, std::int64_t length) {
        ENGINE_ROUTINE;
        if (length <= 0 || statusFailed()) return;
        crc_ = journalCrc(crc_, data, length);
        seal();
        if (count_ == MAX_PIECES) flush();
        if (statusFailed()) return;
        pieces_[count_++] = platform::WritePiece{data, static_cast<std::size_t>(length)};
        pending_ += length;
        if (pending_ >= GATHERED) flush();
    }
    void finish() {
        ENGINE_ROUTINE;
        std::uint8_t tail[JOURNAL_TAIL];
        putU32(tail, static_cast<std::uint32_t>(crc_));
        std::memcpy(tail + 4, JOURNAL_END, sizeof JOURNAL_END);
        const std::uint32_t crc = crc_;
        put(tail, JOURNAL_TAIL);
        crc_ = crc;
        if (!statusFailed()) flush();
    }
    // Bytes written so far (all of them after finish).
    std::int64_t written() const noexcept { return at_; }

private:
    static constexpr std::size_t MAX_PIECES = 256;
    static constexpr std::int64_t GATHERED = std::int64_t{512} << 10;

    // The buffer's bytes since the last piece become a piece of their own.
    void seal() {
        ENGINE_ROUTINE;
        if (used_ == sealed_) return;
        if (count_ == MAX_PIECES) flush();
        if (statusFailed() || used_ == sealed_) return;
        pieces_[count_++] = platform::WritePiece{buffer_ + sealed_, static_cast<std::size_t>(used_ - sealed_)};
        pending_ += used_ - sealed_;
        sealed_ = used_;
    }
    void flush() {
        ENGINE_ROUTINE;
        if (used_ > sealed_ && count_ < MAX_PIECES) {
            pieces_[count_++] =
                platform::WritePiece{buffer_ + sealed_, static_cast<std::size_t>(used_ - sealed_)};
            pending_ += used_ - sealed_;
            sealed_ = used_;
        }
        if (count_ == 0) return;
        file_->writeGather(at_, pieces_, count_);
        if (statusFailed()) return;
        at_ += pending_;
        pending_ = 0;
        count_ = 0;
        // Bytes of the buffer not yet in a piece (only when the pieces ran
        // out) move to its start.
        if (used_ > sealed_) {
            std::memmove(buffer_, buffer_ + sealed_, static_cast<std::size_t>(used_ - sealed_));
        }
        used_ -= sealed_;
        sealed_ = 0;
        if (used_ > 0) flush();
    }

    // The buffer, kept for the thread's next journal: made and freed for
    // every commit it cost a fresh mapping and its page faults, or a heap
    // consolidation when freed.
    static char* threadBuffer() noexcept {
        thread_local std::unique_ptr<char[]> kept(new (std::nothrow) char[CHUNK]);
        if (!kept) kept.reset(new (std::nothrow) char[CHUNK]);
        return kept.get();
    }

    OS_FILE* file_;
    char* const buffer_ = threadBuffer();
    std::int64_t used_ = 0;
    std::int64_t sealed_ = 0;  // the buffer's bytes before this are in pieces
    std::int64_t at_ = 0;
    std::int64_t pending_ = 0;  // bytes in pieces
    platform::WritePiece pieces_[MAX_PIECES];
    std::size_t count_ = 0;
    std::uint32_t crc_ = 0;
};

std::string pathTextOf(const OS_FILE* file) {
    return file && file->viewPath() ? std::string(file->viewPath()->viewString()) : std::string();
}

}  // namespace

void Q418_FILE::journalPathOf(const VL_PATH* path, VL_PATH* journal) {
    *journal = path ? path->viewString() : "";
    journal->append(JOURNAL_SUFFIX);
    journal->setCompressionMode(0);
}

void Q418_FILE::removeJournal() {
    ENGINE_ROUTINE;
    if (!disk_file_) return;
    disk_file_->dropKeptBeside(TRUE);
    VL_PATH journal;
    journalPathOf(disk_file_->viewPath(), &journal);
    if (platform::linkKind(journal.viewString()) == platform::EntryKind::None) return;
    (void)platform::removeFile(journal.viewString(), nullptr);
    // fsync of the folder: the deletion on the device, so that a power cut
    // cannot bring the journal back beside a container that moved on (it
    // would be deleted unapplied, the marker being clear, but it would stand
    // in the way of the next update's journal until then).
    platform::syncFolderOf(journal.viewString());
}

void Q418_FILE::reportHalfWritten(const char* location) {
    ENGINE_ROUTINE;
    reportError(Q418_INTERRUPTED_WRITE,
                ("The file " + pathTextOf(disk_file_) +
                 " was left half-written by an interrupted save and cannot be recovered by this program; it is "
                 "kept as it is")
                    .c_str(),
                location);
}

bool Q418_FILE::refusesWrites(const char* location) {
    if (!disk_file_ || !disk_file_->viewImage()) return false;
    ENGINE_ROUTINE;
    reportError(Q418_FILE_COMPRESSED,
                ("The file " + pathTextOf(disk_file_) + " is compressed; it can be read but not changed").c_str(),
                location);
    return true;
}

bool Q418_FILE::writesPage(PAGE* page, PAGE_CHOICE choice) const noexcept {
    // A page written early whose bytes the file holds is not written again
    // (nor journalled: it lies past the committed end).
    if (!page->isPageModified() || holdsEarlyBytes(page)) return false;
    // The write-back takes unheld pages with content, in memory or evicted.
    return choice == PAGE_CHOICE::Modified ||
           ((page->viewBuffer() || !page->isBlank()) && page->viewReferenceCount() == 0);
}

// ---------------------------------------------------------------------------
// Writing

void Q418_FILE::writeJournal(const UPDATE& update, std::int64_t old_length) {
    ENGINE_ROUTINE;
    // The ranges the update overwrites that hold bytes now: the header block,
    // the data area a source is copied into, every page written.
    struct RANGE {
        std::int64_t offset, length;
    };
    const std::int32_t listed = update.pages ? update.pages->viewCount() : 0;
    std::unique_ptr<RANGE[]> ranges(new (std::nothrow) RANGE[static_cast<std::size_t>(listed) + 2]);
    if (!ranges) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, update.location);
        return;
    }
    std::int32_t count = 0;
    // Pages that follow each other in the file make one entry (up to
    // MERGED_BYTES), read from the container in a few large reads instead of
    // one read per page; the header block and a source's data area keep
    // entries of their own.
    constexpr std::int64_t MERGED_BYTES = std::int64_t{64} << 20;
    std::int32_t first_page_range = 0;
    // Bytes past a committed end that nothing follows belong to no state
    // (pages written early, or left by a crash): none of them is kept.
    const std::int64_t committed_end =
        base_ + Q418_HEADER_AREA + static_cast<std::int64_t>(disk_page_count_) * page_size_;
    const std::int64_t kept_end = earlyLayout() ? std::min(old_length, committed_end) : old_length;
    const auto keep = [&](std::int64_t offset, std::int64_t length) {
        const std::int64_t kept = std::min(length, kept_end - offset);
        if (kept <= 0) return;
        if (count > first_page_range) {
            RANGE& last = ranges[count - 1];
            if (last.offset + last.length == offset && last.length + kept <= MERGED_BYTES) {
                last.length += kept;
                return;
            }
        }
        ranges[count++] = RANGE{offset, kept};
    };
    keep(base_, Q418_HEADER_AREA);
    if (update.source) keep(base_ + Q418_HEADER_AREA, update.source_bytes);
    first_page_range = count;
    if (update.pages) {
        PAGE* page = nullptr;
        Boolean found = FALSE;
        update.pages->viewFirst(&page, &found);
        while (!statusFailed() && found && count < listed + 2) {
            if (writesPage(page, update.choice)) {
                std::int64_t offset = 0, length = 0;
                pagePlace(page->viewPageNumber(), &offset, &length);
                if (statusFailed()) return;
                keep(offset, length);
            }
            update.pages->viewNext(&page, &found);
        }
        if (statusFailed()) return;
    }

    VL_PATH path;
    journalPathOf(disk_file_->viewPath(), &path);
    // The journal kept since an earlier update of this editing session is
    // written over through its open descriptor (its name is never opened
    // again); otherwise one is made, and kept while the lock is held.
    OS_FILE* const kept = keptJournal(path);
    std::unique_ptr<OS_FILE> made;
    if (!kept) {
        made.reset(new (std::nothrow) OS_FILE(&path));
        if (!made) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, update.location);
            return;
        }
        if (statusFailed()) return;
        made->setCompressionMode(0);
        made->setNoFollow(TRUE);
        made->createNew();  // a name already there, even a link, is never written through
        if (statusFailed()) return;
    }
    OS_FILE& journal = kept ? *kept : *made;
    JOURNAL_WRITER out(&journal);
    if (!out.ready()) reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, update.location);
    if (!statusFailed()) {
        std::uint8_t head[JOURNAL_HEAD] = {};
        std::memcpy(head, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC);
        putU32(head + 8, JOURNAL_VERSION);
        putU64(head + 12, old_length);
        putU64(head + 20, base_);
        putU32(head + 28, counters_[1]);
        putU32(head + 32, viewCreationTime());
        putU16(head + 36, file_id_);
        putU32(head + 40, count);
        out.put(head, JOURNAL_HEAD);
    }
    // Old bytes of pages: written from the unchanged level where it holds
    // them, the rest read from the file, neighbours in one read.
    const std::int64_t data_area = base_ + Q418_HEADER_AREA;
    const auto putOldPageBytes = [&](JOURNAL_WRITER* to, std::int64_t offset, std::int64_t length) {
        const std::int64_t end = offset + length;
        std::int64_t unread = offset;  // start of the bytes still to read from the file
        const auto readUpTo = [&](std::int64_t at) {
            if (unread >= at) return;
            char* room = to->room(at - unread);
            if (statusFailed()) return;
            disk_file_->read(unread, at - unread, room);
            if (statusFailed()) return;
            to->took(at - unread);
        };
        for (std::int64_t at = offset; at < end && !statusFailed();) {
            const std::int64_t within = (at - data_area) % page_size_;
            const std::int64_t piece = std::min<std::int64_t>(page_size_ - within, end - at);
            const char* held = heldFileBytes((at - data_area) / page_size_);
            if (statusFailed()) return;
            if (held) {
                readUpTo(at);
                if (statusFailed()) return;
                to->putInPlace(held + within, piece);
                unread = at + piece;
            }
            at += piece;
        }
        if (!statusFailed()) readUpTo(end);
    };
    for (std::int32_t i = 0; i < count && !statusFailed(); ++i) {
        std::uint8_t entry[JOURNAL_ENTRY_HEAD];
        putU64(entry, ranges[i].offset);
        putU32(entry + 8, static_cast<std::int32_t>(ranges[i].length));
        out.put(entry, JOURNAL_ENTRY_HEAD);
        for (std::int64_t done = 0; done < ranges[i].length && !statusFailed();) {
            const std::int64_t n = std::min(CHUNK, ranges[i].length - done);
            if (i >= first_page_range) {
                putOldPageBytes(&out, ranges[i].offset + done, n);
                if (statusFailed()) break;
                done += n;
                continue;
            }
            char* room = out.room(n);
            if (statusFailed()) break;
            disk_file_->read(ranges[i].offset + done, n, room);
            if (statusFailed()) break;
            out.took(n);
            done += n;
        }
    }
    if (!statusFailed()) out.finish();
    // A kept journal longer than this one is cut to its length: its end
    // magic must be the last bytes of the file.
    if (kept && !statusFailed() && journal.viewLength() > out.written()) journal.truncate(out.written());
    // fsync of the journal (its bytes and its length): its old bytes must be
    // on the device before the container's marker says to apply them (step
    // 3 follows).
    if (!statusFailed()) journal.sync();
    if (kept) {
        // A rewrite that failed is no journal: it goes, as a new one would.
        if (statusFailed()) disk_file_->dropKeptBeside(TRUE);
        return;
    }
    const bool failed = statusFailed();
    if (!failed) {
        // fsync of the folder: the journal's name on the device too, before
        // the container changes; a synced journal that its folder does not
        // list would be lost by a power cut and the container left torn.
        platform::syncFolderOf(path.viewString());
        // Kept open for the next update while an editor holds the lock;
        // otherwise closed (the update deletes it after its commit point).
        if (disk_file_->keepBeside(made.get())) {
            (void)made.release();
            return;
        }
    }
    if (failed) openLevel();
    journal.close();
    if (!failed && !statusFailed()) return;
    if (!failed) openLevel();
    journal.remove();  // made by this call: a failed journal goes
}

OS_FILE* Q418_FILE::keptJournal(const VL_PATH& path) {
    OS_FILE* kept = disk_file_ ? disk_file_->viewKeptBeside() : nullptr;
    if (!kept) return nullptr;
    // Kept beside an earlier path of the disk file (it moved), or its name
    // no longer names it (deleted or replaced by someone else): it is let
    // go, deleted when its name still names it, and a new one is made.
    if (kept->viewPath() && *kept->viewPath() == path && kept->isAtItsPath()) return kept;
    disk_file_->dropKeptBeside(TRUE);
    return nullptr;
}

const char* Q418_FILE::heldFileBytes(std::int64_t page_number) {
    ENGINE_ROUTINE;
    // The unchanged level's clean pages hold exactly the bytes the file holds
    // at their places (they may drop them and read them again for that
    // reason). Only plain pages of an indexed level, whose look-up costs no
    // walk. While a source is tied the unchanged level is the source's: its
    // pages hold the source's bytes, not this file's.
    PAGE_LIST_MGR* unchanged = page_cache_ && !source_ ? page_cache_->viewLevel(PAGE_CACHE::UNCHANGED) : nullptr;
    PAGES* pages = unchanged ? unchanged->viewPages() : nullptr;
    if (packed_ || !pages || !pages->isIndexed() || !page_cache_->readsUnchangedFromFile(unchanged) ||
        page_number < 0 || page_number > INT32_MAX) {
        return nullptr;
    }
    PAGE* page = nullptr;
    Boolean found = FALSE;
    pages->lookUp(static_cast<std::int32_t>(page_number), &page, &found);
    if (statusFailed() || !found || !page->viewBuffer() || page->isBlank() ||
        !page_cache_->holdsFileBytes(unchanged, page)) {
        return nullptr;
    }
    return page->viewBuffer();
}

void Q418_FILE::writeUpdateBytes(const UPDATE& update) {
    ENGINE_ROUTINE;
    const std::int64_t length_before = disk_file_->viewLength();
    if (length_before < base_ + viewFileLength()) {
        disk_file_->SetLength(base_ + viewFileLength());
        if (statusFailed()) return;
    }
    // Pages or a source's bytes change the data area: straight writes
    // mirrored elsewhere no longer match it.
    if (update.source || (update.pages && update.pages->viewCount() > 0)) dropMirror();
    if (update.source) {
        spoilEarlyWrites();
        OS_FILE::copyBlock(update.source->disk_file_, disk_file_, update.source->base_ + Q418_HEADER_AREA,
                           base_ + Q418_HEADER_AREA, update.source_bytes);
        if (statusFailed()) return;
    }
    if (update.pages) {
        clearStalePages(update, length_before);
        if (statusFailed()) return;
        writeUpdatePages(update);
        if (statusFailed()) return;
    }
    if (update.advance_counter) {
        std::uint8_t bytes[Q418_COUNTERS_SIZE];
        putU32(bytes, counters_[0]);
        putU32(bytes + 4, counters_[1] + 1);
        disk_file_->write(base_ + Q418_OFF_COUNTERS, Q418_COUNTERS_SIZE, reinterpret_cast<const char*>(bytes));
        if (statusFailed()) return;
    }
    if (update.header && update.header_length > 0) {
        disk_file_->write(base_ + Q418_OFF_APPL_HEADER + update.header_offset, update.header_length, update.header);
    }
}

namespace {

// Neighbouring pages of a plain container gathered for one write. Writes of
// about 512 KiB cost the least: gathering 256 pages of 16 KiB into one write
// took the system three to five times the processor time per byte (measured
// on ext4), fewer than 8 about a fifth more.
class PAGE_RUN {
public:
    static constexpr std::size_t MAX_BYTES = std::size_t{512} << 10;
    static constexpr std::size_t MAX_PAGES = 256;

    bool empty() const noexcept { return count_ == 0; }
    // The page follows the run's last one in the file and there is room.
    bool extends(std::int32_t number, std::int32_t page_size) const noexcept {
        return count_ > 0 && count_ < MAX_PAGES && bytes_ + static_cast<std::size_t>(page_size) <= MAX_BYTES &&
               number == last_ + 1;
    }
    void add(PAGE* page, std::int32_t page_size, bool read_back) noexcept {
        if (count_ == 0) {
            first_ = page->viewPageNumber();
            bytes_ = 0;
        }
        bytes_ += static_cast<std::size_t>(page_size);
        last_ = page->viewPageNumber();
        pages_[count_] = page;
        read_back_[count_] = read_back;
        pieces_[count_] = platform::WritePiece{page->viewBuffer(), static_cast<std::size_t>(page_size)};
        ++count_;
    }
    // One write of the run at its place; then its pages are let go, and those
    // read back for it leave memory again.
    void write(OS_FILE* file, std::int64_t data_area, std::int32_t page_size, PAGE_POOL* pool) {
        ENGINE_ROUTINE;
        if (count_ == 0) return;
        file->writeGather(data_area + static_cast<std::int64_t>(first_) * page_size, pieces_, count_);
        letGo(pool);
    }
    void letGo(PAGE_POOL* pool) noexcept {
        for (std::size_t i = 0; i < count_; ++i) {
            PAGE::releaseReference(pages_[i]);
            if (read_back_[i] && pages_[i]->viewReferenceCount() == 0) pool->freeBuffer(pages_[i]);
        }
        count_ = 0;
    }

private:
    PAGE* pages_[MAX_PAGES];
    bool read_back_[MAX_PAGES];
    platform::WritePiece pieces_[MAX_PAGES];
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    std::int32_t first_ = 0;
    std::int32_t last_ = 0;
};

}  // namespace

void Q418_FILE::writeUpdatePages(const UPDATE& update) {
    ENGINE_ROUTINE;
    // Packed pages are packed one after the other into one buffer while they
    // follow each other in the file, which goes out in one write when it is
    // full or the next page lies elsewhere.
    constexpr std::int64_t PACKED_RUN_BYTES = std::int64_t{1} << 20;
    const std::int64_t packed_room = std::max<std::int64_t>(PACKED_RUN_BYTES, page_size_);
    std::unique_ptr<char[]> packed_buffer;
    if (packed_) {
        packed_buffer.reset(new (std::nothrow) char[static_cast<std::size_t>(packed_room)]);
        if (!packed_buffer) {
            reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, update.location);
            return;
        }
    }
    std::int64_t packed_at = 0, packed_used = 0;
    const auto writePacked = [&]() {
        if (packed_used > 0) disk_file_->write(base_ + Q418_HEADER_AREA + packed_at, packed_used, packed_buffer.get());
        packed_used = 0;
    };
    // Plain pages go out in file order, neighbours in one write.
    std::unique_ptr<PAGE_RUN> run(packed_ ? nullptr : new (std::nothrow) PAGE_RUN);
    if (!packed_ && !run) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, update.location);
        return;
    }
    PAGE_POOL* pool = cache_manager_->viewPool();
    const std::int64_t data_area = base_ + Q418_HEADER_AREA;
    PAGE* page = nullptr;
    Boolean found = FALSE;
    update.pages->viewFirst(&page, &found);
    while (!statusFailed() && found) {
        if (ENGINE_HOST* host = engineHost()) host->updateBeachBall();
        if (statusFailed()) break;
        if (writesPage(page, update.choice)) {
            // A page that dropped the bytes it wrote early, whose early write
            // no longer stands, has lost them: never written as zeros.
            if (!page->viewBuffer() && page->isBlank() && page->viewEarlyWrite() != 0) {
                reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, update.location);
                break;
            }
            // Early bytes at its place are overwritten now.
            spoilEarlyWrite(page->viewPageNumber());
            // An evicted page is read back from its level's scratch file for
            // the write, counted against the memory budget while it waits
            // (the pool makes room, the page held), and leaves memory again
            // after it.
            const bool read_back = !page->viewBuffer() && !page->isBlank();
            page->addReference();
            if (read_back) {
                if (update.pages->viewOwner()) {
                    update.pages->viewOwner()->loadPage(page);
                } else {
                    reportError(STATUS_INVALID_INVOCATION, MSG_INVALID_INVOCATION, update.location);
                }
            }
            // A blank page without bytes is a page of zeros.
            if (!statusFailed() && !page->viewBuffer()) pool->allocate(page);
            if (!statusFailed()) pool->balance();
            if (statusFailed()) {
                PAGE::releaseReference(page);
                break;
            }
            if (run) {
                if (!run->empty() && !run->extends(page->viewPageNumber(), page_size_)) {
                    run->write(disk_file_, data_area, page_size_, pool);
                    if (statusFailed()) {
                        PAGE::releaseReference(page);
                        break;
                    }
                }
                run->add(page, page_size_, read_back);
            } else {
                PACKED_PLACE place;
                packedPlace(page->viewPageNumber(), update.location, &place);
                if (!statusFailed() && packed_used > 0 &&
                    (place.offset != packed_at + packed_used || packed_used + place.stored > packed_room)) {
                    writePacked();
                }
                if (!statusFailed()) {
                    if (packed_used == 0) packed_at = place.offset;
                    packPage(place.columns, place.rows, place.bytes, place.width,
                             reinterpret_cast<const std::uint8_t*>(page->viewBuffer()),
                             reinterpret_cast<std::uint8_t*>(packed_buffer.get() + packed_used));
                    packed_used += place.stored;
                }
                PAGE::releaseReference(page);
                if (statusFailed()) break;
                if (read_back && page->viewReferenceCount() == 0) pool->freeBuffer(page);
            }
        }
        update.pages->viewNext(&page, &found);
    }
    if (!run) {
        if (!statusFailed()) writePacked();
        return;
    }
    if (statusFailed()) {
        run->letGo(pool);
        return;
    }
    run->write(disk_file_, data_area, page_size_, pool);
}

void Q418_FILE::writeCrashSafely(const UPDATE& update) {
    ENGINE_ROUTINE;
    if (refusesWrites(update.location)) return;
    // The update holds the editing lock (the write-back of a reader takes it
    // for the while; another editor refuses it).
    const bool lock_here = !locked_;
    if (lock_here) {
        takeLock(update.location, FALSE);
        if (statusFailed()) return;
    }
    const auto unlock = [&]() {
        if (lock_here) dropLock();
    };
    // 1. What an earlier update left.
    _recover(update.location);
    if (statusFailed()) return unlock();
    // A file still being made under its provisional name (OS_FILE::
    // setProvisional) is synced whole before it takes its name: a crash
    // before that leaves nothing any reader opens, so the update needs no
    // journal and no sync. The marker is still set while the new bytes go
    // in; a failure leaves it set (the maker deletes the file).
    if (disk_file_->isProvisional()) {
        markWriting();
        if (!statusFailed()) writeUpdateBytes(update);
        if (!statusFailed()) clearWriting();
        return unlock();
    }
    // fsync of the container when bytes were written early since its last
    // sync: they may have grown the file, and the journal notes the file's
    // length as the one to go back to. The device must hold the file that
    // long before it can hold a set marker, or a cut could leave the marker
    // set beside a journal longer than the file, which the next opener must
    // refuse as half-written although the old state is whole.
    if (early_unsynced_) {
        disk_file_->sync();
        if (statusFailed()) return unlock();
        early_unsynced_ = false;
    }
    // 2. The journal, on the device with its name.
    const std::int64_t old_length = disk_file_->viewLength();
    writeJournal(update, old_length);
    if (statusFailed()) return unlock();
    bool cleared = false;
    const auto steps = [&]() {
        ENGINE_ROUTINE;
        // 3. The marker set, on the device before any new byte: this fsync
        // orders the marker before the new bytes, which the device may
        // otherwise store first; a torn container with a clear marker would
        // be taken as whole.
        markWriting();
        if (statusFailed()) return;
        disk_file_->sync();
        if (statusFailed()) return;
        // 4. The new bytes.
        writeUpdateBytes(update);
        if (statusFailed()) return;
        // 5. Every new byte on the device: this fsync orders them before the
        // cleared marker of step 6, which must never reach the device while
        // some new byte has not.
        disk_file_->sync();
        if (statusFailed()) return;
        // 6. The commit point: the marker cleared, on the device. This fsync
        // makes the commit durable before the journal goes (step 7); without
        // it a power cut could leave the marker set and no journal, which the
        // next opener must refuse.
        clearWriting();
        if (statusFailed()) return;
        cleared = true;
        disk_file_->sync();
    };
    steps();
    if (statusFailed()) {
        // The container goes back to its state before the update at once; a
        // marker already cleared is set again, so that the journal applies.
        // The journal is no longer kept: it is dealt with as any journal
        // left beside the file, applied and deleted, or left for the next
        // opener when that fails.
        openLevel();
        disk_file_->dropKeptBeside(FALSE);
        if (cleared) markWriting();
        if (!statusFailed()) _recover(update.location);
        if (statusFailed()) clearError();  // the journal stays for the next opening
        return unlock();
    }
    // 7. The journal stays, kept open for the next update, while the lock is
    // held; otherwise (the lock taken for this update alone, or none to be
    // had) it goes with the lock, or here.
    if (!disk_file_->viewKeptBeside()) removeJournal();
    unlock();
}

// ---------------------------------------------------------------------------
// Recovery

namespace {

// The journal at path opened for reading (never through a link) and checked
// whole: magic, version, end magic, CRC. usable FALSE (nothing reported) for a
// journal that is not whole or not a regular file; a failed read of one that
// is reports and leaves the journal closed.
void openWholeJournal(OS_FILE* journal, JOURNAL_HEAD_FIELDS* head, std::int64_t* size, bool* usable) {
    ENGINE_ROUTINE;
    *usable = false;
    if (platform::linkKind(journal->viewPath()->viewString()) != platform::EntryKind::File) return;
    journal->setCompressionMode(0);
    journal->setNoFollow(TRUE);
    journal->acquireForReading();
    if (statusFailed()) return;
    const auto done = [&](bool whole) {
        *usable = whole;
        if (!whole || statusFailed()) {
            const bool failed = statusFailed();
            if (failed) openLevel();
            journal->close();
            if (failed) *usable = false;
        }
    };
    *size = journal->viewLength();
    if (*size < JOURNAL_HEAD + JOURNAL_TAIL) return done(false);
    std::uint8_t bytes[JOURNAL_HEAD];
    std::uint8_t tail[JOURNAL_TAIL];
    journal->read(0, JOURNAL_HEAD, reinterpret_cast<char*>(bytes));
    if (!statusFailed()) journal->read(*size - JOURNAL_TAIL, JOURNAL_TAIL, reinterpret_cast<char*>(tail));
    if (statusFailed()) return done(false);
    if (std::memcmp(bytes, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC) != 0 || getI32(bytes + 8) != JOURNAL_VERSION ||
        std::memcmp(tail + 4, JOURNAL_END, sizeof JOURNAL_END) != 0) {
        return done(false);
    }
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[CHUNK]);
    if (!chunk) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RECOVER);
        return done(false);
    }
    std::uint32_t crc = 0;
    for (std::int64_t at = 0; at < *size - JOURNAL_TAIL;) {
        const std::int64_t n = std::min(CHUNK, *size - JOURNAL_TAIL - at);
        journal->read(at, n, chunk.get());
        if (statusFailed()) return done(false);
        crc = journalCrc(crc, chunk.get(), n);
        at += n;
    }
    if (crc != getU32(tail)) return done(false);
    head->old_length = getI64(bytes + 12);
    head->base = getI64(bytes + 20);
    head->counter = getI32(bytes + 28);
    head->creation_time = getI32(bytes + 32);
    head->file_id = getI16(bytes + 36);
    head->entries = getI32(bytes + 40);
    done(true);
}

// Whether the journal names a container of the disk file (its header at the
// journal's base: creation time, file id, base, and a commit counter equal to
// the journal's or one more) and every entry lies inside that container:
// from its base to the old length, which is at least its header area and at
// most the file's length now.
bool journalFits(OS_FILE* disk, OS_FILE* journal, const JOURNAL_HEAD_FIELDS& head, std::int64_t size) {
    ENGINE_ROUTINE;
    const std::int64_t length = disk->viewLength();
    // Compared so that no field of a damaged journal can overflow the sums.
    if (head.old_length > length || head.old_length < Q418_HEADER_AREA || head.base < 0 ||
        head.base > head.old_length - Q418_HEADER_AREA || head.entries < 0) {
        return false;
    }
    std::uint8_t header[Q418_HEADER_SIZE];
    disk->read(head.base, Q418_HEADER_SIZE, reinterpret_cast<char*>(header));
    if (statusFailed()) return false;
    const std::int32_t counter = getI32(header + Q418_OFF_COUNTERS + 4);
    if (std::memcmp(header, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC) != 0 ||
        getI32(header + Q418_OFF_TIME) != head.creation_time || getI16(header + Q418_OFF_LINK) != head.file_id ||
        getI32(header + Q418_OFF_LINK + 4) != head.base || (counter != head.counter && static_cast<std::int64_t>(counter) != static_cast<std::int64_t>(head.counter) + 1)) {
        return false;
    }
    std::int64_t at = JOURNAL_HEAD;
    for (std::int32_t i = 0; i < head.entries; ++i) {
        if (at + JOURNAL_ENTRY_HEAD > size - JOURNAL_TAIL) return false;
        std::uint8_t entry[JOURNAL_ENTRY_HEAD];
        journal->read(at, JOURNAL_ENTRY_HEAD, reinterpret_cast<char*>(entry));
        if (statusFailed()) return false;
        const std::int64_t offset = getI64(entry);
        const std::int64_t bytes = getI32(entry + 8);
        at += JOURNAL_ENTRY_HEAD;
        if (offset < head.base || bytes < 0 || offset > head.old_length - bytes || at + bytes > size - JOURNAL_TAIL) {
            return false;
        }
        at += bytes;
    }
    return at == size - JOURNAL_TAIL;
}

// TRUE when the marker of some container of the disk file's chain is set.
bool anyMarkerSet(OS_FILE* disk) {
    ENGINE_ROUTINE;
    const std::int64_t length = disk->viewLength();
    for (std::int64_t position = 0; position + Q418_HEADER_SIZE <= length;) {
        std::uint8_t header[Q418_HEADER_SIZE];
        disk->read(position, Q418_HEADER_SIZE, reinterpret_cast<char*>(header));
        if (statusFailed()) return false;
        if (std::memcmp(header, CONTAINER_MAGIC, sizeof CONTAINER_MAGIC) != 0) return false;
        if (header[Q418_OFF_MARKER] == Q418_WRITING) return true;
        if (getI16(header + Q418_OFF_LINK + 2) != 0) return false;
        std::int64_t extent = getI32(header + Q418_OFF_LINK + 8);
        if (extent == 0) extent = static_cast<std::int64_t>(getI32(header + Q418_OFF_PAGE_SIZE)) * getI32(header + 40) + 1024;
        const std::int64_t next = static_cast<std::int64_t>(getI32(header + Q418_OFF_LINK + 4)) + extent;
        if (extent <= 0 || next <= position) return false;
        position = next;
    }
    return false;
}

// Writes the journal's old bytes back, all but the marker's (which the caller
// clears last).
void applyEntries(OS_FILE* disk, OS_FILE* journal, const JOURNAL_HEAD_FIELDS& head) {
    ENGINE_ROUTINE;
    std::unique_ptr<char[]> chunk(new (std::nothrow) char[CHUNK]);
    if (!chunk) {
        reportError(STATUS_OUT_OF_MEMORY, MSG_OUT_OF_MEMORY, LOC_RECOVER);
        return;
    }
    const std::int64_t marker = head.base + Q418_OFF_MARKER;
    const std::int64_t marker_end = marker + Q418_MARKER_SIZE;
    std::int64_t at = JOURNAL_HEAD;
    for (std::int32_t i = 0; i < head.entries; ++i) {
        std::uint8_t entry[JOURNAL_ENTRY_HEAD];
        journal->read(at, JOURNAL_ENTRY_HEAD, reinterpret_cast<char*>(entry));
        if (statusFailed()) return;
        at += JOURNAL_ENTRY_HEAD;
        const std::int64_t offset = getI64(entry);
        const std::int64_t length = getI32(entry + 8);
        for (std::int64_t moved = 0; moved < length;) {
            const std::int64_t n = std::min(CHUNK, length - moved);
            journal->read(at + moved, n, chunk.get());
            if (statusFailed()) return;
            const std::int64_t from = offset + moved;
            const std::int64_t to = from + n;
            // The piece before the marker and the piece after it.
            const std::int64_t first_end = std::min(to, marker);
            if (first_end > from) disk->write(from, first_end - from, chunk.get());
            const std::int64_t second = std::max(from, marker_end);
            if (!statusFailed() && to > second) disk->write(second, to - second, chunk.get() + (second - from));
            if (statusFailed()) return;
            moved += n;
        }
        at += length;
    }
}

}  // namespace

void Q418_FILE::_recover(const char* location) {
    ENGINE_ROUTINE;
    if (!disk_file_) return;
    VL_PATH path;
    journalPathOf(disk_file_->viewPath(), &path);
    // The journal this editing session keeps is no leftover: its last update
    // reached its commit point (or was rolled back), every marker is clear.
    if (keptJournal(path)) return;
    if (platform::linkKind(path.viewString()) == platform::EntryKind::None) return;

    OS_FILE journal(&path);
    if (statusFailed()) return;
    JOURNAL_HEAD_FIELDS head;
    std::int64_t size = 0;
    bool usable = false;
    openWholeJournal(&journal, &head, &size, &usable);
    if (statusFailed()) return;
    OS_FILE disk(disk_file_->viewPath());
    if (statusFailed()) return;
    disk.setCompressionMode(0);  // the bytes on the device, never an image
    disk.acquireForUpdate();
    if (statusFailed()) {
        if (usable) {
            openLevel();
            journal.close();
        }
        return;
    }
    const auto finish = [&](bool drop) {
        ENGINE_ROUTINE;
        const bool failed = statusFailed();
        if (failed) openLevel();
        if (usable) journal.close();
        disk.close();
        if (failed || statusFailed()) return;
        if (drop) {
            (void)platform::removeFile(path.viewString(), nullptr);
            // fsync of the folder: the deletion on the device (see
            // removeJournal).
            platform::syncFolderOf(path.viewString());
        }
    };
    if (usable) usable = journalFits(&disk, &journal, head, size);
    if (statusFailed()) return finish(false);
    // The marker of the container the journal names decides; for a journal
    // that names none, those of every container of the file.
    bool marked = false;
    if (usable) {
        std::uint8_t marker = 0;
        disk.read(head.base + Q418_OFF_MARKER, 1, reinterpret_cast<char*>(&marker));
        marked = marker == Q418_WRITING;
    } else {
        marked = anyMarkerSet(&disk);
    }
    if (statusFailed()) return finish(false);
    // A cleared marker: the container holds a whole state, old or new.
    if (!marked) return finish(true);
    if (!usable) {
        reportHalfWritten(location);
        return finish(false);
    }
    // The old bytes back, the old length, all of it on the device; then the
    // marker cleared, on the device; then the journal goes.
    applyEntries(&disk, &journal, head);
    if (!statusFailed() && disk.viewLength() > head.old_length) disk.truncate(head.old_length);
    // fsync: the old bytes and length on the device before the marker is
    // cleared, so that a cut during recovery leaves the marker set and the
    // journal applies again.
    if (!statusFailed()) disk.sync();
    const char cleared[Q418_MARKER_SIZE] = {};
    if (!statusFailed()) disk.write(head.base + Q418_OFF_MARKER, Q418_MARKER_SIZE, cleared);
    // fsync: the cleared marker on the device before the journal goes.
    if (!statusFailed()) disk.sync();
    finish(!statusFailed());
}
