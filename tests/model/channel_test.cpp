/*
 * Checks what a channel starts with and how it shares what it holds. Shape and ruler are handed
 * out as counted pointers, while the background picture is copied in and handed out as a raw
 * pointer to the channel's own bytes. The scale is worked out from the calibration value and the
 * ruler's length. Releasing the shapes and freeing the buffers empties the channel for all its
 * holders at once, but a shape taken earlier lives on.
 */
#include "model/channel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(Channel, NewChannelDefaults) {
  const CChannel c("A");
  EXPECT_EQ(c.GetName(), "A");
  EXPECT_EQ(c.ChannelID, -1);
  EXPECT_EQ(c.HighThreshold, 255);
  EXPECT_EQ(c.LowThreshold, 130);
  EXPECT_EQ(c.CalibrationValue, 200);
  const std::uint8_t* bytes = nullptr;
  // An unlikely start value shows that a refused call writes to neither output.
  int size = -7;
  EXPECT_FALSE(c.GetBackgroundPicture(bytes, size));
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(size, -7);

  const CCountedPtr<CRegionShape> shape = c.GetShape();
  ASSERT_TRUE(shape);
  EXPECT_EQ(shape->GetPoint(0), (ShapePoint{100, 100}));
  EXPECT_EQ(shape->GetPoint(1), (ShapePoint{200, 200}));
  EXPECT_EQ(shape->GetTitle(), "平台轮廓图");
  EXPECT_EQ(shape->GetRole(), 0);
  EXPECT_EQ(shape->GetKind(), 0);

  const CCountedPtr<CRulerElement> ruler = c.GetRuler();
  ASSERT_TRUE(ruler);
  EXPECT_EQ(ruler->GetName(), "A");
  EXPECT_EQ(ruler->GetStartX(), 100);
  EXPECT_EQ(ruler->GetEndX(), 150);
  EXPECT_EQ(ruler->GetY(), 80);
  // The calibration value of 200 over a ruler of 150 - 100 = 50 pixels gives 4.
  EXPECT_FLOAT_EQ(c.GetMmPerPixel(), 4.0f);

  ASSERT_TRUE(c.PointSet && c.StateSet && c.SpeedSet);
  EXPECT_EQ(c.PointSet->GetCapacity(), 45000);
  EXPECT_EQ(c.StateSet->GetCapacity(), 3000);
  EXPECT_EQ(c.SpeedSet->GetCapacity(), 3000);
  EXPECT_EQ(c.PointSet->GetCount(), 0);
}

TEST(Channel, ScaleUsesTheRulerLengthAndNeverDividesByZero) {
  const struct {
    const char* name;
    int start_x, end_x, y, calibration;
    float want;
  } cases[] = {
      {"end left of start", 150, 100, 80, 200, 4.0f},
      {"y plays no part", 100, 150, 400, 200, 4.0f},
      {"odd length", 10, 410, 80, 100, 0.25f},
      {"zero length has no scale", 120, 120, 80, 200, 0.0f},
  };
  // The length is taken without its sign, so 150 to 100 still gives 200 / 50 = 4, and 10 to 410
  // gives 100 / 400 = 0.25. A length of 0 yields a scale of 0, which HasScale reports as no scale.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CChannel channel("A");
    channel.CalibrationValue = c.calibration;
    channel.SetRuler(CCountedPtr<CRulerElement>(new CRulerElement("A", c.start_x, c.end_x, c.y)));
    EXPECT_FLOAT_EQ(channel.GetMmPerPixel(), c.want);
    EXPECT_EQ(channel.HasScale(), c.want != 0.0f);
  }
  CChannel without("B");
  // Without a ruler the answer is the same as for one of zero length, so callers have a single
  // case to test for.
  without.ReleaseShapes();
  EXPECT_EQ(without.GetMmPerPixel(), 0.0f);
  EXPECT_FALSE(without.HasScale());
}

