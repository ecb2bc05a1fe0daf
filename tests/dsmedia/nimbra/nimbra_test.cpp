// Nimbra's media object: its types, its streaming and stamps, and the
// module's entry points.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsmedia/nimbra/nimbra_dmo.h"

namespace {

using namespace platform::media;
using dsmedia::nimbra::CNimbraDmo;

// A CNimbraDmo is driven by direct calls in the order a host must keep: set the input type, read
// the output type it offers and set that back, allocate resources, then alternate processInput and
// processOutput. The object holds a single frame, so each one has to be taken out before the next
// is accepted. Buffers are reference counted, and each test releases those it creates. The
// module's entry points are checked last, through the object and lock counts and the registration
// they share. Both codes keep their first letter in the lowest byte.
constexpr std::uint32_t JPEG = 0x6765706Au, MJPG = 0x47504A4Du;

// A subtype of 0 leaves the null Guid, which stands for any subtype. The compression field says
// JPEG whatever the subtype, so a refusal of MJPG can only come from the subtype.
MediaType inputType(std::uint32_t subtype, std::int32_t width, std::int32_t height, std::int64_t frame_time) {
    MediaType t;
    t.major = mediaTypeVideo();
    t.subtype = subtype ? fourccSubtype(subtype) : Guid{};
    t.format_type = formatVideoInfo();
    VideoInfo v;
    v.width = width;
    v.height = height;
    v.bit_count = 24;
    v.compression = JPEG;
    v.frame_time = frame_time;
    writeVideoInfo(v, &t.format);
    return t;
}

TEST(NimbraTest, InputAndOutputTypes) {
    CNimbraDmo dmo;
    // Before the input, no output type.
    MediaType out;
    EXPECT_EQ(dmo.outputType(0, 0, &out), DMO_E_TYPE_NOT_SET);
    EXPECT_EQ(dmo.inputType(0, 0, &out), DMO_E_NO_MORE_ITEMS);
    MediaType wrong_output = inputType(MJPG, 320, 240, 666666);
    wrong_output.subtype = fourccSubtype(MJPG);
    // No output type can be accepted yet, since the one on offer is built from the input's size.
    EXPECT_EQ(dmo.setOutputType(0, &wrong_output, false), DMO_E_TYPE_NOT_ACCEPTED);
    // "MJPG" in is refused, "jpeg" and any subtype are taken.
    const MediaType mjpg = inputType(MJPG, 320, 240, 666666);
    EXPECT_EQ(dmo.setInputType(0, &mjpg, true), DMO_E_TYPE_NOT_ACCEPTED);
    const MediaType any = inputType(0, 320, 240, 666666);
    // The last argument true only asks and sets nothing. Had this call set the type, the different
    // one set next would be refused.
    EXPECT_EQ(dmo.setInputType(0, &any, true), MO_S_OK);
    const MediaType jpeg = inputType(JPEG, 320, 240, 666666);
    ASSERT_EQ(dmo.setInputType(0, &jpeg, false), MO_S_OK);
    // Once set, only the identical type.
    EXPECT_EQ(dmo.setInputType(0, &any, true), DMO_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(dmo.setInputType(0, &jpeg, true), MO_S_OK);

    EXPECT_EQ(dmo.outputType(0, 1, &out), DMO_E_NO_MORE_ITEMS);
    // A null pointer only asks whether the index exists.
    EXPECT_EQ(dmo.outputType(0, 0, nullptr), MO_S_OK);
    ASSERT_EQ(dmo.outputType(0, 0, &out), MO_S_OK);
    EXPECT_EQ(out.major, mediaTypeVideo());
    EXPECT_EQ(out.subtype, guidFromText("{47504A4D-0000-0010-8000-00AA00389B71}"));
    EXPECT_FALSE(out.fixed_size_samples);
    EXPECT_FALSE(out.temporal_compression);
    // Two bytes per pixel, 153,600 here, serve as the sample size although the header says 24
    // bits. Compressed frames vary in length, hence no fixed size.
    EXPECT_EQ(out.sample_size, 320u * 240 * 2);
    EXPECT_EQ(out.format_type, formatVideoInfo());
    // The 100-byte format block, byte by byte.
    std::vector<std::uint8_t> want(100, 0);
    // Writes the lowest byte first, whatever the machine's order: 666666 is 0x000A2C2A and becomes
    // 2A 2C 0A 00.
    auto put = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) want[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(40, 666666);
    // The bitmap header starts at offset 48 and is 40 bytes long, so it ends at 88, where three
    // more words bring the block to 100.
    put(48, 40);
    put(52, 320);
    put(56, 240);
    want[60] = 1;
    want[62] = 24;
    put(64, MJPG);
    put(68, 320 * 240 * 2);
    put(88, 0xF800);
    put(92, 0x07E0);
    put(96, 0x001F);
    EXPECT_EQ(out.format, want);
    // Another size is refused, the offered type taken.
    MediaType other = out;
    VideoInfo v;
    readVideoInfo(other.format, &v);
    // Only the width changes, so the refusal is down to the size alone.
    v.width = 160;
    writeVideoInfo(v, &other.format);
    EXPECT_EQ(dmo.setOutputType(0, &other, false), DMO_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(dmo.setOutputType(0, &out, false), MO_S_OK);
    // The starting values differ from the expected answers, so a call that wrote nothing would be
    // noticed.
    std::uint32_t flags = 9, size = 0, look = 9, alignment = 0;
    EXPECT_EQ(dmo.inputStreamInfo(0, &flags), MO_S_OK);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(dmo.outputStreamInfo(0, &flags), MO_S_OK);
    EXPECT_EQ(flags, 3u);
    EXPECT_EQ(dmo.inputSizeInfo(0, &size, &look, &alignment), MO_S_OK);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(look, 0u);
    EXPECT_EQ(dmo.outputSizeInfo(0, &size, &alignment), MO_S_OK);
    EXPECT_EQ(size, 320u * 240 * 2);
    EXPECT_EQ(alignment, 1u);
}

// Frames pass whole with their stamps: 1/15 s frames at 0 and 666,666.
TEST(NimbraTest, FramesPassWholeWithRunningStamps) {
    CNimbraDmo dmo;
    // 16 x 8 x 2 gives a sample size of 256, small enough to test frames on both sides of it.
    const MediaType jpeg = inputType(JPEG, 16, 8, 666666);
    ASSERT_EQ(dmo.setInputType(0, &jpeg, false), MO_S_OK);
    MediaType out;
    ASSERT_EQ(dmo.outputType(0, 0, &out), MO_S_OK);
    ASSERT_EQ(dmo.setOutputType(0, &out, false), MO_S_OK);
    ASSERT_EQ(dmo.allocateStreamingResources(), MO_S_OK);
    OutputBuffer desc;
    std::uint32_t status = 0;
    // Nothing held: S_FALSE.
    MediaBuffer* target = MediaBuffer::create(1024);
    desc.buffer = target;
    // MO_S_FALSE is a success code: having no frame is not an error.
    EXPECT_EQ(dmo.processOutput(0, 1, &desc, &status), MO_S_FALSE);
    // An empty buffer is not taken.
    MediaBuffer* empty = MediaBuffer::create(4);
    // The buffer has room for 4 bytes but a length of 0, and the length decides.
    EXPECT_EQ(dmo.processInput(0, empty, 0, 0, 0), DMO_E_NOTACCEPTING);
    empty->release();
    // Frame sizes: below the sample size (256) and above it (the whole
    // frame passes, not cut to the sample size).
    const std::size_t sizes[] = {100, 900};
    std::int64_t stamp = 0;
    for (std::size_t n : sizes) {
        MediaBuffer* in = MediaBuffer::create(n);
        // The pattern depends on n, so a frame left from the pass before would not match: the
        // first byte is 100, then 132.
        for (std::size_t i = 0; i < n; ++i) in->data()[i] = static_cast<std::uint8_t>(i * 7 + n);
        in->setLength(n);
        // The stamp 12345 does not reach the output, where the time is counted up from 0 by the
        // frame time.
        ASSERT_EQ(dmo.processInput(0, in, 0, 12345, 1), MO_S_OK);
        std::uint32_t accepting = 1;
        dmo.inputStatus(0, &accepting);
        EXPECT_EQ(accepting, 0u);
        // A second frame is turned away until processOutput has taken the first.
        EXPECT_EQ(dmo.processInput(0, in, 0, 0, 0), DMO_E_NOTACCEPTING);
        // Cleared so that the length checked below must come from processOutput.
        target->setLength(0);
        ASSERT_EQ(dmo.processOutput(0, 1, &desc, &status), MO_S_OK);
        ASSERT_EQ(target->length(), n);
        EXPECT_EQ(std::memcmp(target->data(), in->data(), n), 0);
        EXPECT_EQ(desc.status, MO_OUTPUT_SYNCPOINT | MO_OUTPUT_TIME | MO_OUTPUT_TIMELENGTH);
        EXPECT_EQ(desc.time, stamp);
        EXPECT_EQ(desc.time_length, 666666);
        stamp += 666666;
        dmo.inputStatus(0, &accepting);
        EXPECT_EQ(accepting, 1u);
        in->release();
    }
    // A buffer below the sample size is refused.
    MediaBuffer* small = MediaBuffer::create(100);
    MediaBuffer* in = MediaBuffer::create(10);
    in->setLength(10);
    dmo.processInput(0, in, 0, 0, 0);
    OutputBuffer small_desc;
    small_desc.buffer = small;
    // The held frame has only 10 bytes and would fit into 100, but the room is measured against
    // the sample size of 256. The refused call keeps the frame, which is still there for the next
    // processOutput.
    EXPECT_EQ(dmo.processOutput(0, 1, &small_desc, &status), MO_E_INVALIDARG);
    // A discontinuity starts the stamps again.
    dmo.discontinuity(0);
    target->setLength(0);
    // The held frame survives the discontinuity too. Without the restart its stamp would be 2 x
    // 666666, or 1333332.
    EXPECT_EQ(dmo.processOutput(0, 1, &desc, &status), MO_S_OK);
    EXPECT_EQ(desc.time, 0);
    in->release();
    small->release();
    target->release();
}

TEST(NimbraTest, ModuleEntryPoints) {
    using namespace dsmedia::nimbra;
    CNimbraClassFactory* factory = nullptr;
    EXPECT_EQ(nimbraGetClassObject(nimbraClassId(), nullptr), MO_E_POINTER);
    EXPECT_EQ(nimbraGetClassObject(guidFromText("{00000000-0000-0000-0000-000000000001}"), &factory),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    ASSERT_EQ(nimbraGetClassObject(nimbraClassId(), &factory), MO_S_OK);
    ASSERT_NE(factory, nullptr);
    // The factory just handed out does not keep the module loaded; only live objects and server
    // locks do.
    EXPECT_EQ(nimbraCanUnloadNow(), MO_S_OK);
    {
        // The block ends the object's life, which brings the count back to zero for the check
        // after it.
        auto object = factory->createInstance();
        EXPECT_EQ(nimbraCanUnloadNow(), MO_S_FALSE);
    }
    EXPECT_EQ(nimbraCanUnloadNow(), MO_S_OK);
    factory->lockServer(true);
    EXPECT_EQ(nimbraCanUnloadNow(), MO_S_FALSE);
    factory->lockServer(false);
    EXPECT_EQ(nimbraCanUnloadNow(), MO_S_OK);
    // Registration: found by category and types, gone after unregistering.
    EXPECT_EQ(nimbraGetClassObject(guidFromText("{8D19B15B-51C8-4913-A8BE-8F3B16FDBF81}"), &factory), MO_S_OK);
    EXPECT_EQ(nimbraRegisterServer(), MO_S_OK);
    EXPECT_TRUE(isMediaObjectRegistered(nimbraClassId()));
    // The search goes by category and both subtypes, not by class id, so it finds the object only
    // if registration stored its types.
    EXPECT_NE(createMediaObject(categoryVideoDecoder(), fourccSubtype(JPEG), fourccSubtype(MJPG)), nullptr);
    EXPECT_EQ(nimbraUnregisterServer(), MO_S_OK);
    EXPECT_FALSE(isMediaObjectRegistered(nimbraClassId()));
    EXPECT_EQ(createMediaObject(categoryVideoDecoder(), fourccSubtype(JPEG), fourccSubtype(MJPG)), nullptr);
}

}  // namespace
