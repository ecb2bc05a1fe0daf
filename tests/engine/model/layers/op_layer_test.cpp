// Operation layers, their lists and the spot-colour layer: stored bytes
// through a real object file, the store, the colour and the replay counts.
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/core/byte_order.h"
#include "engine/model/graphics/lens.h"
#include "engine/model/graphics/rtop.h"
#include "engine/model/layers/op_layer.h"
#include "engine/model/layers/spot_color_layer.h"
#include "engine/pixels/store/pix_store.h"
#include "engine/pixels/tiles/tile.h"
#include "support/object_round_trip.h"

namespace {

// Checks operation layers, their lists, spot colours and spot-colour layers in two ways. The
// round-trip tests build objects inside a callback, take their stored bytes there, then reopen the
// file and compare the loaded objects with those bytes. The other tests work on objects in memory
// and delete them by hand, holders before the members they hold. The helpers build the spot
// objects and the expected layer bytes, so a change to the stored layout shows up as a byte
// difference.
const std::string NAME_63(63, 'q');

// Builds a spot colour from its class id and its body and link sizes. The caller gets a plain new
// object, so it must delete it or hand it to the file writer.
SPOT_COLOR* newSpotColor(const char* name) {
    auto* spot = new SPOT_COLOR(nullptr, ImplConstr::detached(SPOT_COLOR::CLASS_ID, SPOT_COLOR::BODY_SIZE,
                                                              SPOT_COLOR::LINK_SIZE));
    spot->setName(name);
    return spot;
}

// Makes a layer ten pixels by ten, as box edges are inclusive (9 - 0 + 1). The type decides
// whether a display colour exists: GRAY8 still returns a layer but leaves a failure status, which
// the caller must take before checking for no failure.
SPOT_COLOR_LAYER* newSpotLayer(Otype type, const SPOT_COLOR* spot) {
    return new SPOT_COLOR_LAYER(type, BBOX(0, 0, 9, 9), spot,
                                ImplConstr::detached(SPOT_COLOR_LAYER::CLASS_ID, SPOT_COLOR_LAYER::BODY_SIZE,
                                                     SPOT_COLOR_LAYER::LINK_SIZE));
}

// The op layer's own part of a stored body (stored offsets 88 to 143).
std::vector<std::uint8_t> layerPart(const BBOX& bounder) {
    // 56 bytes is the 144-byte body less the 88 bytes that come before this part. Starting from
    // zeros covers every byte not set below, so those are compared too.
    std::vector<std::uint8_t> b(56, 0);
    // Three boxes of four values in the order top, left, right, bottom. The first is the bounder
    // box; the other two are empty in a new layer, written as 0, 0, -1, -1, because inclusive
    // edges give a width of -1 - 0 + 1 = 0.
    const std::int32_t boxes[12] = {bounder.top, bounder.left, bounder.right, bounder.bottom, 0, 0, -1, -1,
                                    0,           0,            -1,           -1};
    // Fills bytes 0 to 47. The cast turns -1 into 0xFFFFFFFF, so an empty box's right and bottom
    // edges are stored as four 0xFF bytes each.
    for (int i = 0; i < 12; ++i) putU32(b.data() + 4 * i, static_cast<std::uint32_t>(boxes[i]));
    // Byte 52 of this part is stored offset 88 + 52 = 140.
    b[52] = 1;  // made by a constructor
    return b;
}

class OpLayerTest : public ObjectRoundTripTest {};

// Writes a list with two layers, the first holding an RTOP and a lens, then loads the layer and
// the list by id and compares their bodies with the bytes taken before writing.
TEST_F(OpLayerTest, LayerAndListRoundTripWithTheirBytes) {
    std::vector<std::uint8_t> body_before, list_before;
    const std::vector<std::int32_t> ids = writeObjectsMadeBy("layers", [&](PERS_OBJECT_FILE*) {
        OP_LAYER* layer = OP_LAYER::create(CMYKA8, BBOX(2, 3, 41, 20));
        layer->setName("ink layer");
        LENS* lens = new LENS();
        RTOP* rtop = RTOP::create();
        layer->appendGraphic(rtop);
        layer->appendGraphic(lens);
        OP_LAYER* second = OP_LAYER::create(RGBA8, BBOX());
        OP_LAYER_LIST* list = OP_LAYER_LIST::create("test");
        list->addAtEnd(layer);
        list->addAtEnd(second);
        EXPECT_NO_FAILURE();
        body_before = storedBody(layer);
        list_before = storedBody(list);
        // The ids come back in this order, so ids[0] is the list and ids[1] the first layer.
        // Reordering the vector means changing the lookups below.
        return std::vector<PERS_OBJECT*>{list, layer, second, lens, rtop};
    });
    // Must stop the test on a wrong size, since the next line steps 88 bytes into the vector and
    // would run past the end of a shorter one.
    ASSERT_EQ(body_before.size(), 144u);
    const std::vector<std::uint8_t> part(body_before.begin() + 88, body_before.end());
    EXPECT_EQ(part, layerPart(BBOX(2, 3, 41, 20)));
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    ASSERT_EQ(ids.size(), 5u);
    file->viewObject(ids[1], &object);
    ASSERT_NO_FAILURE();
    auto* layer = dynamic_cast<OP_LAYER*>(object);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(storedBody(layer), body_before);
    EXPECT_EQ(layer->viewBodyInt32(OP_LAYER::VALUE_140_OFFSET), 0);
    EXPECT_EQ(layer->viewBody()[OP_LAYER::MADE_BYTE_OFFSET], 1);
    EXPECT_EQ(layer->viewPixelType(), CMYKA8);
    ASSERT_NE(layer->viewGraphicList(), nullptr);
    // The lens counts in both lists: two graphics in all, one of them also in the lens list.
    EXPECT_EQ(layer->viewGraphicList()->viewCount(), 2);
    EXPECT_EQ(layer->viewLensList()->viewCount(), 1);
    GRAPHIC* first = nullptr;
    Boolean found = FALSE;
    layer->viewFirstMember(&first, &found);
    ASSERT_TRUE(found);
    // The RTOP was appended first, so finding it here shows that the member order survived the
    // file.
    EXPECT_TRUE(first->isRtop());
    GRAPHIC* limit = nullptr;
    layer->viewReplayLimit(&limit);
    EXPECT_EQ(limit, nullptr);
    file->viewObject(ids[0], &object);
    auto* list = dynamic_cast<OP_LAYER_LIST*>(object);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(storedBody(list), list_before);
    EXPECT_EQ(list->viewCount(), 2);
    EXPECT_NO_FAILURE();
}

TEST_F(OpLayerTest, SpotColourAndItsLayerRoundTripWithALongName) {
    std::vector<std::uint8_t> spot_body, layer_body;
    const std::vector<std::int32_t> ids = writeObjectsMadeBy("spots", [&](PERS_OBJECT_FILE*) {
        SPOT_COLOR* spot = newSpotColor(NAME_63.c_str());
        SPOT_COLOR_LAYER* layer = newSpotLayer(RGBA8, spot);
        EXPECT_NO_FAILURE();
        spot_body = storedBody(spot);
        layer_body = storedBody(layer);
        return std::vector<PERS_OBJECT*>{layer, spot};
    });
    // The body is 64 bytes and the name 63, so copying 63 bytes leaves byte 63 as the terminating
    // zero. This is the longest name that fits with its terminator.
    std::vector<std::uint8_t> expected(64, 0);
    std::memcpy(expected.data(), NAME_63.data(), 63);
    EXPECT_EQ(spot_body, expected);
    PERS_OBJECT_FILE* file = reopen();
    PERS_OBJECT* object = nullptr;
    // The layer is loaded before the separate spot colour, so the name checked below is reached
    // through the layer's own link.
    file->viewObject(ids.at(0), &object);
    ASSERT_NO_FAILURE();
    auto* layer = dynamic_cast<SPOT_COLOR_LAYER*>(object);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(storedBody(layer), layer_body);
    ASSERT_NE(layer->viewSpotColor(), nullptr);
    EXPECT_EQ(std::string(layer->viewSpotColor()->viewName()), NAME_63) << "the copy keeps all 63 characters";
    EXPECT_EQ(storedBody(layer->viewSpotColor()), expected);
    COLOR* display = nullptr;
    layer->viewDisplayColor(&display);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(layer->isSpotColorLayer());
    file->viewObject(ids.at(1), &object);
    auto* alone = dynamic_cast<SPOT_COLOR*>(object);
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(storedBody(alone), expected);
    EXPECT_NO_FAILURE();
}

// Makes one layer per pixel type from the same spot colour and compares the display colour's raw
// bytes. The spot colour has to outlive the loop, because each pass uses it again after the
// previous layer is deleted.
TEST_F(OpLayerTest, SpotLayerDisplayColourIsRedInItsType) {
    SPOT_COLOR* spot = newSpotColor("Pantone red");
    struct CASE {
        Otype type;
        std::vector<std::uint8_t> value;  // the display colour as a pixel of the type
    };
    // Pure red: RGB (255, 0, 0); its grey level; its CMYK ink.
    RGB_COLOR red;
    red.setRGB(1.0f, 0.0f, 0.0f);
    float grey = 0.0f;
    red.getGray(&grey);
    // The cast truncates rather than rounds: a grey of 0.5 would give 127.5 and so 127. The
    // expected byte relies on the same conversion as the engine's.
    const std::uint8_t grey_byte = static_cast<std::uint8_t>(grey * 255.0f);
    // Alpha comes first in both layouts: RGBA8 is alpha 255, then red 255, green 0, blue 0; GRAYA8
    // is alpha 255, then the grey byte.
    const CASE cases[] = {{RGBA8, {255, 255, 0, 0}}, {GRAYA8, {255, grey_byte}}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.type);
        SPOT_COLOR_LAYER* layer = newSpotLayer(c.type, spot);
        ASSERT_NO_FAILURE();
        COLOR* display = nullptr;
        layer->viewDisplayColor(&display);
        ASSERT_NE(display, nullptr);
        std::uint8_t* value = nullptr;
        display->viewValue(c.type, &value);
        // Reads as many bytes as the expected value has, four for RGBA8 and two for GRAYA8, so
        // each row must list a whole pixel of its type.
        EXPECT_EQ(std::vector<std::uint8_t>(value, value + c.value.size()), c.value);
        delete layer;
    }
    // Strictly between the ends, so neither a black nor a white display colour could have passed
    // the GRAYA8 row.
    EXPECT_GT(grey_byte, 0);
    EXPECT_LT(grey_byte, 255);
    SPOT_COLOR_LAYER* cmyk = newSpotLayer(CMYKA8, spot);
    COLOR* display = nullptr;
    cmyk->viewDisplayColor(&display);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->viewModel(), CMYKA8);
    delete cmyk;
    // Type 2 has no display colour; the layer is still made.
    SPOT_COLOR_LAYER* mask = newSpotLayer(GRAY8, spot);
    EXPECT_EQ(std::string(statusMessage()), "color is not supported");
    EXPECT_EQ(takeCode(), SPOT_COLOR_NOT_SUPPORTED);
    ASSERT_NE(mask, nullptr);
    // display still holds the CMYK layer's non-null pointer, so a null afterwards shows that the
    // call wrote it.
    mask->viewDisplayColor(&display);
    EXPECT_EQ(display, nullptr);
    EXPECT_NE(mask->viewSpotColor(), nullptr);
    delete mask;
    delete spot;
}

