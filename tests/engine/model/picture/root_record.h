// The stored record of a picture file's root, as its file reads it back.
#pragma once

#include <cstdint>

#include "engine/foundation/storage/sm_file.h"
#include "engine/model/picture/picture.h"
#include "engine/model/picture/picture_root.h"
#include <gtest/gtest.h>

#include "engine/foundation/core/status_stack.h"
#include "engine/geometry/shapes/rectangle.h"

// Class id 2, a stored body of 116 bytes with its header, a link area of
// 80 bytes (19 links); the stored body length is answered.
inline std::int32_t expectRootRecord(PICTURE& picture) {
    std::int32_t id = 0;
    picture.viewStore()->viewRoot(&id);
    std::int32_t record = 0, class_id = 0, body_length = 0, links = 0, elements = 0;
    std::int16_t element_size = 0;
    picture.viewStore()->viewEntityType(id, &record);
    picture.classIdOf(record, &class_id);
    picture.viewEntityAttr(id, &body_length, &links, &elements, &element_size);
    EXPECT_FALSE(statusFailed());
    EXPECT_EQ(class_id, PICTURE_ROOT::CLASS_ID);
    EXPECT_EQ(body_length + 4, 116);
    EXPECT_EQ((links + 1) * 4, 80);
    return body_length;
}

// The frame shape of a new picture: corners (0, 0) and (width, height).
inline void expectFrameCorners(RECTANGLE* frame, float width, float height) {
    ASSERT_NE(frame, nullptr);
    FLOAT_POINT ul, lr;
    frame->viewCorners(ul, lr);
    EXPECT_EQ(ul.x, 0.0f);
    EXPECT_EQ(ul.y, 0.0f);
    EXPECT_EQ(lr.x, width);
    EXPECT_EQ(lr.y, height);
}
