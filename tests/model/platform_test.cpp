/*
 * Checks a platform's defaults and its two ordered lists, channels and animal fields. Both lists
 * accept the same name twice, so the tests pin down which entry a lookup or a removal takes.
 * Indexes past the end are refused and the outputs keep their old values. Removing a channel also
 * empties the channel object itself, which matters to whoever still holds it.
 */
#include "model/platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CCountedPtr<CChannel> MakeChannel(const std::string& name, int id) {
  CCountedPtr<CChannel> channel(new CChannel(name));
  // A new channel has the id -1, so passing -1 makes one that looks as if it was never stored.
  channel->ChannelID = id;
  return channel;
}

std::vector<std::string> ChannelNames(const CPlatform& platform) {
  std::vector<std::string> names;
  for (int i = 0; i < platform.GetChannelCount(); ++i) {
    std::string name;
    // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
    // function that returns one. After a failure the empty name still holds its position.
    EXPECT_TRUE(platform.GetChannelName(i, name));
    names.push_back(name);
  }
  return names;
}

}  // namespace

TEST(Platform, NewPlatformHasItsDefaults) {
  const CPlatform platform;
  EXPECT_EQ(platform.GetName(), "");
  EXPECT_EQ(platform.VideoWidth, 640);
  EXPECT_EQ(platform.VideoHeight, 480);
  EXPECT_EQ(platform.VideoSourceType, 0);
  EXPECT_EQ(platform.Arithmetic, 0);
  EXPECT_EQ(platform.MobilityThreshold, 25);
  EXPECT_EQ(platform.AreaMobilityThreshold, 10);
  EXPECT_EQ(platform.MouseWidthMin, 20);
  EXPECT_EQ(platform.MouseWidthMax, 400);
  EXPECT_EQ(platform.MouseHeightMin, 20);
  EXPECT_EQ(platform.MouseHeightMax, 400);
  EXPECT_EQ(platform.ElecBandWidthThresh, 2);
  EXPECT_EQ(platform.StateContinuesThresh, 1000);
  EXPECT_EQ(platform.GetChannelCount(), 0);
  EXPECT_EQ(platform.GetAnimalFieldCount(), 0);
}

TEST(Platform, ChannelsAreFoundByExactName) {
  CPlatform platform;
  platform.AddPlatformChannel(MakeChannel("通道1", 7));
  platform.AddPlatformChannel(MakeChannel("A", 8));
  // Shares its name with id 8 on purpose. FindChannel gives the first, 8, while ChannelIdByName
  // gives the last, 9, so with a repeated name the two calls lead to different channels.
  platform.AddPlatformChannel(MakeChannel("A", 9));
  platform.AddPlatformChannel(MakeChannel("new", -1));

  CCountedPtr<CChannel> channel;
  ASSERT_TRUE(platform.FindChannel("A", channel));
  EXPECT_EQ(channel->ChannelID, 8);  // the first of two
  // Four channels give the indexes 0 to 3.
  EXPECT_FALSE(platform.GetChannel(4, channel));
  EXPECT_FALSE(platform.GetChannel(-1, channel));
  EXPECT_EQ(channel->ChannelID, 8);  // untouched by the refusals
  ASSERT_TRUE(platform.GetChannel(3, channel));
  EXPECT_EQ(channel->ChannelName, "new");

  struct Case { const char* name; int id; };
  const Case by_name[] = {
      {"A", 9},        // the last of two
      {"通道1", 7},
      {"a", -1},       // letter case counts
      {"absent", -1},  // never another channel's id
      {"new", -1},     // not stored yet
  };
  for (const auto& c : by_name) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform.ChannelIdByName(c.name), c.id);
  }
  EXPECT_EQ(platform.ChannelNameById(7), "通道1");
  EXPECT_EQ(platform.ChannelNameById(9), "A");
  EXPECT_EQ(platform.ChannelNameById(10), "");
  EXPECT_EQ(platform.ChannelNameById(-1), "");  // unstored channels are nobody's row
  EXPECT_FALSE(platform.FindChannel("a", channel));
}

TEST(Platform, RemovedChannelKeepsNoShapesOrBuffers) {
  CPlatform platform;
  CCountedPtr<CChannel> first = MakeChannel("1", 1);
  platform.AddPlatformChannel(first);
  platform.AddPlatformChannel(MakeChannel("2", 2));
  platform.AddPlatformChannel(MakeChannel("3", 3));
  // One reference is held here and one by the platform's list.
  EXPECT_EQ(first.UseCount(), 2);

  // Removal does more than drop the list's reference: it also releases the shapes and frees the
  // buffers. Anyone still holding the channel finds null pointers afterwards and must check before
  // use.
  EXPECT_TRUE(platform.RemoveChannel("1"));
  EXPECT_EQ(ChannelNames(platform), (std::vector<std::string>{"2", "3"}));
  EXPECT_EQ(first.UseCount(), 1);  // the list's reference is gone
  EXPECT_FALSE(first->contour);
  EXPECT_FALSE(first->ruler);
  EXPECT_EQ(first->PointSet, nullptr);
  EXPECT_EQ(first->StateSet, nullptr);
  EXPECT_EQ(first->SpeedSet, nullptr);
  EXPECT_FALSE(platform.RemoveChannel("1"));
}

TEST(Platform, AnimalFieldsKeepTheirOrder) {
  CPlatform platform;
  platform.AddAnimalField("体重", 0, "g", "称重");
  // This form takes over ownership of a field that is already built, and it joins the same list in
  // call order.
  platform.AddAnimalFieldPtr(std::make_unique<CAnimalField>("品系", 1, "", "b"));
  platform.AddAnimalField("体重", 0, "kg", "second");
  // A null field is ignored and not stored, hence the count of 3 below.
  platform.AddAnimalFieldPtr(nullptr);
  ASSERT_EQ(platform.GetAnimalFieldCount(), 3);

  std::string name = "x", unit = "x", description = "x";
  int type = -5;
  EXPECT_FALSE(platform.GetAnimalField(3, name, type, unit, description));
  EXPECT_EQ(name, "x");
  ASSERT_TRUE(platform.GetAnimalField(1, name, type, unit, description));
  EXPECT_EQ(name, "品系");
  EXPECT_EQ(type, 1);
  EXPECT_EQ(description, "b");
  EXPECT_EQ(platform.GetAnimalFieldPtr(3), nullptr);

  EXPECT_TRUE(platform.HasAnimalField("体重"));
  // The whole name must match; the first character of a stored name is not enough.
  EXPECT_FALSE(platform.HasAnimalField("体"));
  // The entry with unit "g" goes, and the later one with "kg" moves up to index 1. Removing an
  // absent name changes nothing.
  platform.RemoveAnimalField("体重");  // the first of two
  platform.RemoveAnimalField("absent");
  ASSERT_EQ(platform.GetAnimalFieldCount(), 2);
  EXPECT_EQ(platform.GetAnimalFieldPtr(0)->GetName(), "品系");
  EXPECT_EQ(platform.GetAnimalFieldPtr(1)->GetUnit(), "kg");
}