TEST_F(OpLayerTest, StoreColourAndCounts) {
    OP_LAYER* layer = OP_LAYER::create(RGBA8, BBOX(0, 0, 19, 9));
    ASSERT_NO_FAILURE();
    PIX_STORE* store = nullptr;
    Boolean is_new = FALSE;
    // The first request makes the store and reports it as new; the second, at the same factor,
    // must return the same pointer with the flag cleared.
    layer->viewCurrPixStore(&store, 1, &is_new);
    ASSERT_NO_FAILURE();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(is_new);
    BBOX box;
    store->viewBBox(&box);
    EXPECT_EQ(box, BBOX(0, 0, 19, 9));
    PIX_STORE* again = nullptr;
    layer->viewCurrPixStore(&again, 1, &is_new);
    EXPECT_EQ(again, store);
    EXPECT_FALSE(is_new);

    // A colour of the asked model stays (not reset to black).
    RGB_COLOR blue;
    blue.setRGB(0.0f, 0.0f, 1.0f);
    layer->setColor(&blue);
    layer->convertPixelTypeTo(RGBA8);
    COLOR* colour = nullptr;
    layer->viewColor(&colour);
    ASSERT_NE(colour, nullptr);
    EXPECT_TRUE(colour->isEqual(&blue));
    // A different model does change the colour: both it and the layer's pixel type become GRAYA8.
    layer->convertPixelTypeTo(GRAYA8);
    layer->viewColor(&colour);
    EXPECT_EQ(colour->viewModel(), GRAYA8);
    EXPECT_EQ(layer->viewPixelType(), GRAYA8);

    OP_LAYER* empty = OP_LAYER::create(RGBA8, BBOX());
    PIX_STORE* empty_store = nullptr;
    empty->viewCurrPixStore(&empty_store, 1, &is_new);
    ASSERT_NO_FAILURE();
    ASSERT_NE(empty_store, nullptr);
    // Starts as a six by six box, so the zero sizes below can only come from viewBBox.
    BBOX empty_box(0, 0, 5, 5);
    empty_store->viewBBox(&empty_box);
    EXPECT_EQ(empty_box.viewWidth(), 0);
    EXPECT_EQ(empty_box.viewHeight(), 0);

    // Replay steps: a stranger as the last layer counts every layer.
    RTOP* rtop = RTOP::create();
    layer->appendGraphic(rtop);
    OP_LAYER_LIST* list = OP_LAYER_LIST::create("test");
    list->addAtEnd(layer);
    list->addAtEnd(empty);
    OP_LAYER* stranger = OP_LAYER::create(RGBA8, BBOX());
    // The stranger is never met in the list, so the count runs to the end and equals the count
    // through the last layer, empty. Stopping at the first layer gives just that layer's own
    // steps.
    const std::int32_t all = list->countReplayStepsThrough(stranger);
    EXPECT_EQ(all, list->countReplayStepsThrough(empty));
    EXPECT_EQ(list->countReplayStepsThrough(layer), layer->countReplaySteps());
    layer->setReplayLimit(rtop, FALSE);
    GRAPHIC* limit = nullptr;
    layer->viewReplayLimit(&limit);
    EXPECT_EQ(limit, rtop);
    EXPECT_TRUE(layer->isHeld());
    // A null limit clears the earlier one and the layer is no longer held.
    layer->setReplayLimit(nullptr, FALSE);
    layer->viewReplayLimit(&limit);
    EXPECT_EQ(limit, nullptr);
    EXPECT_FALSE(layer->isHeld());
    EXPECT_NO_FAILURE();
    // Taken apart from the outside in: the list lets go of its layers, then the layers go, then
    // the graphic. Deleting a layer does not delete its members, so rtop needs its own delete.
    list->removeAll();
    delete list;
    delete stranger;
    delete empty;
    delete layer;
    delete rtop;
}

