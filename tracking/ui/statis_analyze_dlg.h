#pragma once

#include <QRect>

#include <filesystem>

#include "tracking/ui/scroll_dialog.h"

class CGridCtrl;
class CTrackAnalyzer;

// The statistics page of the result panel: the indexes of one track as a
// table of 14 columns, two header rows, the whole-track row and a row per
// segment of the track's plan (see tracking/statis_table.h), exported on
// request to an Excel 97-2003 workbook.
class CStatisAnalyzeDlg : public CScrollDialog {
  Q_OBJECT

 public:
  // The size of the page's content.
  static constexpr int kPageWidth = 1000;
  static constexpr int kPageHeight = 300;
  static constexpr int kRowHeightPx = 15;
  static constexpr int kGridId = 50000;

  static constexpr const char* kExportCaption = "导出指标";
  static constexpr const char* kExportDoneText = "统计分析数据导出成功";
  static constexpr const char* kExportFailedText = "统计分析数据导出失败";

  explicit CStatisAnalyzeDlg(QWidget* parent = nullptr);

  // The base's initialisation, then the grid of an empty table.
  void OnInitDialog() override;

  // The header rows and the whole-track row, without numbers.
  void ClearStatistics();
  // The analyser's statistics; null shows the emptied table.
  void ShowTrackStatistics(const CTrackAnalyzer* analyser);
  // Asks for a file and exports the table to it.
  void ExportStatistics();
  // Writes the rows the table exports to `path` and tells the operator how
  // it went; false when nothing could be written.
  bool ExportToWorkbook(const std::filesystem::path& path);

  // Null before the page is initialised.
  CGridCtrl* Grid() const { return grid_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutGrid();
  void BuildGrid(int rows);

  CGridCtrl* grid_ = nullptr;
  QRect grid_rect_;
  bool grid_initialised_ = false;
};
