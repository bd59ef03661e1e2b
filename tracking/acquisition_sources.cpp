/*
 * Binds the abstract camera, file reader and detector used by the acquisition loop to the
 * program's own objects, mostly by passing each call straight on. The camera adapter borrows its
 * source, while the file reader owns its clip. The detector adapter keeps no detector: it asks its
 * provider again inside every call, so a replaced detector takes effect at the next one.
 */
#include "tracking/acquisition_sources.h"

#include "camera/camera_frame_source.h"
#include "external/clipora.h"
#include "external/sightrel.h"

bool CCameraSourceFrames::IsRunning() const { return source_.IsRunning(); }
int CCameraSourceFrames::GetWidth() const { return source_.GetWidth(); }
int CCameraSourceFrames::GetHeight() const { return source_.GetHeight(); }
bool CCameraSourceFrames::CopyFrame(unsigned char* destination) {
  return source_.CopyFrame(destination);
}

CCliporaReader::CCliporaReader(const std::string& path)
    : clip_(std::make_unique<CClipora>(path.c_str(), true)) {}
// Defaulted here because the header only declares CClipora, and unique_ptr needs the complete type
// to delete it.
CCliporaReader::~CCliporaReader() = default;
bool CCliporaReader::StratCapture() { return clip_->StratCapture(); }
int CCliporaReader::GetVideoWidth() const { return clip_->GetVideoWidth(); }
int CCliporaReader::GetVideoHeight() const { return clip_->GetVideoHeight(); }
int CCliporaReader::GetFrameRate() const { return clip_->GetFrameRate(); }
double CCliporaReader::GetExactFrameRate() const { return clip_->GetExactFrameRate(); }
bool CCliporaReader::GrabFrame(unsigned char** frame) {
  // The clip hands out char pointers, so a local takes the result; *frame is written only on
  // success and keeps the caller's value at the end of the file.
  char* pixels = nullptr;
  if (!clip_->GrabFrame(&pixels)) return false;
  *frame = reinterpret_cast<unsigned char*>(pixels);
  return true;
}

bool CCliporaReader::Restart() { return clip_->reStartCapture(); }

std::unique_ptr<IVideoFileReader> OpenCliporaReader(const std::string& path) {
  return std::make_unique<CCliporaReader>(path);
}

bool CSightrelDetector::IsReady() const { return current_ && current_() != nullptr; }

int CSightrelDetector::Detect(const unsigned char* frame, int width, int height,
                              SR_MouseTarget* targets, int capacity) {
  // An empty std::function throws when called, so current_ is tested before it is asked. Without a
  // detector the frame counts as having 0 targets.
  CSightrel* detector = current_ ? current_() : nullptr;
  if (detector == nullptr) return 0;
  return detector->Sightrel(frame, width, height, targets, capacity);
}

void CSightrelDetector::ResampleBackground(const std::string& channel_name,
                                           const unsigned char* frame, std::size_t frame_bytes) {
  CSightrel* detector = current_ ? current_() : nullptr;
  if (detector != nullptr) detector->ResampleBackground(channel_name, frame, frame_bytes);
}

void CSightrelDetector::StartOver(int width, int height) {
  // The library forgets the frames before at any change of its settings;
  // the frame size it is given again is the one it has.
  CSightrel* detector = current_ ? current_() : nullptr;
  if (detector != nullptr) detector->SetVideoSize(width, height);
}