TEST_F(OpLayerTest, DuplicateCopiesMembersColourAndFields) {
    OP_LAYER* layer = OP_LAYER::create(RGBA8, BBOX(0, 0, 5, 5));
    layer->setName("top");
    RGB_COLOR green;
    green.setRGB(0.0f, 1.0f, 0.0f);
    layer->setColor(&green);
    RTOP* rtop = RTOP::create();
    layer->appendGraphic(rtop);
    GRAPHIC* copy = nullptr;
    Boolean is_new = FALSE;
    layer->duplicate(nullptr, &copy, &is_new);
    ASSERT_NO_FAILURE();
    auto* dup = dynamic_cast<OP_LAYER*>(copy);
    ASSERT_NE(dup, nullptr);
    EXPECT_TRUE(is_new);
    EXPECT_EQ(storedBody(dup), storedBody(layer)) << "name, boxes, offsets 140 and 144";
    COLOR* colour = nullptr;
    dup->viewColor(&colour);
    EXPECT_TRUE(colour->isEqual(&green));
    ASSERT_EQ(dup->viewGraphicList()->viewCount(), 1);
    GRAPHIC* member = nullptr;
    Boolean found = FALSE;
    dup->viewFirstMember(&member, &found);
    ASSERT_NE(member, nullptr);
    // The copy holds a new member rather than sharing rtop, and that member's parent is the copy.
    // It therefore needs a delete of its own, after dup.
    EXPECT_NE(member, rtop);
    EXPECT_EQ(member->viewParent(), dup);
    delete dup;
    delete member;
    delete layer;
    delete rtop;
}

