#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/plan_collection.h"
#include "tests/stimulus/signal_text.h"
#include "tests/support/test_database.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"

// A user's database with its plan library, and the track manager whose
// stored tracks lock the plans they use.
class CPlanLibraryFixture {
 protected:
  CPlanLibraryFixture()
      : library_(std::make_unique<CPlanCollection>(db_.connection())),
        context_(library_.get(), db_.sink),
        tracks_(db_.connection(), context_) {}

  // Stores a plan directly, as an earlier session left it.
  void StorePlan(const std::string& name, int period_s,
                 const std::vector<CCountedPtr<CStimulusSignal>>& signals) {
    CStimulusPlan plan(name);
    plan.PeriodTime = period_s;
    for (const auto& s : signals) plan.AddSignal(s);
    ASSERT_TRUE(library_->SaveNewPlan(plan));
  }
  // The plan as a fresh library reads it back from the database.
  std::unique_ptr<CStimulusPlan> Stored(const std::string& name) {
    CPlanCollection fresh(db_.connection());
    return fresh.LoadPlan(name);
  }
  // A stored track of some animal that ran the plan.
  void AddTrackOfPlan(const std::string& plan) {
    db_.Exec(R"(INSERT INTO "TrackRecord" ("MouseName", "TrackName", "IOPlanName")
                VALUES ('A-动物 1', 'A-动物 1-1', ')" + plan + "')");
  }
  int TracksOfPlan(const std::string& plan) {
    return db_.CountRows(R"(SELECT * FROM "TrackRecord" WHERE "IOPlanName" = ')" + plan + "'");
  }

  CTestDatabase db_;
  std::unique_ptr<CPlanCollection> library_;
  CTrackingContext context_;
  CTrackManager tracks_;
};
