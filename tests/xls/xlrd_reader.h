#pragma once

// Runs tests/xls/check_with_xlrd.py, which reads workbooks back with xlrd.
// The interpreter is the one found at configure time that can import xlrd.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct CXlrdCell {
  uint32_t row = 0;
  uint32_t column = 0;
  std::u16string text;  // a text cell unless is_number
  bool is_number = false;
  double number = 0.0;
};

struct CXlrdSheet {
  std::u16string name;
  std::vector<CXlrdCell> cells;
};

struct CXlrdResult {
  bool ok = false;
  std::string output;  // what the script printed: "ok ..." or the first difference
};

// Empty when an interpreter was found; otherwise says how to get one.
std::string XlrdUnavailableReason();

// Compares every sheet name and non-empty cell of the workbook at `path`.
CXlrdResult CheckCellsWithXlrd(const std::filesystem::path& path, const std::vector<CXlrdSheet>& expected);

// Compares the stream `name` ("/" between storages) of the compound file at
// `path`.
CXlrdResult CheckStreamWithXlrd(const std::filesystem::path& path, const std::string& name,
                                const std::vector<uint8_t>& expected);

// Writes bytes to a file; throws when it cannot.
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
