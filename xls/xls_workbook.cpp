/*
 * Turns a grid of cells into a BIFF8 stream and wraps that stream in a compound file. Sheets live
 * in three parallel vectors, the bound-sheet records, the sheet records and the views, where one
 * index means the same sheet. Callers fill cells through the views. A save rebuilds the sheet
 * records and the shared string table from them, computes the stream positions that records hold
 * about one another, and only then writes bytes. That order matters, because positions are sums of
 * record sizes and the globals, string table included, come before the first sheet.
 */
#include "xls/xls_workbook.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "xls/compound_file.h"

namespace {

// Cuts at `limit` units without leaving half of a surrogate pair.
size_t CutLength(std::u16string_view text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // The limit must be at least 1. With limit 32767, a high surrogate at index 32766 would lose its
  // partner, so 32766 units are kept instead.
  const char16_t last = text[limit - 1];
  return (last >= 0xD800 && last <= 0xDBFF) ? limit - 1 : limit;
}

// Sheet names are unique regardless of case; upper case is taken for ASCII
// and Latin-1 letters.
std::u16string FoldCase(std::u16string s) {
  for (char16_t& c : s) {
    // Lower case lies 0x20 above upper case in both ranges. 0xF7 is the division sign, not a
    // letter, and 0xFF is left out because its upper case lies outside Latin-1.
    if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) c = static_cast<char16_t>(c - 0x20);
  }
  return s;
}

std::u16string SheetNameOf(const CBiffBoundSheet& sheet) {
  if (sheet.name.IsWide()) return sheet.name.wide;
  // Widening char by char is enough here, since AddWorksheet stores a name as narrow only when all
  // its bytes are ASCII.
  return std::u16string(sheet.name.narrow.begin(), sheet.name.narrow.end());
}

}  // namespace

// ---------------------------------------------------------------- cells

void CXlsCell::SetWideString(std::u16string_view text) {
  narrow.clear();
  if (text.empty()) {
    kind = kEmpty;
    wide.clear();
    return;
  }
  kind = kWideText;
  wide.assign(text.substr(0, CutLength(text, kXlsMaxTextLength)));
}

void CXlsCell::SetNarrowString(std::string_view text) {
  wide.clear();
  kind = text.empty() ? kEmpty : kNarrowText;
  narrow.assign(text.substr(0, std::min(text.size(), kXlsMaxTextLength)));
}

void CXlsCell::SetInteger(int32_t value) {
  narrow.clear();
  wide.clear();
  kind = kInteger;
  integer = value;
}

void CXlsCell::SetReal(double value) {
  narrow.clear();
  wide.clear();
  kind = kReal;
  real = value;
}

CXlsCell* CXlsWorksheet::Cell(uint32_t row, uint32_t column) {
  if (row > kXlsMaxRow || column > kXlsMaxColumn) return nullptr;
  // The extent grows as soon as a cell is asked for, even if it is never filled. Asking for row 40
  // makes rows_ at least 41, and it never shrinks when cells are emptied.
  rows_ = std::max(rows_, row + 1);
  columns_ = std::max(columns_, column + 1);
  // The column fits in the low 8 bits, so row 2, column 3 gets key 515. BuildSheetRecords relies
  // on this order to meet the cells row by row. A missing cell is created empty.
  return &cells_[row << 8 | column];
}

// ---------------------------------------------------------------- cell records

uint32_t CBiffCellRecord::Write(std::vector<uint8_t>& out) {
  // Any kind other than 0x0203 (NUMBER) is handled as a label, here and in the three methods
  // below.
  return kind == 0x0203 ? number.Write(out) : label.Write(out);
}

uint32_t CBiffCellRecord::RecordSize() { return kind == 0x0203 ? number.RecordSize() : label.RecordSize(); }

uint16_t CBiffCellRecord::Row() const { return kind == 0x0203 ? number.row : label.row; }

uint16_t CBiffCellRecord::FirstColumn() const { return kind == 0x0203 ? number.column : label.column; }

// ---------------------------------------------------------------- workbook

CXlsWorkbook::CXlsWorkbook() = default;

CXlsWorkbook::~CXlsWorkbook() = default;

void CXlsWorkbook::New(int sheets) {
  // Everything is replaced, so worksheet pointers obtained before this call are dangling
  // afterwards.
  globals_ = CBiffGlobals{};
  globals_.fonts.assign(4, CBiffFont{});
  globals_.xfs.assign(21, CBiffXf{});
  globals_.styles.assign(6, CBiffStyle{});
  CBiffBoundSheet first;
  first.name = CBiffShortString::Narrow("Sheet1");
  globals_.sheets.assign(1, first);
  sheets_.assign(1, CBiffSheet{});
  BuildViews();
  // The first sheet already exists, so a count of zero or less still gives one sheet.
  // AddWorksheet(-1) then appends "Sheet2", "Sheet3" and so on.
  for (int i = 1; i < sheets; ++i) AddWorksheet(-1);
}

