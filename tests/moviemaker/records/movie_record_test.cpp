// The project's records: the slot operations, and the project file written
// byte for byte and read back.
#include "moviemaker/records/movie_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/archive.h"

namespace {

// Little-endian bytes typed again, independent of the archive.
struct Bytes {
    // Each call appends here and returns the builder, so a layout is typed as one chain in file
    // order.
    std::vector<std::uint8_t> b;
    Bytes& u8(std::uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8)); }
    Bytes& u32(std::uint32_t v) { return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16)); }
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    // Goes through memcpy to get the bit pattern; a cast would convert the value, making 1.0f the
    // integer 1 and not 0x3F800000.
    Bytes& f32(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u32(u);
    }
    Bytes& f64(double d) {
        std::uint64_t u;
        std::memcpy(&u, &d, 8);
        return u32(static_cast<std::uint32_t>(u)).u32(static_cast<std::uint32_t>(u >> 32));
    }
    Bytes& raw(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // One length byte, then the text with no terminator. The cast keeps the low eight bits, so
    // this holds for strings up to 255 bytes; é counts as two.
    Bytes& str(const std::string& s) { return u8(static_cast<std::uint8_t>(s.size())).raw(s); }
    // An unused slot takes 4 + 1 + 24 + 4 + 4 + 4 + 4 = 45 bytes. The two -1 values are the type
    // and the text count, which a slot with nothing in it reads back as; the last 0 is the source
    // count.
    Bytes& emptySlot() { return i32(-1).str("").f64(0).f64(0).f64(0).u32(0).f32(1.0f).i32(-1).i32(0); }
};

Bytes projectHeader(std::uint16_t count) { return Bytes().f64(10.0).str("").f32(1.0f).u16(count); }

// 45 bytes plus the path. The values repeat what still() sets, with the length in twice for length
// and baseLength, so the two helpers have to change together.
Bytes stillFields(const std::string& path, double length) {
    return Bytes().i32(1).str(path).i32(640).i32(480).f64(0).f64(length).f64(length).f64(10.0);
}

std::unique_ptr<CMovieRecord> still(const std::string& path, double length) {
    auto clip = std::make_unique<CMovieRecord>();
    clip->kind = CMovieRecord::STILL;
    clip->path = path;
    clip->width = 640;
    clip->height = 480;
    clip->length = clip->baseLength = length;
    clip->frameRate = 10.0;
    return clip;
}

// Makes a record of 104 bytes plus the text: 96 filler bytes, the length low byte first at 96, the
// text at 100 and four zero bytes after it. Title gives 109 bytes. The array is the caller's until
// a group takes it.
std::uint8_t* textRecord(const std::string& text, std::uint8_t fill) {
    auto* r = new std::uint8_t[104 + text.size()]();
    std::memset(r, fill, 96);
    const auto n = static_cast<std::uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) r[96 + i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::memcpy(r + 100, text.data(), text.size());
    return r;
}

// Leaves zero whatever it doesn't set. The box is four values counting up from box_bits, so a
// swapped pair shows, and a slot of -1 is stored as FF FF. The copy of the slot at offset 50 stays
// zero here, though a record read from a file has it filled.
std::uint8_t* sourceRecord(std::uint32_t box_bits, std::int16_t slot, std::int32_t first, std::int32_t last,
                           float t0, float t1) {
    auto* r = new std::uint8_t[CSourceInfoExt::RECORD_SIZE]();
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto putf = [&](std::size_t at, float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        put(at, u);
    };
    putf(0, 1.0f);
    putf(4, 1.0f);
    for (std::uint32_t i = 0; i < 4; ++i) {
        put(16 + 4 * i, box_bits + i);
        put(32 + 4 * i, 0x55555555u);  // the wanted box, which the file leaves out
    }
    r[48] = static_cast<std::uint8_t>(slot);
    r[49] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(slot) >> 8);
    r[52] = r[53] = 0xFF;
    put(56, 0xFFFFFFFFu);
    put(60, static_cast<std::uint32_t>(first));
    put(64, static_cast<std::uint32_t>(last));
    putf(68, t0);
    putf(72, t1);
    return r;
}

