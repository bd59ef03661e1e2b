/*
 * Encodes fixed-size colour frames into an XVID AVI file and then proves the result by walking the
 * file's own chunks. Open has to succeed before WriteFrame does anything, and it resets the
 * counter that Close compares with the number of video chunks found on disk. CountStoredFrames
 * uses no writer state, just the small header readers above it, so it can be called for an AVI
 * file that some other writer made.
 */
#include "tracking/video_file_writer.h"

#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

struct ChunkHeader {
  char id[4];
  std::uint32_t size;
};

// The size is put together from single bytes, lowest first, so the result does not depend on the
// host's byte order. A header cut off by the end of the file gives false.
bool ReadHeader(std::ifstream& in, std::uint64_t at, ChunkHeader& header) {
  unsigned char bytes[8];
  in.seekg(static_cast<std::streamoff>(at));
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return false;
  std::memcpy(header.id, bytes, 4);
  header.size = static_cast<std::uint32_t>(bytes[4]) | static_cast<std::uint32_t>(bytes[5]) << 8 |
                static_cast<std::uint32_t>(bytes[6]) << 16 | static_cast<std::uint32_t>(bytes[7]) << 24;
  return true;
}

bool ReadFourcc(std::ifstream& in, std::uint64_t at, char out[4]) {
  in.seekg(static_cast<std::streamoff>(at));
  return static_cast<bool>(in.read(out, 4));
}

bool Is(const char id[4], const char* name) { return std::memcmp(id, name, 4) == 0; }

// A video chunk of stream 0: "00dc" (compressed) or "00db" (uncompressed).
bool IsVideoChunk(const char id[4]) {
  return id[0] == '0' && id[1] == '0' && id[2] == 'd' && (id[3] == 'c' || id[3] == 'b');
}

}  // namespace

CVideoFileWriter::CVideoFileWriter(fs::path path, int width, int height, int frames_per_second)
    : path_(std::move(path)), width_(width), height_(height), frames_per_second_(frames_per_second) {}

CVideoFileWriter::~CVideoFileWriter() {
  if (writer_.isOpened()) writer_.release();
}

bool CVideoFileWriter::Open() {
  // Rejected before the backend is asked, so a bad size or rate leaves no file behind.
  if (width_ <= 0 || height_ <= 0 || frames_per_second_ <= 0 || path_.empty()) return false;
  frames_written_ = 0;
  return writer_.open(path_.string(), cv::CAP_FFMPEG, XvidFourcc(),
                      static_cast<double>(frames_per_second_), cv::Size(width_, height_),
                      /*isColor=*/true);
}

void CVideoFileWriter::WriteFrame(const unsigned char* pixels) {
  if (pixels == nullptr || !writer_.isOpened()) return;
  // A header over the caller's pixels: nothing is copied before encoding.
  const cv::Mat frame(height_, width_, CV_8UC3, const_cast<unsigned char*>(pixels));
  writer_.write(frame);
  // Counts frames handed over, not frames stored; the gap between the two is what Close looks for.
  ++frames_written_;
}

bool CVideoFileWriter::Close() {
  if (!writer_.isOpened()) return true;
  // Must come before the count: releasing flushes the encoder and completes the chunk sizes that
  // the count relies on.
  writer_.release();
  const auto stored = CountStoredFrames(path_);
  return stored && *stored == frames_written_;
}

std::optional<std::int64_t> CVideoFileWriter::CountStoredFrames(const fs::path& path) {
  std::error_code ec;
  const std::uint64_t file_size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;

  std::int64_t frames = 0;
  bool first = true;
  std::uint64_t at = 0;
  // Top level: RIFF "AVI ", then RIFF "AVIX" for every further gigabyte.
  while (at < file_size) {
    ChunkHeader riff{};
    char form[4];
    if (!ReadHeader(in, at, riff) || !Is(riff.id, "RIFF") || !ReadFourcc(in, at + 8, form))
      return std::nullopt;
    if (!Is(form, first ? "AVI " : "AVIX")) return std::nullopt;
    // The size field leaves out the 8 header bytes but includes the form type: a RIFF at 0 with
    // size 1000 ends at 1008, and its first chunk starts at 12.
    const std::uint64_t riff_end = at + 8 + riff.size;
    if (riff.size < 4 || riff_end > file_size) return std::nullopt;
    for (std::uint64_t chunk = at + 12; chunk < riff_end;) {
      ChunkHeader header{};
      if (chunk + 8 > riff_end || !ReadHeader(in, chunk, header)) return std::nullopt;
      // Chunks are padded to an even length, so a size of 5 takes 8 + 5 + 1 = 14 bytes. The bounds
      // check below leaves the pad byte out.
      const std::uint64_t end = chunk + 8 + header.size + (header.size & 1);
      if (chunk + 8 + header.size > riff_end) return std::nullopt;
      char list_type[4];
      if (Is(header.id, "LIST") && header.size >= 4 && ReadFourcc(in, chunk + 8, list_type) &&
          Is(list_type, "movi")) {
        for (std::uint64_t inner = chunk + 12; inner < chunk + 8 + header.size;) {
          ChunkHeader item{};
          if (inner + 8 > chunk + 8 + header.size || !ReadHeader(in, inner, item)) return std::nullopt;
          if (inner + 8 + item.size > chunk + 8 + header.size) return std::nullopt;
          if (IsVideoChunk(item.id)) ++frames;
          inner += 8 + item.size + (item.size & 1);
        }
      }
      chunk = end;
    }
    first = false;
    at = riff_end + (riff.size & 1);
  }
  // An empty file never enters the loop and is reported as unreadable, not as holding 0 frames.
  if (first) return std::nullopt;
  return frames;
}