void CXlsWorkbook::BuildViews() {
  views_.clear();
  for (size_t i = 0; i < sheets_.size(); ++i) {
    auto view = std::make_unique<CXlsWorksheet>(this, static_cast<int>(i));
    view->rows_ = sheets_[i].dimensions.row_after_last;
    view->columns_ = sheets_[i].dimensions.column_after_last;
    views_.push_back(std::move(view));
  }
}

CXlsWorksheet* CXlsWorkbook::GetWorksheet(int index) {
  if (index < 0 || index >= SheetCount()) return nullptr;
  // The workbook keeps ownership. Views are held by pointer, so inserting other sheets does not
  // move this one.
  return views_[static_cast<size_t>(index)].get();
}

bool CXlsWorkbook::NameTaken(const std::u16string& name) const {
  const std::u16string folded = FoldCase(name);
  return std::any_of(globals_.sheets.begin(), globals_.sheets.end(),
                     [&folded](const CBiffBoundSheet& s) { return FoldCase(SheetNameOf(s)) == folded; });
}

CXlsWorksheet* CXlsWorkbook::AddWorksheet(std::string_view name, int index) {
  if (index < -1 || index > SheetCount()) return nullptr;
  // The length and the forbidden characters are checked on UTF-16 units, not on UTF-8 bytes, so a
  // name of 31 accented letters passes.
  const std::u16string wide = Utf8ToUtf16(name);
  if (wide.empty() || wide.size() > kXlsMaxSheetName) return nullptr;
  if (wide.find_first_of(u":\\/?*[]") != std::u16string::npos) return nullptr;
  if (wide.front() == u'\'' || wide.back() == u'\'') return nullptr;
  if (NameTaken(wide)) return nullptr;

  // All checks are done by now, so a refused name leaves the three vectors untouched. From here
  // each must receive its new element at the same position.
  const size_t at = index < 0 ? views_.size() : static_cast<size_t>(index);
  CBiffBoundSheet bound;
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; });
  bound.name = ascii ? CBiffShortString::Narrow(std::string(name)) : CBiffShortString::Wide(wide);
  globals_.sheets.insert(globals_.sheets.begin() + static_cast<std::ptrdiff_t>(at), bound);
  CBiffSheet sheet;
  sheet.window2.options &= static_cast<uint16_t>(~CBiffWindow2::kSelected);
  sheets_.insert(sheets_.begin() + static_cast<std::ptrdiff_t>(at), sheet);
  views_.insert(views_.begin() + static_cast<std::ptrdiff_t>(at),
                std::make_unique<CXlsWorksheet>(this, static_cast<int>(at)));
  // Sheets behind the insertion point have moved up by one, so their stored index must follow.
  for (size_t i = at + 1; i < views_.size(); ++i) views_[i]->index_ = static_cast<int>(i);
  return views_[at].get();
}

CXlsWorksheet* CXlsWorkbook::AddWorksheet(int index) {
  if (index < -1 || index > SheetCount()) return nullptr;
  // Ends because only finitely many names are taken. With sheets "Sheet1" and "sheet3", k starts
  // at 3, which is taken regardless of case, and the new sheet becomes "Sheet4".
  for (int k = SheetCount() + 1;; ++k) {
    const std::string name = "Sheet" + std::to_string(k);
    if (!NameTaken(std::u16string(name.begin(), name.end()))) return AddWorksheet(name, index);
  }
}

// ---------------------------------------------------------------- save

