/*
 * Serialises BIFF8 workbook records into a byte vector. A record's Write calls ResetData, which
 * sizes a zeroed buffer through the virtual DataSize, stores its fields at fixed little-endian
 * offsets and hands over to CBiffRecord::Write. The base class adds the 4-byte headers and cuts
 * long data into CONTINUE records, either at the maximum length or at the positions in breaks_.
 * The shared string table fills breaks_ itself, because a string carried over a cut needs an extra
 * flags byte.
 */
#include "xls/biff_record.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "xls/little_endian.h"

namespace {

using xls_bytes::Put16;
using xls_bytes::Put32;

// The length field has 16 bits, so callers pass pieces of at most kBiffMaxRecordData bytes.
void PutHeader(std::vector<uint8_t>& out, uint16_t code, uint32_t length) {
  const uint8_t h[4] = {static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                        static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  out.insert(out.end(), h, h + 4);
}

// Writes `count` UTF-16 units or 8-bit characters.
void PutCharacters(uint8_t* out, const std::u16string& wide, const std::string& narrow, bool is_wide,
                   uint32_t count) {
  if (is_wide) {
    for (uint32_t i = 0; i < count; ++i) Put16(out + 2 * i, wide[i]);
  } else {
    std::memcpy(out, narrow.data(), count);
  }
}

}  // namespace

// ---------------------------------------------------------------- base

CBiffRecord::CBiffRecord(uint16_t code, uint32_t data_size) : code_(code), data_size_(data_size) {}

CBiffRecord::~CBiffRecord() = default;

// Takes ready-made record data; the size follows the vector, so the base Write can put it out
// unchanged.
void CBiffRecord::SetData(std::vector<uint8_t> data) {
  data_ = std::move(data);
  data_size_ = static_cast<uint32_t>(data_.size());
}

uint32_t CBiffRecord::DataSize() { return data_size_; }

uint32_t CBiffRecord::RecordSize() {
  // Asked first because DataSize may rebuild breaks_, which the next lines read.
  const uint32_t size = DataSize();
  uint32_t continues = 0;
  if (!breaks_.empty()) {
    continues = static_cast<uint32_t>(breaks_.size());
  } else if (size > 0) {
    // Rounds up to whole records and takes off the first: 8224 bytes need 0 continues, 8225 need
    // 1, and 20000 need 2, giving 4 + 20000 + 8 = 20012 bytes. Size 0 is kept out because the
    // unsigned subtraction would wrap.
    continues = (size + kBiffMaxRecordData - 1) / kBiffMaxRecordData - 1;
  }
  record_size_ = 4 + size + 4 * continues;
  return record_size_;
}

// Zeroing lets the derived writers skip reserved and unused fields. The pointer holds until data_
// is next resized.
uint8_t* CBiffRecord::ResetData() {
  data_.assign(DataSize(), 0);
  return data_.data();
}

uint32_t CBiffRecord::Write(std::vector<uint8_t>& out) {
  const size_t begin = out.size();
  const uint32_t size = static_cast<uint32_t>(data_.size());
  if (breaks_.empty()) {
    // An empty record still gets its header, with length 0.
    uint32_t chunk = std::min(size, kBiffMaxRecordData);
    PutHeader(out, code_, chunk);
    out.insert(out.end(), data_.begin(), data_.begin() + chunk);
    // The step adds the chunk just written, since chunk is reassigned inside the body before the
    // increment runs.
    for (uint32_t at = chunk; at < size; at += chunk) {
      chunk = std::min(size - at, kBiffMaxRecordData);
      PutHeader(out, kBiffContinue, chunk);
      out.insert(out.end(), data_.begin() + at, data_.begin() + at + chunk);
    }
  } else {
    uint32_t at = 0;
    // n breaks make n + 1 pieces; the last one runs to the end of the data.
    for (size_t i = 0; i <= breaks_.size(); ++i) {
      const uint32_t end = i < breaks_.size() ? breaks_[i] : size;
      // Breaks must ascend and leave no piece above the record limit. Pieces before the offending
      // one are already in `out` when this throws.
      if (end < at || end - at > kBiffMaxRecordData) throw std::logic_error("BIFF record break out of order");
      PutHeader(out, i == 0 ? code_ : kBiffContinue, end - at);
      out.insert(out.end(), data_.begin() + at, data_.begin() + end);
      at = end;
    }
  }
  return static_cast<uint32_t>(out.size() - begin);
}

// ---------------------------------------------------------------- strings

CBiffShortString CBiffShortString::Wide(std::u16string text) {
  CBiffShortString s;
  s.wide = std::move(text);
  s.flags = 0x01;
  return s;
}

CBiffShortString CBiffShortString::Narrow(std::string text) {
  CBiffShortString s;
  s.narrow = std::move(text);
  return s;
}

uint32_t CBiffShortString::Characters() const {
  // The count is stored in one byte, so longer text is cut to 255 characters. WrittenSize and
  // WriteTo both go through this value and therefore agree on the length.
  return static_cast<uint32_t>(std::min<size_t>(IsWide() ? wide.size() : narrow.size(), 0xFF));
}

// One count byte and one flags byte come before the text: 3 wide characters take 2 + 6 = 8 bytes.
uint32_t CBiffShortString::WrittenSize() const { return 2 + Characters() * (IsWide() ? 2 : 1); }

void CBiffShortString::WriteTo(uint8_t* out) const {
  out[0] = static_cast<uint8_t>(Characters());
  out[1] = IsWide() ? 0x01 : 0x00;
  PutCharacters(out + 2, wide, narrow, IsWide(), Characters());
}

CBiffUnicodeString CBiffUnicodeString::Wide(std::u16string text) {
  CBiffUnicodeString s;
  s.wide = std::move(text);
  s.flags = 0x01;
  return s;
}

CBiffUnicodeString CBiffUnicodeString::Narrow(std::string text) {
  CBiffUnicodeString s;
  s.narrow = std::move(text);
  return s;
}

uint32_t CBiffUnicodeString::Characters() const {
  // Here the count field has two bytes, so the cut comes at 65535 characters.
  return static_cast<uint32_t>(std::min<size_t>(IsWide() ? wide.size() : narrow.size(), 0xFFFF));
}

uint32_t CBiffUnicodeString::WrittenSize() const { return 3 + Characters() * (IsWide() ? 2 : 1); }

void CBiffUnicodeString::WriteTo(uint8_t* out) const {
  Put16(out, static_cast<uint16_t>(Characters()));
  out[2] = IsWide() ? 0x01 : 0x00;
  PutCharacters(out + 3, wide, narrow, IsWide(), Characters());
}

// ---------------------------------------------------------------- fixed records

CBiffBof::CBiffBof(uint16_t type_) : CBiffRecord(0x0809, 16), type(type_) {}

uint32_t CBiffBof::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put16(d + 0, 0x0600);      // BIFF8
  Put16(d + 2, type);
  Put16(d + 4, 0x19A0);      // build identifier
  Put16(d + 6, 0x07CD);      // build year
  Put32(d + 8, 0x0000C0C9);  // file history flags
  Put32(d + 12, 0x00000306); // lowest BIFF version
  return CBiffRecord::Write(out);
}

