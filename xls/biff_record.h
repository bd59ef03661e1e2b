#pragma once

// BIFF8 records, the record format of Excel 97-2003 workbook streams: the
// record base with its CONTINUE splitting, the two string forms records
// embed, and the record kinds the workbook writer produces. All multi-byte
// values are little-endian.

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kBiffMaxRecordData = 8224;  // data bytes of one record
inline constexpr uint16_t kBiffContinue = 0x003C;

class CBiffRecord {
 public:
  explicit CBiffRecord(uint16_t code = 0, uint32_t data_size = 0);
  virtual ~CBiffRecord();
  CBiffRecord(const CBiffRecord&) = default;
  CBiffRecord& operator=(const CBiffRecord&) = default;

  // Appends the record (its CONTINUE records included) to `out` and returns
  // the number of bytes appended, which is always RecordSize().
  virtual uint32_t Write(std::vector<uint8_t>& out);
  virtual uint32_t DataSize();
  virtual uint32_t RecordSize();

  uint16_t Code() const { return code_; }
  // The data bytes as the last Write() left them.
  const std::vector<uint8_t>& Data() const { return data_; }
  // Where CONTINUE records begin (only the SST has any).
  const std::vector<uint32_t>& Breaks() const { return breaks_; }
  void SetData(std::vector<uint8_t> data);

 protected:
  // Sizes data_ to DataSize(), zero-filled, for a derived Write to fill.
  uint8_t* ResetData();

  uint16_t code_;
  std::vector<uint8_t> data_;
  uint32_t data_size_;
  uint32_t record_size_ = 0;
  std::vector<uint32_t> breaks_;
};

// Text with an 8-bit character count: count, flags (0x01 UTF-16, 0x00 8-bit),
// characters. Used for the font name and the sheet name.
struct CBiffShortString {
  std::u16string wide;   // used when flags bit 0 is set
  std::string narrow;    // 8-bit characters (Latin-1 code units) otherwise
  uint8_t flags = 0;

  static CBiffShortString Wide(std::u16string text);
  static CBiffShortString Narrow(std::string text);
  bool IsWide() const { return (flags & 0x01) != 0; }
  uint32_t Characters() const;
  uint32_t WrittenSize() const;
  void WriteTo(uint8_t* out) const;
};

// Text with a 16-bit character count, for SST entries and style names.
// Rich-text runs and phonetic blocks are never written.
struct CBiffUnicodeString {
  std::u16string wide;
  std::string narrow;
  uint8_t flags = 0;

  static CBiffUnicodeString Wide(std::u16string text);
  static CBiffUnicodeString Narrow(std::string text);
  bool IsWide() const { return (flags & 0x01) != 0; }
  uint32_t Characters() const;
  uint32_t WrittenSize() const;  // 3 + character bytes
  // Writes count, flags (exactly 0x01 or 0x00) and characters.
  void WriteTo(uint8_t* out) const;
};

// BOF 0x0809: the start of a substream.
class CBiffBof : public CBiffRecord {
 public:
  static constexpr uint16_t kGlobals = 0x0005;
  static constexpr uint16_t kWorksheet = 0x0010;
  explicit CBiffBof(uint16_t type = kGlobals);
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint16_t type;
};

// WINDOW1 0x003D: the workbook window.
class CBiffWindow1 : public CBiffRecord {
 public:
  CBiffWindow1();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint16_t x = 120, y = 120, width = 15135, height = 9300, options = 0x0038;
  uint16_t active_sheet = 0, first_tab = 0, selected_sheets = 1, tab_ratio = 600;
};

// FONT 0x0031.
class CBiffFont : public CBiffRecord {
 public:
  CBiffFont();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint32_t DataSize() override;
  uint16_t height_twips = 200;  // twentieths of a point
  uint16_t options = 0;
  uint16_t colour = 0x7FFF;
  uint16_t weight = 400;
  CBiffShortString name = CBiffShortString::Wide(u"Arial");
};

