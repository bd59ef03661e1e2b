// The workflow on the program's real experiment objects: New writes
// "temp.kelvora", the first Save stores the platform, binds it and writes
// the chosen file, a later Save writes Name_Time.kelvora in the user folder,
// Open brings the experiment and its platform back, and a save whose file
// cannot be written keeps "temp.kelvora" and the flags.

#include "app/experiment_session.h"

#include <gtest/gtest.h>

#include <fstream>

#include "model/animal_group_set.h"
#include "model/channel.h"
#include "model/experiment_info.h"
#include "model/platform.h"
#include "model/platform_change_flags.h"
#include "model/track_record.h"
#include "program/globals.h"
#include "program/program_objects.h"
#include "stimulus/stimulus_plan.h"
#include "storage/experiment_file.h"
#include "storage/experiment_result_table.h"
#include "storage/plan_collection.h"
#include "storage/platform_manager.h"
#include "tests/support/read_file.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_database.h"
#include "tracking/track_analyzer.h"
#include "tracking/track_manager.h"
#include "tracking/tracking_context.h"

namespace fs = std::filesystem;

namespace {

// Builds by hand the global objects that the session works on, with the tables on the connection
// of one test database. A test starts with no experiment, platform or animal group set; New, Open
// or the test itself makes them, and the destructor frees what is left.
struct Session : testing::Test {
  Session() {
    user = users.path() / "alice";
    fs::create_directories(user);
    g_strUserDir = user.string();
    g_nExperimentMode = 0;
    g_nModifiedFlags = 0;
    g_nPlatformModifiedFlags = 0;
    g_pExperimentResultTable = new CExperimentResultTable(db.connection());
    g_pPlatformManager = new CPlatformManager(db.connection());
    g_pPlatformChangeFlags = new CPlatformChangeFlags();
    g_pPlanLibrary = new CPlanCollection(db.connection());
    // Order matters: the context receives the plan library and the track manager receives the
    // context, so each must exist before the next.
    g_pTrackingContext = new CTrackingContext(g_pPlanLibrary, db.sink);
    g_pTrackManager = new CTrackManager(db.connection(), *g_pTrackingContext);
  }
  ~Session() override {
    // The members db and session outlive this body, so the tables still have their connection
    // while they are deleted. The pointers are cleared because they are globals, and the next test
    // would otherwise see freed objects.
    delete g_pExperimentResultTable;
    g_pExperimentResultTable = nullptr;
    delete g_pPlatformManager;
    g_pPlatformManager = nullptr;
    delete g_pPlatformChangeFlags;
    g_pPlatformChangeFlags = nullptr;
    // The track manager goes before the context it was built on, and the platform is dropped while
    // the context still exists.
    delete g_pTrackManager;
    g_pTrackManager = nullptr;
    ReplaceCurrentPlatform(nullptr);
    delete g_pTrackingContext;
    g_pTrackingContext = nullptr;
    delete g_pPlanLibrary;
    g_pPlanLibrary = nullptr;
    delete g_pCurExperiment;
    g_pCurExperiment = nullptr;
    delete g_pAnimalGroupSet;
    g_pAnimalGroupSet = nullptr;
    delete g_pExperimentFile;
    g_pExperimentFile = nullptr;
    g_strUserDir.clear();
  }

  // The tests set g_nModifiedFlags after this call and read it back after Save, so the workflow
  // has to work on the globals and not on copies from this moment.
  CExperimentWorkflow MakeWorkflow() {
    return CExperimentWorkflow(session, prompt, user, {g_nExperimentMode, g_nModifiedFlags}, {}, {});
  }