CBiffWindow1::CBiffWindow1() : CBiffRecord(0x003D, 18) {}

uint32_t CBiffWindow1::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  // The array order is the record's field order; nine 16-bit values fill the 18 bytes given to the
  // constructor.
  const uint16_t values[] = {x, y, width, height, options, active_sheet, first_tab, selected_sheets, tab_ratio};
  for (int i = 0; i < 9; ++i) Put16(d + 2 * i, values[i]);
  return CBiffRecord::Write(out);
}

CBiffFont::CBiffFont() : CBiffRecord(0x0031, 0) {}

// 14 fixed bytes, then the name with its own count and flags. Recomputed on each call, so a name
// changed after construction is still sized correctly.
uint32_t CBiffFont::DataSize() { return data_size_ = 14 + name.WrittenSize(); }

uint32_t CBiffFont::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put16(d + 0, height_twips);
  Put16(d + 2, options);
  Put16(d + 4, colour);
  Put16(d + 6, weight);
  // 8 escapement, 10 underline, 11 family, 12 character set, 13 reserved: 0
  name.WriteTo(d + 14);
  return CBiffRecord::Write(out);
}

CBiffXf::CBiffXf() : CBiffRecord(0x00E0, 20) {}

uint32_t CBiffXf::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put16(d + 0, font);
  Put16(d + 2, format);
  Put16(d + 4, type_protection);
  d[6] = alignment;
  // 7 rotation, 8 indentation, 9 used attributes, 10 borders, 14 colours: 0
  Put16(d + 18, pattern_colours);
  return CBiffRecord::Write(out);
}

CBiffStyle::CBiffStyle() : CBiffRecord(0x0293, 4) {}

// Bit 15 of xf marks a built-in style, stored as an id and a level in 4 bytes; other styles carry
// their name. Write tests the same bit, and the two must stay in step or the buffer will not fit
// the fields.
uint32_t CBiffStyle::DataSize() { return data_size_ = (xf & 0x8000) ? 4 : 2 + name.WrittenSize(); }

uint32_t CBiffStyle::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put16(d, xf);
  if (xf & 0x8000) {
    d[2] = builtin_id;
    d[3] = outline_level;
  } else {
    name.WriteTo(d + 2);
  }
  return CBiffRecord::Write(out);
}