TEST(Channel, BackgroundPictureIsCopied) {
  CChannel c("A");
  // Starts with 921600 bytes so that the six-byte picture after it proves the size follows the
  // newest picture.
  std::vector<std::uint8_t> first(640 * 480 * 3, 7);
  c.SetBackgroundPicture(first.data(), static_cast<int>(first.size()));
  std::vector<std::uint8_t> second = {1, 2, 3, 4, 5, 6};
  c.SetBackgroundPicture(second.data(), static_cast<int>(second.size()));
  second[0] = 99;  // the channel holds its own copy

  const std::uint8_t* bytes = nullptr;
  int size = 0;
  ASSERT_TRUE(c.GetBackgroundPicture(bytes, size));
  ASSERT_EQ(size, 6);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + size),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
  const std::uint8_t* again = nullptr;
  ASSERT_TRUE(c.GetBackgroundPicture(again, size));
  EXPECT_EQ(again, bytes);  // not a copy

  // Setting the channel's own picture again keeps its bytes.
  c.SetBackgroundPicture(bytes, size);
  // The call above was given the channel's own storage as its source, so releasing the old bytes
  // before copying them would read freed memory. The pointer is fetched again because setting a
  // picture may move the storage.
  ASSERT_TRUE(c.GetBackgroundPicture(bytes, size));
  EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + size),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));

  // A null pointer clears the picture, whatever size comes with it.
  c.SetBackgroundPicture(nullptr, 10);
  EXPECT_FALSE(c.GetBackgroundPicture(bytes, size));
}

TEST(Channel, SharedChannelOutlivesOneHolder) {
  // Declared outside the block so that they outlive both holders of the channel.
  CCountedPtr<CRegionShape> shape;
  CCountedPtr<CRulerElement> ruler;
  {
    CCountedPtr<CChannel> first(new CChannel("A"));
    CCountedPtr<CChannel> second = first;
    shape = first->GetShape();
    ruler = first->GetRuler();
    // One reference is the channel's and one is ours. Dropping a single holder of the channel does
    // not change this, because the channel itself still lives.
    EXPECT_EQ(shape.UseCount(), 2);
    first.Reset();
    EXPECT_EQ(second->GetName(), "A");
    EXPECT_EQ(shape.UseCount(), 2);
  }
  // The channel is gone; what we still hold stays alive and is ours alone.
  EXPECT_EQ(shape.UseCount(), 1);
  EXPECT_EQ(ruler.UseCount(), 1);
  EXPECT_EQ(shape->GetTitle(), "平台轮廓图");
}

TEST(Channel, ShapeCopySurvivesReplacement) {
  CChannel c("A");
  const CCountedPtr<CRegionShape> old_shape = c.GetShape();
  // GetShape shares the object and does not copy it. SetShape swaps the channel's pointer and
  // leaves the old rectangle untouched, with us as its last holder.
  c.SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(1, 2, 3, 4)));
  EXPECT_EQ(old_shape.UseCount(), 1);
  EXPECT_EQ(old_shape->GetPoint(1), (ShapePoint{200, 200}));
  EXPECT_EQ(c.GetShape()->GetPoint(1), (ShapePoint{3, 4}));
}

// A channel removed from its platform keeps nothing while others hold it.
TEST(Channel, RemovedChannelDropsShapesAndBuffers) {
  CCountedPtr<CChannel> channel(new CChannel("A"));
  CCountedPtr<CChannel> view = channel;
  const std::uint8_t pixel[3] = {1, 2, 3};
  channel->SetBackgroundPicture(pixel, 3);
  const CCountedPtr<CRegionShape> shape = channel->GetShape();

  // Called through one holder and checked through the other: both point to the same channel, so
  // code that keeps a channel must expect these members to become null.
  channel->ReleaseShapes();
  channel->FreeBuffers();
  EXPECT_FALSE(view->GetShape());
  EXPECT_FALSE(view->GetRuler());
  EXPECT_EQ(view->PointSet, nullptr);
  EXPECT_EQ(view->StateSet, nullptr);
  EXPECT_EQ(view->SpeedSet, nullptr);
  const std::uint8_t* bytes = nullptr;
  int size = 0;
  EXPECT_FALSE(view->GetBackgroundPicture(bytes, size));
  EXPECT_EQ(shape.UseCount(), 1);
  channel.Reset();
  view.Reset();  // destroying a channel without buffers is safe
}