void CXlsWorkbook::BuildSheetRecords() {
  // Table and sheet records are rebuilt from the views on every save, so repeated saves do not
  // pile up strings or counts.
  globals_.sst.Clear();
  std::unordered_map<std::string, uint32_t> narrow_index;
  // Narrow and wide texts are looked up separately, so the same text stored in both forms takes
  // two table entries.
  std::unordered_map<std::u16string, uint32_t> wide_index;
  sheets_.assign(views_.size(), CBiffSheet{});

  for (size_t j = 0; j < views_.size(); ++j) {
    const CXlsWorksheet& view = *views_[j];
    CBiffSheet& sheet = sheets_[j];
    // Only the first sheet stays selected, wherever sheets were inserted.
    if (j != 0) sheet.window2.options &= static_cast<uint16_t>(~CBiffWindow2::kSelected);
    const uint32_t rows = view.rows_;
    const auto columns = static_cast<uint16_t>(view.columns_);
    sheet.index.row_after_last = rows;
    sheet.dimensions.row_after_last = rows;
    sheet.dimensions.column_after_last = columns;
    // Rounds up to blocks of 32 rows: 32 rows give one block, 33 give two. A block whose rows hold
    // no filled cell still exists, with no row records.
    sheet.blocks.assign((rows + 31) / 32, CBiffRowBlock{});

    bool any = false;
    uint32_t first_column = 0;
    // No row number can equal this value, so the first filled cell always starts a row.
    uint32_t last_row = UINT32_MAX;
    for (const auto& [key, cell] : view.cells_) {
      if (cell.kind == CXlsCell::kEmpty) continue;
      const uint32_t r = key >> 8;
      const uint32_t c = key & 0xFF;
      if (!any) {
        any = true;
        // Cells come in row order, so the first filled one fixes the first row. The first column
        // needs a running minimum, as a later row may start further left.
        sheet.index.first_row = r;
        sheet.dimensions.first_row = r;
        first_column = c;
      }
      first_column = std::min(first_column, c);
      CBiffRowBlock& block = sheet.blocks[r / 32];
      if (r != last_row) {
        last_row = r;
        CBiffRow row;
        row.row = static_cast<uint16_t>(r);
        row.column_after_last = columns;
        block.rows.push_back(row);
        // One placeholder per row record; SetRowBlockOffsets fills it in once the record sizes are
        // known.
        block.dbcell.row_offsets.push_back(0);
      }
      CBiffCellRecord record;
      if (cell.kind == CXlsCell::kWideText || cell.kind == CXlsCell::kNarrowText) {
        record.kind = 0x00FD;
        record.label.row = static_cast<uint16_t>(r);
        record.label.column = static_cast<uint16_t>(c);
        // The index a new string would get. If the text is already known, emplace keeps the old
        // entry and its index is used.
        const uint32_t next = static_cast<uint32_t>(globals_.sst.strings.size());
        uint32_t index;
        if (cell.kind == CXlsCell::kWideText) {
          auto [it, added] = wide_index.emplace(cell.wide, next);
          if (added) globals_.sst.strings.push_back(CBiffUnicodeString::Wide(cell.wide));
          index = it->second;
        } else {
          auto [it, added] = narrow_index.emplace(cell.narrow, next);
          if (added) globals_.sst.strings.push_back(CBiffUnicodeString::Narrow(cell.narrow));
          index = it->second;
        }
        record.label.sst_index = index;
        // Counts every reference, repeats included: three cells with the same text add 3 here but
        // one string.
        ++globals_.sst.total;
      } else {
        record.kind = 0x0203;
        record.number.row = static_cast<uint16_t>(r);
        record.number.column = static_cast<uint16_t>(c);
        record.number.value = cell.kind == CXlsCell::kInteger ? cell.integer : cell.real;
      }
      block.cells.push_back(std::move(record));
    }
    sheet.dimensions.first_column = static_cast<uint16_t>(first_column);
    // A sheet without rows still gets one position, which stays 0 because there is no block to
    // fill it.
    sheet.index.dbcell_positions.assign(std::max<size_t>(sheet.blocks.size(), 1), 0);
  }
}

uint32_t CXlsWorkbook::GlobalsSize() {
  CBiffGlobals& g = globals_;
  uint32_t p = g.bof.RecordSize() + g.window1.RecordSize();
  for (auto& r : g.fonts) p += r.RecordSize();
  for (auto& r : g.xfs) p += r.RecordSize();
  for (auto& r : g.styles) p += r.RecordSize();
  for (auto& r : g.sheets) p += r.RecordSize();
  return p + g.sst.RecordSize() + g.eof.RecordSize();
}

uint32_t CXlsWorkbook::SheetSize(CBiffSheet& sheet) {
  uint32_t p = sheet.bof.RecordSize() + sheet.index.RecordSize() + sheet.dimensions.RecordSize();
  for (CBiffRowBlock& block : sheet.blocks) {
    for (auto& r : block.rows) p += r.RecordSize();
    for (auto& r : block.cells) p += r.RecordSize();
    p += block.dbcell.RecordSize();
  }
  return p + sheet.window2.RecordSize() + sheet.eof.RecordSize();
}

void CXlsWorkbook::SetSheetPositions() {
  uint32_t p = GlobalsSize();
  for (size_t i = 0; i < sheets_.size(); ++i) {
    // The first sheet starts right after the globals, and each further one where the previous
    // sheet ends.
    globals_.sheets[i].bof_position = p;
    p += SheetSize(sheets_[i]);
  }
}

