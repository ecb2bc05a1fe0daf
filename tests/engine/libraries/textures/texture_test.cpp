// The texture attenuator as the operations see it until the texture
// libraries land: kind 1, loadable from an object file with its body, copied
// with its body, letting every pixel through, and not following the
// operation's moves and resizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/core/status_stack.h"
#include "engine/libraries/textures/texture.h"
#include "engine/pixels/color/pix_types.h"
#include "engine/pixels/kernels/pix_vec.h"
#include "engine/pixels/kernels/pix_vec_list.h"
#include "support/object_round_trip.h"

namespace {

class TextureTest : public ObjectRoundTripTest {};

TEST_F(TextureTest, ItIsAKindOneAttenuatorStoredAndCopiedWithItsBody) {
    auto* texture = new TEXTURE;
    EXPECT_EQ(texture->viewKind(), ATTENUATOR::KIND_TEXTURE);
    for (std::uint32_t i = 0; i < TEXTURE::BODY_SIZE; ++i) texture->viewBody()[4 + i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> body = storedBody(texture);
    const std::vector<std::int32_t> ids = writeObjects("texture.q418", {texture});
    PERS_OBJECT* object = nullptr;
    reopen()->viewObject(ids[0], &object);
    ASSERT_NO_FAILURE();
    auto* loaded = dynamic_cast<TEXTURE*>(object);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->viewKind(), ATTENUATOR::KIND_TEXTURE);
    EXPECT_EQ(storedBody(loaded), body);

    ATTENUATOR* copy = nullptr;
    Boolean created = FALSE;
    loaded->duplicate(nullptr, &copy, &created);
    ASSERT_NO_FAILURE();
    std::unique_ptr<ATTENUATOR> owned(copy);
    ASSERT_NE(dynamic_cast<TEXTURE*>(copy), nullptr);
    EXPECT_NE(copy, loaded);
    EXPECT_TRUE(created);
    EXPECT_EQ(copy->viewKind(), ATTENUATOR::KIND_TEXTURE);
    EXPECT_EQ(storedBody(copy), body);
}

TEST_F(TextureTest, EveryPixelGoesThroughAndMovesAreIgnored) {
    TEXTURE texture;
    texture.moveBy(3.5f, -2.0f);
    texture.resizeBy(2.0f, 0.5f, nullptr);
    ASSERT_NO_FAILURE();
    // The geometry it has no part in stays the base's.
    texture.rotate(0.5f, LONG_POINT(0, 0), nullptr);
    EXPECT_EQ(statusCode(), ATTENUATOR_INVALID_CALL);
    clearError();

    PIX_VEC_LIST list(64, GRAY8);
    PIX_ROW* row = nullptr;
    Boolean full = FALSE;
    list.addPixRow(2, 5, 9, &row, full);
    ASSERT_NE(row, nullptr);
    row->initAlpha(17);
    texture.loadPixelData(&list);
    ASSERT_NO_FAILURE();
    for (std::int32_t i = 0; i < 9; ++i) {
        std::int32_t alpha = -1;
        row->viewAlpha(i, &alpha);
        EXPECT_EQ(alpha, 255) << i;
    }
}

}  // namespace