// Puts the same two graphics in a group and a layer in opposite orders. Although appending to the
// layer changes a graphic's parent, the group still walks a then b.
TEST_F(OpLayerTest, GroupAndLayerWalkTheirMembersAlike) {
    GROUP* group = GROUP::create();
    OP_LAYER* layer = OP_LAYER::create(RGBA8, BBOX());
    RTOP* a = RTOP::create();
    RTOP* b = RTOP::create();
    group->addMember(a);
    group->addMember(b);
    layer->appendGraphic(b);  // b's parent becomes the layer
    layer->appendGraphic(a);
    ASSERT_NO_FAILURE();
    GRAPHIC* member = nullptr;
    Boolean found = FALSE;
    group->viewFirstMember(&member, &found);
    EXPECT_EQ(member, a);
    // Saves the cursor while it stands on a. The nested walk moves on to b; the pop puts the
    // cursor back on a, so the next member is b. Without the pop the walk would already be past
    // its last member.
    group->pushMemberCursor();
    group->viewFirstMember(&member, &found);
    group->viewNextMember(&member, &found);
    EXPECT_EQ(member, b);
    group->popMemberCursor();
    group->viewNextMember(&member, &found);
    EXPECT_EQ(member, b) << "the saved cursor came back";
    layer->viewFirstMember(&member, &found);
    EXPECT_EQ(member, b);
    layer->viewNextMember(&member, &found);
    EXPECT_EQ(member, a);
    layer->viewNextMember(&member, &found);
    // Only the flag tells that the walk has ended, so a caller has to test it before using the
    // member.
    EXPECT_FALSE(found);
    EXPECT_NO_FAILURE();
    delete layer;
    delete group;
    delete a;
    delete b;
}

}  // namespace