  CTestDatabase db;
  CTempDir users;
  fs::path user;
  CExperimentSession session{db.sink};
  CScriptedPrompt prompt;
};

TEST_F(Session, SavesAndOpensAnExperimentWithItsPlatform) {
  CExperimentWorkflow workflow = MakeWorkflow();
  ASSERT_TRUE(workflow.New());
  ASSERT_NE(g_pCurExperiment, nullptr);
  // Kept as a number because the experiment object is deleted further down.
  const int id = g_pCurExperiment->id;
  EXPECT_TRUE(fs::exists(user / "temp.kelvora"));
  g_pCurExperiment->SetName("Fear");
  ASSERT_TRUE(g_pCurExperiment->SaveName(*g_pExperimentResultTable));
  auto* platform = new CPlatform();
  platform->SetName("Arena");
  platform->AddPlatformChannel(MakeCounted<CChannel>("通道1"));
  // Takes over the raw pointer. It has to come before the track is made, as SetTrackChannel is
  // given g_pCurPlatform.
  ReplaceCurrentPlatform(platform);
  // Group A gets two animals, so "A-动物 1" names its first one and the track has an animal to
  // belong to.
  ASSERT_TRUE(g_pAnimalGroupSet->SetGroup(0, "A", 2, {}));
  auto track = std::make_unique<CTrackRecord>("A-动物 1");
  track->SetTrackName("A-动物 1-1");
  track->SetTrackChannel("通道1", g_pCurPlatform);
  ASSERT_TRUE(g_pTrackManager->AddTrack(std::move(track), g_pAnimalGroupSet));
  // Tells the workflow that there is something to save; Save has to clear both bits.
  g_nModifiedFlags = ModifiedFlag::kPlatform | ModifiedFlag::kTracks;

  prompt.yes_no_answers = {true};
  // The first Save asks where to write; the later one gets no file answer, as it forms the path
  // itself.
  prompt.file_answers = {user / "chosen.kelvora"};
  workflow.Save();
  EXPECT_TRUE(workflow.CloseAllowed());
  EXPECT_EQ(g_nModifiedFlags, 0);
  EXPECT_FALSE(fs::exists(user / "temp.kelvora"));
  // The file carries the experiment's key, which leads to its row in the database; the platform
  // name and the track are checked there.
  EXPECT_NE(ReadFile(user / "chosen.kelvora").find("Key=" + std::to_string(id)), std::string::npos);
  EXPECT_TRUE(g_pPlatformManager->HasPlatform("Arena"));
  EXPECT_EQ(db.QueryText(R"(SELECT "PlatformName" FROM "ExperimentResult" WHERE "id" = )" +
                         std::to_string(id)),
            "Arena");
  EXPECT_EQ(db.CountRows(R"(SELECT * FROM "TrackRecord")"), 1);
  EXPECT_EQ(g_pTrackManager->CopyTrackIds().size(), 1u);
  EXPECT_TRUE(db.sink.texts.empty()) << testing::PrintToString(db.sink.texts);

  // Every later save writes Name_Time.kelvora into the user folder.
  g_nModifiedFlags = ModifiedFlag::kPlatform;
  prompt.yes_no_answers = {true};
  workflow.Save();
  const fs::path later = user / ("Fear_" + g_pCurExperiment->GetTime() + ".kelvora");
  EXPECT_TRUE(fs::exists(later));
  EXPECT_EQ(g_nModifiedFlags, 0);

  // A new run opens it again, platform included.
  ReplaceCurrentPlatform(nullptr);
  delete g_pCurExperiment;
  g_pCurExperiment = nullptr;
  // The new manager starts without tracks, so the one found after Open has to come from the
  // database.
  delete g_pTrackManager;
  g_pTrackManager = new CTrackManager(db.connection(), *g_pTrackingContext);
  g_nExperimentMode = 0;
  CExperimentWorkflow reopened = MakeWorkflow();
  prompt.file_answers = {later};
  ASSERT_TRUE(reopened.Open());
  EXPECT_EQ(g_nExperimentMode, 2);
  ASSERT_NE(g_pCurExperiment, nullptr);
  EXPECT_EQ(g_pCurExperiment->id, id);
  EXPECT_EQ(g_pCurExperiment->GetName(), "Fear");
  ASSERT_NE(g_pCurPlatform, nullptr);
  EXPECT_EQ(g_pCurPlatform->GetName(), "Arena");
  // Compares addresses: the context must use the very platform object that was opened.
  EXPECT_EQ(g_pTrackingContext->GetCurrentPlatform(), g_pCurPlatform);
  EXPECT_NE(g_pAnimalGroupSet, nullptr);
  ASSERT_EQ(g_pTrackManager->GetTrackCount(), 1);
  EXPECT_NE(g_pTrackManager->FindTrack("A-动物 1-1"), nullptr);
  EXPECT_TRUE(prompt.AllAnswersUsed());
}

TEST_F(Session, AFileThatCannotBeWrittenKeepsTheTemporaryFileAndTheFlags) {
  CExperimentWorkflow workflow = MakeWorkflow();
  ASSERT_TRUE(workflow.New());
  g_pCurExperiment->SetName("Fear");
  auto* platform = new CPlatform();
  platform->SetName("Arena");
  ReplaceCurrentPlatform(platform);
  g_nModifiedFlags = ModifiedFlag::kPlatform;
  prompt.yes_no_answers = {true};
  // The parent folder does not exist, so the file cannot be opened for writing.
  prompt.file_answers = {users.path() / "missing-folder" / "x.kelvora"};
  workflow.Save();
  EXPECT_FALSE(workflow.CloseAllowed());
  EXPECT_EQ(g_nModifiedFlags, ModifiedFlag::kPlatform);
  EXPECT_TRUE(fs::exists(user / "temp.kelvora"));
  EXPECT_FALSE(session.HasExperimentFile());
  EXPECT_EQ(prompt.MessageTexts(), std::vector<std::string>{CExperimentWorkflow::kSaveFailedText});
}

TEST_F(Session, OpeningAnExperimentWithoutGroupsOrTracksLeavesNoneOfTheSessionsOwn) {
  // An experiment stored with no animal text and no track list.
  auto stored = g_pExperimentResultTable->CreateExperiment();
  ASSERT_TRUE(stored);
  // The file is written by hand with just the key, so no animals or tracks can come from it.
  std::ofstream(user / "bare.kelvora") << "[Experiment]\nKey=" << stored->id << "\n";

  // The session still holds groups and a track from before.
  g_pAnimalGroupSet = new CAnimalGroupSet();
  ASSERT_TRUE(g_pAnimalGroupSet->SetGroup(0, "A", 2, {}));
  auto track = std::make_unique<CTrackRecord>("A-动物 1");
  track->SetTrackName("A-动物 1-1");
  ASSERT_TRUE(g_pTrackManager->AddTrack(std::move(track), g_pAnimalGroupSet));

  ASSERT_EQ(session.OpenExperiment(user / "bare.kelvora"), IExperimentStore::OpenResult::kOpened);
  // An empty set is wanted, not a null pointer; index 0 held group A before.
  ASSERT_NE(g_pAnimalGroupSet, nullptr);
  EXPECT_EQ(g_pAnimalGroupSet->FindGroupByIndex(0), nullptr);
  EXPECT_EQ(g_pTrackManager->GetTrackCount(), 0);
  EXPECT_TRUE(g_pTrackManager->CopyTrackIds().empty());
}

TEST_F(Session, OpeningAnExperimentWithDamagedTextsSaysSoAndOpensWhatItCan) {
  auto stored = g_pExperimentResultTable->CreateExperiment();
  ASSERT_TRUE(stored);
  // A track list that lost its keys.
  db.Exec(R"(UPDATE "ExperimentResult" SET "TrackRecordResult" = CAST('[TrackRecord]' || char(10) || 'Number=2' AS BLOB))");
  std::ofstream(user / "damaged.kelvora") << "[Experiment]\nKey=" << stored->id << "\n";

  // The list claims two tracks but has no entries for them. The open still succeeds: the damage is
  // told once through the sink and no track is made.
  ASSERT_EQ(session.OpenExperiment(user / "damaged.kelvora"), IExperimentStore::OpenResult::kOpened);
  EXPECT_EQ(db.sink.texts, std::vector<std::string>{CExperimentResultTable::kDamagedTextsText});
  ASSERT_NE(g_pAnimalGroupSet, nullptr);
  EXPECT_EQ(g_pTrackManager->GetTrackCount(), 0);
}

TEST_F(Session, TestsACrashInterruptedAreToldOnceWhenTheirExperimentOpens) {
  CExperimentWorkflow workflow = MakeWorkflow();
  ASSERT_TRUE(workflow.New());
  CStimulusPlan plan("方案");
  // One period of 60 s gives the planned length that the message below quotes.
  plan.PeriodTime = 60;
  plan.PeriodCount = 1;
  ASSERT_TRUE(g_pPlanLibrary->SaveNewPlan(plan));
  auto* platform = new CPlatform();
  platform->SetName("Arena");
  platform->AddPlatformChannel(MakeCounted<CChannel>("通道1"));
  ReplaceCurrentPlatform(platform);
  // Save is not used in this test, so the platform and its name in the experiment are stored
  // directly for Open to find.
  ASSERT_TRUE(g_pPlatformManager->SaveNewPlatform(*platform));
  g_pCurExperiment->SetPlatformName("Arena");
  ASSERT_TRUE(g_pCurExperiment->SavePlatformName(*g_pExperimentResultTable));
  ASSERT_TRUE(g_pAnimalGroupSet->SetGroup(0, "A", 1, {}));
  auto added = std::make_unique<CTrackRecord>("A-动物 1");
  added->SetTrackName("A-动物 1-1");
  added->SetIOPlanName("方案");
  added->AdaptTime = 0;
  added->SetTrackChannel("通道1", g_pCurPlatform);
  ASSERT_TRUE(g_pTrackManager->AddTrack(std::move(added), g_pAnimalGroupSet));
  // Looked up after AddTrack, since the move left added empty. Both references end with the
  // manager that is deleted below.
  CTrackRecord& track = *g_pTrackManager->FindTrack("A-动物 1-1");
  CTrackAnalyzer& analyzer = *g_pTrackManager->FindAnalyzer("A-动物 1-1");
  ASSERT_TRUE(analyzer.StartLiveAnalysis(track, 0.0f));
  // Samples run from 0.0 to 2.4 s (k = 24), the time of the break that the message names.
  for (int k = 0; k < 25; ++k) {
    track.AddTrackPoint(k / 10.0f, 0.0f, 100 + k, 100);
    analyzer.AnalyseSample(track);
  }
  // Stores the test while it is still running; the callback writes the track ids into the
  // experiment's row, which lets Open find the track again.
  ASSERT_TRUE(g_pTrackManager->StoreRunningTests(
      {{&track, &analyzer, ""}}, [](const std::vector<int>& ids) {
        return g_pCurExperiment->UpdateTrackRecordResult(*g_pExperimentResultTable, ids);
      }));

  // The program is gone; the next run opens "temp.kelvora".
  delete g_pTrackManager;
  g_pTrackManager = new CTrackManager(db.connection(), *g_pTrackingContext);
  ReplaceCurrentPlatform(nullptr);
  g_nExperimentMode = 0;
  CExperimentWorkflow reopened = MakeWorkflow();
  prompt.file_answers = {user / CExperimentFile::kTempFileName};
  ASSERT_TRUE(reopened.Open());
  EXPECT_EQ(db.sink.texts,
            std::vector<std::string>{"以下测试在程序上次意外结束时仍在进行, 已提前中断; "
                                     "中断前保存的数据已恢复, 轨迹标为已测试:\n"
                                     "A-动物 1-1: 在第2.4秒中断, 测试计划为60秒"});
  ASSERT_NE(g_pTrackManager->FindTrack("A-动物 1-1"), nullptr);
  EXPECT_TRUE(g_pTrackManager->FindTrack("A-动物 1-1")->HasData);
}

TEST_F(Session, OpeningAFileWhoseExperimentIsGoneFails) {
  // No experiment is created in this test, so key 77 has no row.
  std::ofstream(user / "foreign.kelvora") << "[Experiment]\nKey=77\n";
  EXPECT_EQ(session.OpenExperiment(user / "foreign.kelvora"),
            IExperimentStore::OpenResult::kNoExperiment);
  EXPECT_EQ(g_pCurExperiment, nullptr);
  // A name typed into the dialog that names no file: refused, and no empty
  // experiment file is left in its place.
  EXPECT_EQ(session.OpenExperiment(user / "absent.kelvora"), IExperimentStore::OpenResult::kNoFile);
  EXPECT_FALSE(fs::exists(user / "absent.kelvora"));
}

}  // namespace
