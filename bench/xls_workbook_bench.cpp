// Writing workbooks of the size the exports produce: a statistics table of
// 100 rows by 30 columns and a results grid of 10000 rows by 20 columns.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "xls/xls_workbook.h"

namespace {

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Texts as the exports write them: a Chinese header row, then mostly
// numbers formatted with two decimals, some repeated.
void Fill(CXlsWorkbook& book, uint32_t rows, uint32_t columns) {
  book.New(1);
  CXlsWorksheet* sheet = book.GetWorksheet(0);
  for (uint32_t c = 0; c < columns; ++c) sheet->Cell(0, c)->SetWideString(u"冻结时间(s)" + Ascii(std::to_string(c)));
  char text[32];
  for (uint32_t r = 1; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      std::snprintf(text, sizeof text, "%.2f", (r * 37 + c * 11) % 10000 / 7.0);
      sheet->Cell(r, c)->SetWideString(c == 0 ? u"动物 " + Ascii(std::to_string(r)) : Ascii(text));
    }
  }
}

void BM_FillAndSaveToMemory(benchmark::State& state) {
  const auto rows = static_cast<uint32_t>(state.range(0));
  const auto columns = static_cast<uint32_t>(state.range(1));
  size_t bytes = 0;
  for (auto _ : state) {
    CXlsWorkbook book;
    Fill(book, rows, columns);
    std::vector<uint8_t> file;
    if (!book.SaveTo(file)) state.SkipWithError("save failed");
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["cells_per_s"] = benchmark::Counter(static_cast<double>(rows) * columns, benchmark::Counter::kIsIterationInvariantRate);
}

// The same through SaveAs: temporary file, flush to disk, rename.
void BM_FillAndSaveAs(benchmark::State& state) {
  const auto rows = static_cast<uint32_t>(state.range(0));
  const auto columns = static_cast<uint32_t>(state.range(1));
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kelvora-bench-" + std::to_string(::getpid()) + ".xls");
  for (auto _ : state) {
    CXlsWorkbook book;
    Fill(book, rows, columns);
    if (!book.SaveAs(path)) state.SkipWithError("save failed");
  }
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(BM_FillAndSaveToMemory)->Args({100, 30})->Args({10000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillAndSaveAs)->Args({100, 30})->Args({10000, 20})->Unit(benchmark::kMillisecond);
