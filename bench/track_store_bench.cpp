// Storing one track of a channel's full point set (45000 points) with its
// state and speed sets as a "TrackRecord" row, and reading it back.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_database.h"
#include "model/platform.h"
#include "model/track_record.h"
#include "model/track_sets.h"
#include "storage/ado_connection.h"
#include "storage/database_schema.h"
#include "storage/sql_statement.h"
#include "storage/track_record_table.h"

namespace {

constexpr int kPoints = 45000;   // a channel's point set: 50 minutes at 15 fps
constexpr int kStates = 3000;    // state episodes
constexpr int kSeconds = 3000;   // speed values

class CBenchDatabase {
 public:
  CBenchDatabase() {
    platform_.AddPlatformChannel(CCountedPtr<CChannel>(new CChannel("A")));
    track_ = std::make_unique<CTrackRecord>("组1-动物 1");
    track_->SetTrackChannel("A", &platform_);
    track_->HasData = true;
    for (int i = 0; i < kPoints; ++i) {
      track_->AddTrackPoint(static_cast<float>(i) / 15.0f, 0.01f * static_cast<float>(i % 100),
                            i % 640, i % 480);
    }
    for (int i = 0; i < kStates; ++i) {
      track_->AppendMouseState({static_cast<float>(i), static_cast<float>(i) + 0.5f, i % 3});
    }
    for (int s = 0; s <= kSeconds; ++s) track_->SetSpeed(s, static_cast<float>(s % 50));
  }

  // One row with every column, in one transaction; returns the row id.
  long long Store() {
    CSqlTransaction transaction(db_.Connection());
    CSqlStatement insert(db_.Connection(), R"(INSERT INTO "TrackRecord" ("MouseName",
        "VideoSourceType", "VideoSourcePath", "TrackName", "ChannelID", "VideoRecord",
        "TrackDuration", "AdaptTime", "TrackSet", "MouseStateSet", "SpeedSet")
        VALUES (?1, 0, '15', ?2, 1, 0, ?3, 30, ?4, ?5, ?6))");
    insert.BindText(1, track_->GetMouseName());
    insert.BindText(2, "组1-动物 1-1");
    insert.BindDouble(3, track_->TrackDuration);
    EncodeTrackSet(*track_, blob_);
    insert.BindBlob(4, blob_.data(), blob_.size());
    EncodeMouseStateSet(*track_, blob_);
    insert.BindBlob(5, blob_.data(), blob_.size());
    EncodeSpeedSet(*track_, blob_);
    insert.BindBlob(6, blob_.data(), blob_.size());
    if (!insert.Run() || !transaction.Commit()) throw std::runtime_error("store");
    return db_.Connection().LastInsertId();
  }

  // The three set columns of the row decoded into the channel's buffers.
  void Read(long long id) {
    CSqlStatement select(db_.Connection(), R"(SELECT "TrackSet", "MouseStateSet", "SpeedSet"
        FROM "TrackRecord" WHERE "TrackRecordID" = ?1)");
    select.BindInt64(1, id);
    if (select.Step() != CSqlStatement::kRow) throw std::runtime_error("read");
    if (!DecodeTrackSet(select.Blob(0), *track_) || !DecodeMouseStateSet(select.Blob(1), *track_) ||
        !DecodeSpeedSet(select.Blob(2), *track_)) {
      throw std::runtime_error("decode");
    }
    // Decoding the speed set leaves its count one short; restore it.
    track_->SetSpeed(kSeconds, 0.0f);
  }

  // The row read as opening an experiment reads it: every column and every
  // set checked, nothing decoded.
  void Open(long long id) {
    CTrackRecordTable table(db_.Connection());
    auto track = table.ReadTrack(static_cast<int>(id), &platform_);
    if (!track || !track->HasData) throw std::runtime_error("open");
    benchmark::DoNotOptimize(track.get());
  }

  // Encoding alone, without the database, for comparison with the full cost of Store.
  void Encode() {
    EncodeTrackSet(*track_, blob_);
    EncodeMouseStateSet(*track_, blob_);
    EncodeSpeedSet(*track_, blob_);
    benchmark::DoNotOptimize(blob_.data());
  }

  CBenchUserDatabase db_;
  CPlatform platform_;
  // Declared after platform_, so it is destroyed first; it was given a pointer to that platform.
  std::unique_ptr<CTrackRecord> track_;
  // Scratch buffer shared by Store and Encode. Each encode call replaces the previous set, so its
  // contents are valid only until the next one.
  std::vector<std::byte> blob_;
};

// Every iteration adds another row to the same database, so the table grows while the benchmark
// runs.
void BM_StoreTrack(benchmark::State& state) {
  CBenchDatabase db;
  for (auto _ : state) benchmark::DoNotOptimize(db.Store());
  state.SetLabel("45000 points, 3000 states, 3000 speeds");
}
BENCHMARK(BM_StoreTrack)->Unit(benchmark::kMillisecond);

// One row is stored before timing starts, and that same row is then decoded in every iteration.
void BM_ReadTrack(benchmark::State& state) {
  CBenchDatabase db;
  const long long id = db.Store();
  for (auto _ : state) db.Read(id);
}
BENCHMARK(BM_ReadTrack)->Unit(benchmark::kMillisecond);

void BM_OpenTrack(benchmark::State& state) {
  CBenchDatabase db;
  const long long id = db.Store();
  for (auto _ : state) db.Open(id);
}
BENCHMARK(BM_OpenTrack)->Unit(benchmark::kMillisecond);

void BM_EncodeSets(benchmark::State& state) {
  CBenchDatabase db;
  for (auto _ : state) db.Encode();
}
BENCHMARK(BM_EncodeSets)->Unit(benchmark::kMicrosecond);

}  // namespace