// XF 0x00E0: a cell format.
class CBiffXf : public CBiffRecord {
 public:
  CBiffXf();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint16_t font = 0;
  uint16_t format = 0;
  uint16_t type_protection = 0xFFF5;  // locked, style XF, parent 0xFFF
  uint8_t alignment = 0x20;
  uint16_t pattern_colours = 0x20C0;
};

// STYLE 0x0293.
class CBiffStyle : public CBiffRecord {
 public:
  CBiffStyle();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint32_t DataSize() override;
  uint16_t xf = 0x8000;  // bit 15: built-in
  uint8_t builtin_id = 0;
  uint8_t outline_level = 0xFF;
  CBiffUnicodeString name;  // for a user-defined style (bit 15 clear)
};

// BOUNDSHEET 0x0085: a sheet's name and the stream position of its BOF.
class CBiffBoundSheet : public CBiffRecord {
 public:
  CBiffBoundSheet();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint32_t DataSize() override;
  uint32_t bof_position = 0;
  uint8_t visibility = 0;
  uint8_t sheet_type = 0;
  CBiffShortString name;
};

// SST 0x00FC: the shared string table, split into CONTINUE records so that
// no string header is ever divided and a UTF-16 character never is.
class CBiffSst : public CBiffRecord {
 public:
  CBiffSst();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint32_t DataSize() override;
  void Clear();
  uint32_t total = 0;  // text cells in the workbook
  std::vector<CBiffUnicodeString> strings;
};

// EOF 0x000A: the end of a substream.
inline CBiffRecord MakeBiffEof() { return CBiffRecord(0x000A, 0); }

// INDEX 0x020B: the rows of a sheet and where its DBCELL records are.
class CBiffIndex : public CBiffRecord {
 public:
  CBiffIndex();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint32_t DataSize() override;
  uint32_t first_row = 0;
  uint32_t row_after_last = 0;
  std::vector<uint32_t> dbcell_positions{0};
};

// DIMENSIONS 0x0200: the used range.
class CBiffDimensions : public CBiffRecord {
 public:
  CBiffDimensions();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint32_t first_row = 0;
  uint32_t row_after_last = 0;
  uint16_t first_column = 0;
  uint16_t column_after_last = 0;
};

// ROW 0x0208: one row that holds cells.
class CBiffRow : public CBiffRecord {
 public:
  CBiffRow();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint16_t row = 0;
  uint16_t first_column = 0;
  uint16_t column_after_last = 0;
  uint16_t height_twips = 255;
  uint32_t options = 0;
};

// DBCELL 0x00D7: the end of a block of up to 32 rows.
class CBiffDbCell : public CBiffRecord {
 public:
  CBiffDbCell();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint32_t DataSize() override;
  uint32_t first_row_offset = 0;  // back to the block's first ROW
  std::vector<uint16_t> row_offsets;
};

// WINDOW2 0x023E: the sheet window.
class CBiffWindow2 : public CBiffRecord {
 public:
  static constexpr uint16_t kSelected = 0x0200;
  CBiffWindow2();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint16_t options = 0x06B6;
  uint16_t first_row = 0;
  uint16_t first_column = 0;
  uint32_t grid_colour = 0x0040;
};

// LABELSST 0x00FD: a text cell referring to an SST entry.
class CBiffLabelSst : public CBiffRecord {
 public:
  CBiffLabelSst();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint16_t row = 0;
  uint16_t column = 0;
  uint16_t xf = 0;
  uint32_t sst_index = 0;
};

// NUMBER 0x0203: a cell holding an IEEE 754 double.
class CBiffNumber : public CBiffRecord {
 public:
  CBiffNumber();
  uint32_t Write(std::vector<uint8_t>& out) override;
  uint16_t row = 0;
  uint16_t column = 0;
  uint16_t xf = 0;
  double value = 0.0;
};