CBiffBoundSheet::CBiffBoundSheet() : CBiffRecord(0x0085, 0) {}

// The size does not depend on bof_position, so the record can be measured before the sheet's place
// in the stream is known.
uint32_t CBiffBoundSheet::DataSize() { return data_size_ = 6 + name.WrittenSize(); }

uint32_t CBiffBoundSheet::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put32(d, bof_position);
  d[4] = visibility;
  d[5] = sheet_type;
  name.WriteTo(d + 6);
  return CBiffRecord::Write(out);
}

CBiffIndex::CBiffIndex() : CBiffRecord(0x020B, 20) {}

// 16 fixed bytes plus 4 per position: 3 positions give 28. Bytes 0 to 3 and 12 to 15 are left at
// zero by Write.
uint32_t CBiffIndex::DataSize() { return data_size_ = 16 + 4 * static_cast<uint32_t>(dbcell_positions.size()); }

uint32_t CBiffIndex::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put32(d + 4, first_row);
  Put32(d + 8, row_after_last);
  for (size_t i = 0; i < dbcell_positions.size(); ++i) Put32(d + 16 + 4 * i, dbcell_positions[i]);
  return CBiffRecord::Write(out);
}

CBiffDimensions::CBiffDimensions() : CBiffRecord(0x0200, 14) {}

uint32_t CBiffDimensions::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put32(d + 0, first_row);
  Put32(d + 4, row_after_last);
  Put16(d + 8, first_column);
  Put16(d + 10, column_after_last);
  return CBiffRecord::Write(out);
}

CBiffRow::CBiffRow() : CBiffRecord(0x0208, 16) {}

uint32_t CBiffRow::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put16(d + 0, row);
  Put16(d + 2, first_column);
  Put16(d + 4, column_after_last);
  Put16(d + 6, height_twips);
  // Bytes 8 to 11 are skipped and stay zero from ResetData.
  Put32(d + 12, options);
  return CBiffRecord::Write(out);
}

CBiffDbCell::CBiffDbCell() : CBiffRecord(0x00D7, 4) {}

// A 4-byte offset followed by 2 bytes for each row.
uint32_t CBiffDbCell::DataSize() { return data_size_ = 4 + 2 * static_cast<uint32_t>(row_offsets.size()); }

uint32_t CBiffDbCell::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put32(d, first_row_offset);
  for (size_t i = 0; i < row_offsets.size(); ++i) Put16(d + 4 + 2 * i, row_offsets[i]);
  return CBiffRecord::Write(out);
}

CBiffWindow2::CBiffWindow2() : CBiffRecord(0x023E, 18) {}

uint32_t CBiffWindow2::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put16(d + 0, options);
  Put16(d + 2, first_row);
  Put16(d + 4, first_column);
  Put32(d + 6, grid_colour);
  // 10 preview magnification, 12 normal magnification, 14 reserved: 0
  return CBiffRecord::Write(out);
}

CBiffLabelSst::CBiffLabelSst() : CBiffRecord(0x00FD, 10) {}

uint32_t CBiffLabelSst::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put16(d + 0, row);
  Put16(d + 2, column);
  Put16(d + 4, xf);
  // The cell holds an index into the shared string table, not the text itself.
  Put32(d + 6, sst_index);
  return CBiffRecord::Write(out);
}

CBiffNumber::CBiffNumber() : CBiffRecord(0x0203, 14) {}