// Tries each proper prefix, from no bytes to one short of the whole; the full length is left out
// because it loads. With a fresh project for each cut, the empty clip list shows that clips read
// before the cut aren't left behind.
void expectEveryTruncationFails(const std::vector<std::uint8_t>& bytes) {
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CMovieProject project;
        EXPECT_FALSE(project.Load(bytes.data(), cut)) << "cut at " << cut;
        EXPECT_TRUE(project.clips.empty());
    }
}

TEST(MovieProjectFileTest, AnEmptyProjectIsFifteenBytes) {
    CMovieProject project;
    const auto bytes = project.Store();
    EXPECT_EQ(bytes, projectHeader(0).b);
    EXPECT_EQ(bytes.size(), 15u);
    CMovieProject back;
    back.frameRate = 3.0;
    ASSERT_TRUE(back.Load(bytes.data(), bytes.size()));
    EXPECT_EQ(back.frameRate, 10.0);
    EXPECT_EQ(back.musicVolume, 1.0f);
    EXPECT_TRUE(back.clips.empty());
    expectEveryTruncationFails(bytes);
}

TEST(MovieProjectFileTest, StillsTakeOneClassTagAndTheirSlotsNone) {
    CMovieProject project;
    project.clips.push_back(still("a.jpg", 5.0));
    const auto one = project.Store();
    Bytes expected = projectHeader(1);
    expected.u16(0xFFFF).u16(1).u16(12).raw("CMovieRecord");
    const Bytes first = stillFields("a.jpg", 5.0);
    expected.b.insert(expected.b.end(), first.b.begin(), first.b.end());
    expected.emptySlot().emptySlot().emptySlot();
    EXPECT_EQ(one, expected.b);
    EXPECT_EQ(one.size(), 218u);

    project.clips.push_back(still("dir/b.png", 7.0));
    const auto two = project.Store();
    Bytes second;
    // The first clip named the class in full, so the second carries this two-byte reference in
    // place of the 18-byte tag. The slots inside a clip carry no tag at all.
    second.u16(0x8001);
    const Bytes fields = stillFields("dir/b.png", 7.0);
    second.b.insert(second.b.end(), fields.b.begin(), fields.b.end());
    second.emptySlot().emptySlot().emptySlot();
    ASSERT_EQ(two.size(), one.size() + second.b.size());
    EXPECT_EQ(two[13], 2);  // the count
    EXPECT_TRUE(std::equal(second.b.begin(), second.b.end(), two.begin() + static_cast<std::ptrdiff_t>(one.size())));

    CMovieProject back;
    ASSERT_TRUE(back.Load(two.data(), two.size()));
    ASSERT_EQ(back.clips.size(), 2u);
    EXPECT_EQ(back.clips[1]->path, "dir/b.png");
    EXPECT_EQ(back.clips[1]->kind, CMovieRecord::STILL);
    EXPECT_EQ(back.clips[1]->length, 7.0);
    for (const CEffectRecord& e : back.clips[0]->effects) {
        EXPECT_EQ(e.type, -1);
        EXPECT_EQ(e.textCount, -1);
        EXPECT_EQ(e.sources[0], nullptr);
    }
    expectEveryTruncationFails(two);
}

