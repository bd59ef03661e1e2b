#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/animal_group_set.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "storage/platform_manager.h"
#include "tests/support/test_database.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_manager.h"

// The track manager on a temporary database, with a stored platform "平台"
// of two channels "通道1" and "通道2", plan "方案1" (two periods of 10 s,
// a sound from 2 s for 3 s) and the groups A (10 animals, one value) and B
// (2 animals).
class CTrackManagerFixture : public ::testing::Test {
 protected:
  CTrackManagerFixture() {
    platform->SetName("平台");
    platform->AddPlatformChannel(MakeCounted<CChannel>("通道1"));
    platform->AddPlatformChannel(MakeCounted<CChannel>("通道2"));
    platform_manager.SaveNewPlatform(*platform);
    context.platform = platform.get();
    context.AddPlan("方案1", 10, 2, 2, 3);
    groups.SetGroup(0, "A", 10, {"x"});
    groups.SetGroup(1, "B", 2, {});
  }

  // A new track of the animal its name gives, on plan "方案1", bound to the
  // channel.
  std::unique_ptr<CTrackRecord> NewTrack(const std::string& name, const char* channel = "通道1") {
    const std::string mouse = name.substr(0, name.rfind('-'));
    auto track = std::make_unique<CTrackRecord>(mouse);
    track->SetTrackName(name);
    track->SetIOPlanName("方案1");
    track->SetTrackChannel(channel, platform.get());
    return track;
  }

  CTestDatabase db;
  CTestTrackingContext context;
  std::unique_ptr<CPlatform> platform = std::make_unique<CPlatform>();
  CPlatformManager platform_manager{db.connection()};
  CAnimalGroupSet groups;
  CTrackManager manager{db.connection(), context};
};