uint32_t CBiffNumber::Write(std::vector<uint8_t>& out) {
  uint8_t* d = ResetData();
  Put16(d + 0, row);
  Put16(d + 2, column);
  Put16(d + 4, xf);
  uint64_t bits;
  // Copies the bit pattern of the double, then stores it lowest byte first whatever the host
  // order: 1.0 ends in the bytes F0 3F.
  std::memcpy(&bits, &value, 8);
  for (int i = 0; i < 8; ++i) d[6 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return CBiffRecord::Write(out);
}

// ---------------------------------------------------------------- SST

namespace {

// True when a break before UTF-16 unit `at` would separate a surrogate pair.
bool SplitsPair(const CBiffUnicodeString& s, uint32_t at) {
  // Narrow text has no pairs, and a cut at either end of the string has no two units to separate.
  if (!s.IsWide() || at == 0 || at >= s.Characters()) return false;
  const char16_t before = s.wide[at - 1];
  const char16_t after = s.wide[at];
  return before >= 0xD800 && before <= 0xDBFF && after >= 0xDC00 && after <= 0xDFFF;
}

}  // namespace

CBiffSst::CBiffSst() : CBiffRecord(0x00FC, 8) {}

void CBiffSst::Clear() {
  total = 0;
  strings.clear();
  breaks_.clear();
  // The 8 bytes are the two counters that come before the strings.
  data_size_ = 8;
}

// Lays the strings out over records of at most 8224 data bytes. A string
// that would start with fewer than 12 bytes left begins the next CONTINUE;
// a longer one is split, and each CONTINUE that carries on a string starts
// with a copy of its flags byte. A UTF-16 string is split only between
// characters, and a surrogate pair is kept whole (the piece before the
// break is then one unit shorter).
uint32_t CBiffSst::DataSize() {
  // The layout is rebuilt from scratch, so repeated calls give the same breaks. `size` is the
  // number of bytes laid out so far, and `end` is the offset at which the current record is full.
  breaks_.clear();
  uint32_t size = 8;
  uint32_t end = kBiffMaxRecordData;
  for (const CBiffUnicodeString& s : strings) {
    const uint32_t n = s.WrittenSize();
    if (size + n <= end) {
      size += n;
      continue;
    }
    uint32_t free = end - size;
    if (free < 12) {
      breaks_.push_back(size);
      // The new record begins at this break, so its limit is measured from there.
      end = size + kBiffMaxRecordData;
      if (size + n <= end) {
        size += n;
        continue;
      }
      free = kBiffMaxRecordData;
    }
    // A wide piece is 3 header bytes plus 2 per unit, which is odd, so an even space gives up its
    // last byte. With 100 bytes free the piece takes 99, holding 48 units; with 101 free it takes
    // all of them, holding 49.
    if (s.IsWide() && free % 2 == 0) --end;
    // Characters are counted in UTF-16 units (or bytes), so that a break
    // never falls between the two halves of a surrogate pair: readers decode
    // each piece on its own and reject a lone half.
    const uint32_t unit = s.IsWide() ? 2 : 1;
    const uint32_t characters = s.Characters();
    // Characters that fit in this first piece after its count and flags. At least one is left
    // over, since the whole string did not fit.
    uint32_t done = (end - size - 3) / unit;
    if (SplitsPair(s, done)) {
      --done;
      end -= 2;
    }
    breaks_.push_back(end);
    size = end;
    // 4111 wide or 8223 narrow characters. A wide string of 10000 with 48 already placed fills two
    // whole continues and leaves 1730 for the last piece.
    const uint32_t capacity = (kBiffMaxRecordData - 1) / unit;  // characters after the flags byte
    while (characters - done > capacity) {
      uint32_t take = capacity;
      if (SplitsPair(s, done + take)) --take;
      size += 1 + take * unit;
      done += take;
      breaks_.push_back(size);
    }
    size += 1 + (characters - done) * unit;
    // The last piece may leave room behind it; the next string goes on in the same record.
    end = breaks_.back() + kBiffMaxRecordData;
  }
  return data_size_ = size;
}

uint32_t CBiffSst::Write(std::vector<uint8_t>& out) {
  // Runs DataSize, which refreshes both breaks_ and data_size_, so the size has to be read after
  // this call.
  uint8_t* d = ResetData();
  const uint32_t size = data_size_;
  Put32(d + 0, total);
  // The number of strings stored here, while `total` is supplied by the caller.
  Put32(d + 4, static_cast<uint32_t>(strings.size()));
  uint32_t at = 8;
  size_t next_break = 0;
  std::vector<uint8_t> bytes;
  for (const CBiffUnicodeString& s : strings) {
    bytes.resize(s.WrittenSize());
    s.WriteTo(bytes.data());
    // Breaks at or before the string's start need nothing.
    while (next_break < breaks_.size() && breaks_[next_break] <= at) ++next_break;
    size_t done = 0;
    while (done < bytes.size()) {
      size_t chunk = bytes.size() - done;
      // Strictly less: a break exactly at the string's end lies between two strings and needs no
      // repeated flags byte.
      if (next_break < breaks_.size() && breaks_[next_break] < at + chunk) {
        chunk = breaks_[next_break] - at;
      }
      // Guards the copy in case the walk here and the layout made by DataSize disagree.
      if (at + chunk > size) throw std::logic_error("SST layout overflows its size");
      std::memcpy(d + at, bytes.data() + done, chunk);
      at += static_cast<uint32_t>(chunk);
      done += chunk;
      if (done < bytes.size()) {
        // A break inside the string: the CONTINUE starts with its flags.
        d[at++] = s.IsWide() ? 0x01 : 0x00;
        ++next_break;
      }
    }
  }
  // Checked before the base Write, so a mismatch throws without adding anything to `out`.
  if (at != size) throw std::logic_error("SST layout does not match its size");
  return CBiffRecord::Write(out);
}