// A slot with two texts and two sources, as the host's query hands them.
std::unique_ptr<CMovieRecord> clipWithTextsAndSources() {
    auto clip = still("/home/u/pictures/é.jpg", 15.0);
    // The position 0.0 doesn't matter for a still: slot 1 is centred, so 4 s within 15 s starts at
    // (15 - 4) / 2 = 5.5.
    EXPECT_TRUE(clip->PlaceEffect(1, 1, "/lib/effects/fade.alb", 0.0, 4.0, 4.0));
    CLibReplaceInfo info;
    // The record and positions arrays are handed over, so both are made with new[]. Group 1 sets
    // no more than its record and keeps the allocator's identical 1, count 0 and null positions,
    // which gives the file one group with positions and one without.
    CTextInfoExt* texts = info.AllocTextGroups(2);
    texts[0].group.record = textRecord("Title", 0x11);
    texts[0].group.identical = 0;
    texts[0].group.count = 2;
    texts[0].group.positions = new std::int32_t[2]{3, 7};
    texts[1].group.record = textRecord("", 0x22);
    CSourceInfoExt** sources = info.AllocSourceInfos(2);
    sources[0]->setRecord(sourceRecord(0x3F800000u, 2, 10, 19, 1.0f, 2.0f));
    sources[1]->setRecord(sourceRecord(0x40000000u, -1, 20, 29, 2.0f, -1.0f));
    clip->SetEffectInfo(1, info);
    // The slot has taken the groups and the source objects and left null in their place, so info
    // no longer refers to them when it goes out of scope.
    EXPECT_EQ(info.text_groups, nullptr);
    EXPECT_EQ(info.source_infos[0], nullptr);
    // Now the value differs from its record, whose text stays empty; reading both back shows that
    // the file keeps them apart.
    clip->effects[1].textValues[1] = "Credits";
    clip->effects[1].reserved = 0xDEADBEEF;
    clip->effects[1].soundVolume = 0.5f;
    return clip;
}

TEST(MovieProjectFileTest, TextsAndSourcesReadBackFieldByField) {
    CMovieProject project;
    project.musicPath = "/music/ß.wav";
    project.musicVolume = 0.25f;
    project.clips.push_back(clipWithTextsAndSources());
    const auto bytes = project.Store();
    // Header 15 + 13 of music path, tag 18, clip fields 45 + 24 ("/home/u/pictures/é.jpg"
    // is 23 bytes), two empty slots 90, the set slot 45 + 21 of path, texts
    // (4 + 109 + 1 + 2 + 8 + 8 value) + (4 + 104 + 1 + 2 + 8 value), sources 2 x 34.
    const std::size_t texts = (4 + 109 + 1 + 2 + 8 + 1 + 5) + (4 + 104 + 1 + 2 + 1 + 7);
    // In the text sum, 4 is a record's length, 1 its identical flag, 2 the count and 8 the two
    // positions; each value is a length byte and its text. That is 130 + 119 = 249, for 587 bytes
    // in all. A source's 34 are 16 of box, 2 of slot and 16 of frames and times.
    EXPECT_EQ(bytes.size(), 15 + 13 + 18 + 45 + 23 + 90 + 45 + 21 + texts + 2 * 34);

    CMovieProject back;
    ASSERT_TRUE(back.Load(bytes.data(), bytes.size()));
    EXPECT_EQ(back.musicPath, "/music/ß.wav");
    EXPECT_EQ(back.musicVolume, 0.25f);
    ASSERT_EQ(back.clips.size(), 1u);
    const CMovieRecord& clip = *back.clips[0];
    EXPECT_EQ(clip.path, "/home/u/pictures/é.jpg");
    const CEffectRecord& e = clip.effects[1];
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.path, "/lib/effects/fade.alb");
    EXPECT_EQ(e.GetFolder(), "/lib/effects");
    EXPECT_EQ(e.start, 5.5);
    EXPECT_EQ(e.duration, 4.0);
    EXPECT_EQ(e.span, 4.0);
    EXPECT_EQ(e.reserved, 0xDEADBEEFu);
    EXPECT_EQ(e.soundVolume, 0.5f);
    ASSERT_EQ(e.textCount, 2);
    ASSERT_EQ(e.textValues.size(), 2u);
    EXPECT_EQ(e.textValues[0], "Title");
    EXPECT_EQ(e.textValues[1], "Credits");
    const TEXT_GROUP& g0 = e.texts[0].group;
    EXPECT_EQ(std::memcmp(g0.record, project.clips[0]->effects[1].texts[0].group.record, 109), 0);
    EXPECT_EQ(g0.identical, 0);
    ASSERT_EQ(g0.count, 2);
    EXPECT_EQ(g0.positions[0], 3);
    EXPECT_EQ(g0.positions[1], 7);
    EXPECT_EQ(e.texts[1].group.identical, 1);
    EXPECT_EQ(e.texts[1].group.count, 0);
    EXPECT_EQ(e.texts[1].viewText(), "");
    // Sources: the stored fields as written, the others as a record made
    // from the box (the wanted box a copy of the found one, scales 1.0).
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(e.sources[i], nullptr);
        const std::uint8_t* r = e.sources[i]->viewRecord();
        const std::uint8_t* o = project.clips[0]->effects[1].sources[i]->viewRecord();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::memcmp(r + 0, o + 0, 8), 0);     // scales 1.0
        EXPECT_EQ(std::memcmp(r + 8, "\0\0\0\0\0\0\0\0", 8), 0);
        EXPECT_EQ(std::memcmp(r + 16, o + 16, 16), 0);  // the box found
        EXPECT_EQ(std::memcmp(r + 32, o + 16, 16), 0);  // the wanted box, its copy
        EXPECT_EQ(std::memcmp(r + 48, o + 48, 2), 0);   // the slot
        EXPECT_EQ(std::memcmp(r + 50, o + 48, 2), 0);   // and its copy
        EXPECT_EQ(std::memcmp(r + 52, o + 52, 24), 0);  // tag, entity, frames, times
    }
    EXPECT_EQ(back.Store(), bytes);
    expectEveryTruncationFails(bytes);
}