void CXlsWorkbook::SetRowBlockOffsets() {
  // Walks the records in the order BuildStream writes them; a change to either order must be made
  // in both.
  uint32_t p = GlobalsSize();
  for (CBiffSheet& sheet : sheets_) {
    p += sheet.bof.RecordSize() + sheet.index.RecordSize() + sheet.dimensions.RecordSize();
    for (size_t b = 0; b < sheet.blocks.size(); ++b) {
      CBiffRowBlock& block = sheet.blocks[b];
      uint32_t s = 0;
      for (auto& r : block.rows) s += r.RecordSize();
      // Summed cell record sizes of each row of the block, in row order.
      std::vector<uint32_t> row_cells;
      uint32_t current_row = UINT32_MAX;
      for (auto& r : block.cells) {
        // Each row record was created together with its first cell, so row_cells ends up with one
        // sum per row record.
        if (r.Row() != current_row) {
          current_row = r.Row();
          row_cells.push_back(0);
        }
        const uint32_t size = r.RecordSize();
        row_cells.back() += size;
        s += size;
      }
      p += s;
      // At this point p is the stream position of the block's DBCELL record, and s is the distance
      // back from it to the block's first row record.
      sheet.index.dbcell_positions[b] = p;
      block.dbcell.first_row_offset = s;
      p += block.dbcell.RecordSize();
      auto& offsets = block.dbcell.row_offsets;
      for (size_t k = 0; k < offsets.size(); ++k) {
        // The first offset runs from the end of the first 20-byte row record to the first cell;
        // each later one is the size of the previous row's cells. Three rows with 28, 14 and 56
        // bytes of cells give 40, 28, 14, and first_row_offset is 60 + 98 = 158. A block without
        // rows skips the loop, so size() - 1 cannot wrap.
        offsets[k] = static_cast<uint16_t>(k == 0 ? (block.rows.size() - 1) * 20 : row_cells[k - 1]);
      }
    }
    p += sheet.window2.RecordSize() + sheet.eof.RecordSize();
  }
}

bool CXlsWorkbook::BuildStream(std::vector<uint8_t>& stream) {
  if (views_.empty()) {
    last_error_ = "the workbook has no sheet";
    return false;
  }
  BuildSheetRecords();
  SetSheetPositions();
  SetRowBlockOffsets();
  // Summed over the sheets in 64 bits, so that the total can be compared with the 2 GiB limit
  // without wrapping.
  uint64_t size = GlobalsSize();
  for (CBiffSheet& sheet : sheets_) size += SheetSize(sheet);
  if (size >= kCfMaxFileSize) {
    last_error_ = "the workbook is too large";
    return false;
  }
  // The caller's buffer is touched only after the checks above, so a false return leaves it as it
  // was.
  stream.clear();
  stream.reserve(size);
  CBiffGlobals& g = globals_;
  g.bof.Write(stream);
  g.window1.Write(stream);
  for (auto& r : g.fonts) r.Write(stream);
  for (auto& r : g.xfs) r.Write(stream);
  for (auto& r : g.styles) r.Write(stream);
  for (auto& r : g.sheets) r.Write(stream);
  g.sst.Write(stream);
  g.eof.Write(stream);
  for (CBiffSheet& sheet : sheets_) {
    sheet.bof.Write(stream);
    sheet.index.Write(stream);
    sheet.dimensions.Write(stream);
    for (CBiffRowBlock& block : sheet.blocks) {
      for (auto& r : block.rows) r.Write(stream);
      for (auto& r : block.cells) r.Write(stream);
      block.dbcell.Write(stream);
    }
    sheet.window2.Write(stream);
    sheet.eof.Write(stream);
  }
  // A record that writes a different number of bytes than RecordSize() reports would shift
  // everything after it, and the stored positions would point to wrong places.
  if (stream.size() != size) throw std::logic_error("workbook stream size differs from its layout");
  return true;
}

bool CXlsWorkbook::SaveTo(std::vector<uint8_t>& file) {
  std::vector<uint8_t> stream;
  if (!BuildStream(stream)) return false;
  CCompoundFile compound;
  compound.CreateInMemory();
  const int made = compound.MakeFile("Workbook");
  // The stream entry must exist before it can be written. If making it fails, that code is carried
  // on into the message.
  const int written = made == kCfOk ? compound.WriteFile("Workbook", stream.data(), stream.size()) : made;
  if (written != kCfOk) {
    last_error_ = "the workbook stream could not be written (code " + std::to_string(written) + ")";
    return false;
  }
  file = compound.Image();
  return true;
}

bool CXlsWorkbook::SaveAs(const std::filesystem::path& path) {
  std::vector<uint8_t> file;
  // The whole image is built in memory first, so a workbook that cannot be built never reaches the
  // disk.
  if (!SaveTo(file)) return false;
  return WriteFileAtomically(path, file, &last_error_);
}
