/*
 * Fills, empties and measures the data of one test in buffers that belong to the bound channel.
 * Each method fetches its buffer anew and takes null as a failure or as nothing to do, so
 * SetTrackChannel has to succeed before anything can be stored.
 */
#include "model/track_record.h"

#include "model/platform.h"

CTrackRecord::CTrackRecord(std::string mouse_name) : mouse_name_(std::move(mouse_name)) {}

CTrackRecord::~CTrackRecord() {
  // The body runs before channel_ is destroyed, so the buffers can still be reached here.
  ClearTrackSet();
  ClearMouseStateSet();
  ClearSpeedSet();
}

void CTrackRecord::SetTrackChannel(std::string channel_name, const CPlatform* platform) {
  channel_name_ = std::move(channel_name);
  // The lookup fills a local, so channel_ changes only on success. The name is stored either way
  // and can therefore differ from the bound channel's.
  CCountedPtr<CChannel> channel;
  if (platform != nullptr && platform->FindChannel(channel_name_, channel)) channel_ = channel;
}

bool CTrackRecord::AddTrackPoint(float time_s, float area_change, int x_px, int y_px) {
  CTrackPointArray* points = GetPointSet();
  if (points == nullptr) return false;
  // StartTime must be set before the first point: at 100, a point taken at 102.5 is stored with
  // time 2.5.
  return points->PushBack(TrackPoint::Make(time_s - StartTime, area_change, x_px, y_px));
}

bool CTrackRecord::AppendTrackPoint(float time_s, float area_change, std::int32_t packed_xy) {
  CTrackPointArray* points = GetPointSet();
  if (points == nullptr) return false;
  // StartTime is not subtracted here; the time is taken as already relative.
  return points->PushBack(TrackPoint::FromPacked(time_s, area_change, packed_xy));
}

bool CTrackRecord::AppendMouseState(const MouseStateRecord& record) {
  CMouseStateArray* states = GetStateSet();
  return states != nullptr && states->PushBack(record);
}

bool CTrackRecord::SetSpeed(int second, float value) {
  CTrackArray* speeds = GetSpeedSet();
  return speeds != nullptr && speeds->SetAt(second, value);
}

void CTrackRecord::ClearTrackSet() {
  if (CTrackPointArray* points = GetPointSet()) points->Clear();
}

void CTrackRecord::ClearMouseStateSet() {
  if (CMouseStateArray* states = GetStateSet()) states->Clear();
}

void CTrackRecord::ClearSpeedSet() {
  if (CTrackArray* speeds = GetSpeedSet()) speeds->Clear();
}

void CTrackRecord::Reset() {
  ClearTrackSet();
  ClearMouseStateSet();
  ClearSpeedSet();
  // The names, the channel binding, StartTime and TrackDuration keep their values.
  TrackRecordID = -1;
  HasData = false;
}

bool CTrackRecord::IsTrackSetEmpty() const {
  const CTrackPointArray* points = GetPointSet();
  return points == nullptr || points->GetCount() == 0;
}

void CTrackRecord::UpdateTrackDuration() {
  const CTrackPointArray* points = GetPointSet();
  // The last index, count - 1, needs a set that is not empty.
  if (!HasData || points == nullptr || points->GetCount() == 0) return;
  TrackDuration = points->GetAt(points->GetCount() - 1)->time;
}