TEST(MovieProjectFileTest, BadCountsAndLengthsFailBeforeAnythingIsMade) {
    CMovieProject project;
    project.clips.push_back(clipWithTextsAndSources());
    const auto good = project.Store();
    // Offsets in the file: the set slot starts after header 15, tag 18,
    // clip fields 45 + 23 (path) and slot 0 (45).
    const std::size_t slot1 = 15 + 18 + 45 + 23 + 45;
    // Type 4, path 1 + 21, three doubles 24, reserved 4 and volume 4 lead to the text count at 146
    // + 58 = 204. The offsets below build on it, so a change to the fixture's strings moves them
    // too.
    const std::size_t text_count_at = slot1 + 4 + 1 + 21 + 24 + 4 + 4;
    const std::size_t text_length_at = text_count_at + 4;
    const std::size_t value_count_at = text_length_at + 4 + 109 + 1;
    const std::size_t source_count_at = text_count_at + 4 + (4 + 109 + 1 + 2 + 8 + 6) + (4 + 104 + 1 + 2 + 8);
    auto with = [&](std::size_t at, std::vector<std::uint8_t> patch) {
        std::vector<std::uint8_t> b = good;
        std::copy(patch.begin(), patch.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        platform::ArchiveError error;
    };
    // A count or length that could be real but needs more than the bytes left ends as EndOfFile;
    // an impossible one ends as BadFormat. Text length 110 is of the second sort: the bytes are
    // there, but the record's own length makes it 104 + 5 = 109. The clip count is two bytes at
    // 13; the patch's other two land on the tag's FF FF and change nothing. Offset 15 + 6 is the
    // first letter of the class name.
    const Case cases[] = {
        {"a clip count past the bytes", with(13, {0xFF, 0xFF, 0xFF, 0xFF}), platform::ArchiveError::EndOfFile},
        {"a huge text count", with(text_count_at, {0xFF, 0xFF, 0xFF, 0x7F}), platform::ArchiveError::EndOfFile},
        {"a text record below 104", with(text_length_at, {103, 0, 0, 0}), platform::ArchiveError::BadFormat},
        {"a text record past the bytes", with(text_length_at, {0, 0, 0, 0x40}), platform::ArchiveError::EndOfFile},
        {"a text length not its own", with(text_length_at, {110, 0, 0, 0}), platform::ArchiveError::BadFormat},
        {"a negative value count", with(value_count_at, {0xFF, 0xFF}), platform::ArchiveError::BadFormat},
        {"a value count past the bytes", with(value_count_at, {0xFF, 0x7F}), platform::ArchiveError::EndOfFile},
        {"three sources", with(source_count_at, {3, 0, 0, 0}), platform::ArchiveError::BadFormat},
        {"a negative source count", with(source_count_at, {0xFF, 0xFF, 0xFF, 0xFF}), platform::ArchiveError::BadFormat},
        {"another class", with(15 + 6, {'X'}), platform::ArchiveError::BadClass},
    };
    {
        // The offsets above point where they say.
        ASSERT_EQ(good[text_count_at], 2);
        ASSERT_EQ(good[text_length_at], 109);
        ASSERT_EQ(good[value_count_at], 2);
        ASSERT_EQ(good[source_count_at], 2);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Archive ar(c.bytes.data(), c.bytes.size());
        CMovieProject back;
        EXPECT_FALSE(back.Serialize(ar));
        EXPECT_EQ(ar.error(), c.error);
        EXPECT_TRUE(back.clips.empty());
    }
}

TEST(MovieRecordTest, AMovieClipsEffectsKeepToTheirGap) {
    struct Case {
        const char* what;
        double position, span;
        bool placed;
        double start;
    };
    // A clip from 2 s to 12 s with an opening effect over [2, 4) and an
    // ending one over [9, 12): slot 1's gap is [4, 9).
    const Case cases[] = {
        {"exactly the gap's length", 6.0, 5.0, true, 4.0},
        {"longer than the gap", 4.0, 5.5, false, 0.0},
        {"past the gap's end", 7.0, 3.0, true, 6.0},
        {"before the gap's start", 1.0, 2.0, true, 4.0},
        {"inside", 5.0, 1.0, true, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMovieRecord clip;
        clip.start = 2.0;
        clip.length = clip.baseLength = 10.0;
        ASSERT_TRUE(clip.PlaceEffect(0, 0, "a/open.alb", 2.0, 2.0, 2.0));
        ASSERT_TRUE(clip.PlaceEffect(2, 3, "a/end.alb", 9.0, 3.0, 3.0));
        double lo = 0, hi = 0;
        ASSERT_TRUE(clip.GetGap(1, lo, hi));
        EXPECT_EQ(lo, 4.0);
        EXPECT_EQ(hi, 9.0);
        // An effect that fits is moved, not refused: its start is held between the gap's start and
        // the gap's end less the span. At 7 with span 3 it would reach 10, past 9, so it starts at
        // 9 - 3 = 6; at 1 it moves up to 4. Span 5.5 exceeds the gap's 5 and leaves the slot
        // unused.
        EXPECT_EQ(clip.PlaceEffect(1, 1, "b/scene.alb", c.position, c.span, c.span), c.placed);
        if (c.placed) {
            EXPECT_EQ(clip.GetEffectStart(1), c.start);
            EXPECT_EQ(clip.GetEffectFolder(1), "b");
            EXPECT_FALSE(clip.PlaceEffect(1, 1, "b/scene.alb", c.position, c.span, c.span));  // used
        } else {
            EXPECT_EQ(clip.GetEffectType(1), -1);
        }
        EXPECT_EQ(clip.length, 10.0);  // a movie clip's length stays
    }
    CMovieRecord clip;
    clip.start = 2.0;
    clip.length = 10.0;
    // Slot 0 lines up with the clip's start, slot 1 with its middle, 2 + (10 - 4) / 2 = 5, and
    // slot 2 with its end, 12 - 4 = 8. Slot 3 is out of range, which -1 reports.
    EXPECT_EQ(clip.GetAlignedStart(0, 4.0), 2.0);
    EXPECT_EQ(clip.GetAlignedStart(1, 4.0), 5.0);
    EXPECT_EQ(clip.GetAlignedStart(2, 4.0), 8.0);
    EXPECT_EQ(clip.GetAlignedStart(3, 4.0), -1.0);
    EXPECT_EQ(clip.GetEffectFolder(0), "");
}

TEST(MovieRecordTest, AStillGrowsWithItsEffectsAndKeepsItsGrowth) {
    auto s = still("a.jpg", 15.0);
    ASSERT_TRUE(s->PlaceEffect(1, 1, "e/scene.alb", 0.0, 4.0, 1.0));
    EXPECT_EQ(s->length, 15.0);
    EXPECT_EQ(s->GetEffectStart(1), 5.5);
    EXPECT_EQ(s->GetEffectSpan(1), 4.0);  // a still's span is its duration

    auto grown = still("b.jpg", 15.0);
    ASSERT_TRUE(grown->PlaceEffect(0, 0, "e/open.alb", 3.0, 6.0, 6.0));
    ASSERT_TRUE(grown->PlaceEffect(1, 1, "e/scene.alb", 3.0, 5.0, 5.0));
    ASSERT_TRUE(grown->PlaceEffect(2, 3, "e/end.alb", 3.0, 7.0, 7.0));
    // 6 + 5 + 7 = 18 is more than the 15 it began with, so the still is stretched to hold the
    // three end to end; the 3.0 positions have no effect. The ending then starts at 18 - 7 = 11.
    EXPECT_EQ(grown->length, 18.0);
    EXPECT_EQ(grown->baseLength, 18.0);
    EXPECT_EQ(grown->GetEffectStart(0), 0.0);
    EXPECT_EQ(grown->GetEffectStart(2), 11.0);
    EXPECT_EQ(grown->GetEffectStart(1), 6.0);  // (6 + 11 - 5) / 2
    // Set away from the empty slot's 1.0 and 0, because ClearEffect empties the effect but leaves
    // these two with the slot.
    grown->effects[1].soundVolume = 0.3f;
    grown->effects[1].reserved = 9;
    grown->ClearEffect(1);
    EXPECT_EQ(grown->length, 18.0);
    EXPECT_EQ(grown->baseLength, 18.0);
    const CEffectRecord& e = grown->effects[1];
    EXPECT_EQ(e.type, -1);
    EXPECT_EQ(e.path, "");
    EXPECT_EQ(e.start + e.duration + e.span, 0.0);
    EXPECT_EQ(e.soundVolume, 0.3f);
    EXPECT_EQ(e.reserved, 9u);
}

TEST(MovieRecordTest, SlotsOwnWhatTheyAreGivenAndCopiesTakeNone) {
    auto clip = clipWithTextsAndSources();
    // A copy takes such fields as type, path and start but begins with no texts or sources, so the
    // original stays their one owner and nothing is freed twice.
    const CEffectRecord copy(clip->effects[1]);
    EXPECT_EQ(copy.type, 1);
    EXPECT_EQ(copy.path, "/lib/effects/fade.alb");
    EXPECT_EQ(copy.start, 5.5);
    EXPECT_EQ(copy.textCount, -1);
    EXPECT_EQ(copy.texts, nullptr);
    EXPECT_TRUE(copy.textValues.empty());
    EXPECT_EQ(copy.sources[0], nullptr);
    // A second set replaces the first (freed once; the sanitizers watch).
    CLibReplaceInfo info;
    info.AllocTextGroups(1)[0].group.record = textRecord("Again", 0);
    // Three are made though a slot holds two, and none gets a record: the slot takes the objects
    // themselves, with or without one.
    info.AllocSourceInfos(3);
    clip->SetEffectInfo(1, info);
    EXPECT_EQ(clip->effects[1].textCount, 1);
    EXPECT_EQ(clip->effects[1].textValues[0], "Again");
    EXPECT_NE(clip->effects[1].sources[1], nullptr);
    EXPECT_NE(info.source_infos[2], nullptr);  // a third stays the record's
    clip->ClearEffect(1);
    EXPECT_EQ(clip->effects[1].texts, nullptr);
    EXPECT_EQ(clip->effects[1].sources[0], nullptr);
}

}  // namespace
