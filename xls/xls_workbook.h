#pragma once

// Excel 97-2003 workbooks of text cells: the cell model the exports fill and
// the save that turns it into a BIFF8 "Workbook" stream inside a compound
// file. Texts are stored once each in the shared string table and referred
// to by LABELSST records.
//
// Calling order: New(1), GetWorksheet(0), then Cell(row, column) and
// SetWideString(text) for every cell, then SaveAs(path) or SaveTo(buffer).

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xls/biff_record.h"

inline constexpr uint32_t kXlsMaxRow = 65535;
inline constexpr uint32_t kXlsMaxColumn = 255;
inline constexpr size_t kXlsMaxTextLength = 32767;  // UTF-16 units of one cell
inline constexpr size_t kXlsMaxSheetName = 31;      // UTF-16 units

struct CXlsCell {
  enum Kind : int32_t { kEmpty = 0, kInteger = 1, kReal = 2, kNarrowText = 3, kWideText = 4 };

  // A non-empty text makes a text cell, cut at 32767 UTF-16 units (never
  // inside a surrogate pair); an empty one empties the cell.
  void SetWideString(std::u16string_view text);
  // 8-bit characters, taken as Latin-1; the same rules.
  void SetNarrowString(std::string_view text);
  void SetInteger(int32_t value);
  void SetReal(double value);

  int32_t kind = kEmpty;
  int32_t integer = 0;
  double real = 0.0;
  std::string narrow;
  std::u16string wide;
};

class CXlsWorkbook;

// The cells of one sheet. Cells are kept sparsely, so a cell far out costs
// one cell; the grid's extent (rows R, columns C) still grows as a dense
// grid would and is what the sheet's records describe.
class CXlsWorksheet {
 public:
  CXlsWorksheet(CXlsWorkbook* owner, int index) : owner_(owner), index_(index) {}

  // The cell, or null outside rows 0-65535 and columns 0-255. The pointer
  // stays valid as long as the sheet does.
  CXlsCell* Cell(uint32_t row, uint32_t column);

  uint32_t Rows() const { return rows_; }
  uint32_t Columns() const { return columns_; }
  int Index() const { return index_; }
  CXlsWorkbook* Workbook() const { return owner_; }
  // Cells by (row << 8 | column), so in row, then column order.
  const std::map<uint32_t, CXlsCell>& Cells() const { return cells_; }

 private:
  friend class CXlsWorkbook;
  CXlsWorkbook* owner_;
  int index_;
  uint32_t rows_ = 0;
  uint32_t columns_ = 0;
  std::map<uint32_t, CXlsCell> cells_;
};

// The records of the workbook globals substream.
struct CBiffGlobals {
  CBiffBof bof{CBiffBof::kGlobals};
  CBiffWindow1 window1;
  std::vector<CBiffFont> fonts;
  std::vector<CBiffXf> xfs;
  std::vector<CBiffStyle> styles;
  std::vector<CBiffBoundSheet> sheets;
  CBiffSst sst;
  CBiffRecord eof = MakeBiffEof();
};

// One cell record: LABELSST for a text, NUMBER for a number.
struct CBiffCellRecord {
  int32_t kind = -1;  // record code, -1 while unset
  CBiffLabelSst label;
  CBiffNumber number;

  uint32_t Write(std::vector<uint8_t>& out);
  uint32_t RecordSize();
  uint16_t Row() const;
  uint16_t FirstColumn() const;
};

// The records of up to 32 consecutive rows.
struct CBiffRowBlock {
  std::vector<CBiffRow> rows;
  std::vector<CBiffCellRecord> cells;
  CBiffDbCell dbcell;
};

// The records of one worksheet substream.
struct CBiffSheet {
  CBiffBof bof{CBiffBof::kWorksheet};
  CBiffIndex index;
  CBiffDimensions dimensions;
  std::vector<CBiffRowBlock> blocks;
  CBiffWindow2 window2;
  CBiffRecord eof = MakeBiffEof();
};

class CXlsWorkbook {
 public:
  CXlsWorkbook();
  ~CXlsWorkbook();
  CXlsWorkbook(const CXlsWorkbook&) = delete;
  CXlsWorkbook& operator=(const CXlsWorkbook&) = delete;

  // A fresh workbook of `sheets` empty sheets (at least one), "Sheet1" ...
  void New(int sheets);
  // The sheet's view, or null for an index outside the sheets.
  CXlsWorksheet* GetWorksheet(int index);
  int SheetCount() const { return static_cast<int>(views_.size()); }
  // Inserts a sheet at `index` (-1 appends). Null when the name is taken
  // (in any case), empty, longer than 31 characters, holds one of
  // : \ / ? * [ ], or begins or ends with an apostrophe, or when the index
  // lies outside -1 to SheetCount(). The name is UTF-8.
  CXlsWorksheet* AddWorksheet(std::string_view name, int index);
  // The same with the first free name "Sheet<k>", k from SheetCount() + 1.
  CXlsWorksheet* AddWorksheet(int index);

  // Writes the workbook to `path`. The file is written under a temporary
  // name in the same folder, flushed, and renamed over the target only when
  // complete; on any failure the target is untouched and false is returned
  // (LastError() says why).
  bool SaveAs(const std::filesystem::path& path);
  // The complete file, in memory.
  bool SaveTo(std::vector<uint8_t>& file);
  // The "Workbook" stream alone.
  bool BuildStream(std::vector<uint8_t>& stream);
  const std::string& LastError() const { return last_error_; }

  // The records of the last save, for tests and tools.
  const CBiffGlobals& Globals() const { return globals_; }
  const std::vector<CBiffSheet>& Sheets() const { return sheets_; }

 private:
  void BuildViews();
  void BuildSheetRecords();
  void SetSheetPositions();
  void SetRowBlockOffsets();
  uint32_t GlobalsSize();
  uint32_t SheetSize(CBiffSheet& sheet);
  bool NameTaken(const std::u16string& name) const;

  CBiffGlobals globals_;
  std::vector<CBiffSheet> sheets_;
  std::vector<std::unique_ptr<CXlsWorksheet>> views_;
  std::string last_error_;
};
