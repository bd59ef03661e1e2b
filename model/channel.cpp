/*
 * Builds a channel with its default contour, ruler, sets and executor, and takes it apart again.
 * The shapes and buffers can also be dropped earlier through ReleaseShapes and FreeBuffers, so a
 * holder of a counted pointer may meet a channel with null sets and no ruler. The scale is not
 * stored but worked out from the ruler and CalibrationValue at each call.
 */
#include "model/channel.h"

#include <algorithm>
#include <utility>

CChannel::CChannel(std::string name)
    : ChannelName(std::move(name)),
      PointSet(std::make_unique<CTrackPointArray>(CTrackPointArray::kPointSetCapacity)),
      StateSet(std::make_unique<CMouseStateArray>(CMouseStateArray::kDefaultCapacity)),
      SpeedSet(std::make_unique<CTrackArray>()),
      PlanExecutor(std::make_unique<CPlanExecutor>()) {
  contour = MakeChannelContour(100, 100, 200, 200);
  ruler = CCountedPtr<CRulerElement>(new CRulerElement(ChannelName, 100, 150, 80));
}

CCountedPtr<CRegionShape> MakeChannelContour(int x1, int y1, int x2, int y2) {
  auto* shape = new CRectRegionShape(x1, y1, x2, y2);
  // The counted pointer holds the shape before SetTitle copies a string, which can throw; the raw
  // pointer stays usable while contour lives.
  CCountedPtr<CRegionShape> contour(shape);
  shape->SetRole(CRegionShape::kContourRole);
  shape->SetTitle(CChannel::kContourTitle);
  return contour;
}

CChannel::~CChannel() {
  ruler.Reset();
  contour.Reset();
  FreeBuffers();
  PlanExecutor.reset();
}

void CChannel::SetBackgroundPicture(const std::uint8_t* bytes, int size) {
  if (bytes == nullptr || size <= 0) {
    background_.reset();
    background_size_ = 0;
    return;
  }
  // Copied before the old picture goes: the bytes may be that picture.
  auto copy = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(size));
  std::copy(bytes, bytes + size, copy.get());
  background_ = std::move(copy);
  background_size_ = size;
}

bool CChannel::GetBackgroundPicture(const std::uint8_t*& bytes, int& size) const {
  if (!background_) return false;
  bytes = background_.get();
  size = background_size_;
  return true;
}

// The pointer is tested first, since ReleaseShapes leaves no ruler to ask.
bool CChannel::HasScale() const { return ruler && ruler->GetLengthPx() > 0; }

float CChannel::GetMmPerPixel() const {
  if (!HasScale()) return 0.0f;
  // Cast before dividing to keep the fraction: 200 mm over 150 pixels gives about 1.33, not 1.
  return static_cast<float>(CalibrationValue) / static_cast<float>(ruler->GetLengthPx());
}

void CChannel::ReleaseShapes() {
  ruler.Reset();
  contour.Reset();
}

void CChannel::FreeBuffers() {
  background_.reset();
  background_size_ = 0;
  PointSet.reset();
  StateSet.reset();
  SpeedSet.reset();
}
