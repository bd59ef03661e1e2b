#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/animal_group_set.h"
#include "model/channel.h"
#include "model/platform.h"
#include "model/region_shape.h"
#include "model/track_record.h"
#include "storage/platform_manager.h"
#include "tests/support/test_database.h"
#include "tests/tracking/tracking_fixture.h"
#include "tracking/track_analyze_presenter.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"

// The track events page's context over objects the test holds.
class FakePageContext final : public ITrackPageContext {
 public:
  explicit FakePageContext(ITrackingContext& context) : tracking(context) {}
  ITrackingContext& TrackingContext() override { return tracking; }
  CPlatform* CurrentPlatform() override { return platform; }
  CAnimalGroupSet* AnimalGroups() override { return groups; }
  CTrackManager* Tracks() override { return tracks; }
  std::string ExperimentName() override { return experiment_name; }
  CExperimentInfo* CurrentExperiment() override { return experiment; }
  CExperimentResultTable* ExperimentTable() override { return experiment_table; }
  std::filesystem::path UserFolder() override { return user_folder; }
  std::vector<std::string> PlanNames() override { return plan_names; }
  bool StoreExperimentPlatform() override {
    ++store_calls;
    return store_succeeds;
  }

  ITrackingContext& tracking;
  CPlatform* platform = nullptr;
  CAnimalGroupSet* groups = nullptr;
  CExperimentInfo* experiment = nullptr;
  CExperimentResultTable* experiment_table = nullptr;
  std::filesystem::path user_folder;
  CTrackManager* tracks = nullptr;
  std::string experiment_name = "实验一";
  std::vector<std::string> plan_names;
  bool store_succeeds = true;
  int store_calls = 0;
};

// An experiment's world: a stored platform "平台" of 320 x 240 with one
// channel "通道1" over the left half, groups A (2 animals, one attribute
// value each), B (none) and C (1 animal, no attribute values), a plan
// "方案1" of a 10 s period played twice, and the track manager.
class CTrackPageWorld {
 public:
  CTrackPageWorld() {
    platform.SetName("平台");
    platform.VideoWidth = 320;
    platform.VideoHeight = 240;
    channel->SetShape(CCountedPtr<CRegionShape>(new CRectRegionShape(0, 0, 160, 240)));
    platform.AddPlatformChannel(channel);
    CPlatformManager(db.connection()).SaveNewPlatform(platform);
    tracking.platform = &platform;
    tracking.AddPlan("方案1", 10, 2, 2, 3);
    groups.SetGroup(0, "A", 2, {"12"});
    groups.SetGroup(1, "B", 0, {});
    groups.SetGroup(2, "C", 1, {});
    context.platform = &platform;
    context.groups = &groups;
    context.tracks = &manager;
  }

  // Adds a track of the animal its name names; tested and stored when
  // `tested` (2 s moving around x 40 to 53, y 100, then 2 s still).
  CTrackRecord* AddTrack(const std::string& name, bool tested) {
    auto track = std::make_unique<CTrackRecord>(name.substr(0, name.rfind('-')));
    track->SetTrackName(name);
    track->SetIOPlanName("方案1");
    track->AdaptTime = 10;
    track->FrameRate = 10;
    track->SetTrackChannel("通道1", &platform);
    EXPECT_TRUE(manager.AddTrack(std::move(track), &groups));
    CTrackRecord* added = manager.FindTrack(name);
    if (tested) {
      added->ClearTrackSet();
      for (const TrackPoint& p :
           MakeWindows(10, std::string(20, 'M') + std::string(20, 'F'), 0.0f, 40, 100))
        added->AppendTrackPoint(p.time, p.value, p.PackedXY());
      added->HasData = true;
      EXPECT_TRUE(manager.FindAnalyzer(name)->ReanalyseTrack(*added));
      added->UpdateTrackDuration();
      EXPECT_TRUE(manager.SaveTrack(*added));
    }
    return added;
  }

  CTestDatabase db;
  CTestTrackingContext tracking;
  CPlatform platform;
  CCountedPtr<CChannel> channel = MakeCounted<CChannel>("通道1");
  CAnimalGroupSet groups;
  CTrackManager manager{db.connection(), tracking};
  FakePageContext context{tracking};
};
