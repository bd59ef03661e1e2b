#include "tracking/ui/statis_analyze_dlg.h"

#include <QHeaderView>
#include <QResizeEvent>

#include <algorithm>

#include "program/globals.h"
#include "tracking/statis_table.h"
#include "widgets/color_ref.h"
#include "widgets/grid_ctrl.h"
#include "widgets/ui_prompt.h"

namespace {

constexpr std::uint32_t kHeaderColour = 0xB4FFB4;  // RGB(180, 255, 180)
// The grid has a row for every 16 pixels of its height, so an empty table
// still fills the page with lines.
constexpr int kFillerRowPx = 16;

void SetCell(CGridCtrl& grid, int row, int column, const StatisCell& cell) {
  switch (cell.kind) {
    case StatisCell::kInt:
      grid.SetItemTextInt(row, column, cell.int_value);
      break;
    case StatisCell::kFloat:
      grid.SetItemTextFloat(row, column, cell.float_value);
      break;
    case StatisCell::kText:
      grid.SetItemText(row, column, QString::fromStdString(cell.text));
      break;
  }
}

}  // namespace

CStatisAnalyzeDlg::CStatisAnalyzeDlg(QWidget* parent) : CScrollDialog(parent) {
  setObjectName(QStringLiteral("statisticsPage"));
  resize(kPageWidth, kPageHeight);
}

void CStatisAnalyzeDlg::OnInitDialog() {
  CScrollDialog::OnInitDialog();
  LayoutGrid();
  grid_initialised_ = true;
}

void CStatisAnalyzeDlg::resizeEvent(QResizeEvent* event) {
  CScrollDialog::resizeEvent(event);
  // Resizes before OnInitDialog are ignored, as the first LayoutGrid has to come after the base
  // fixed the content size.
  if (grid_initialised_ && !isMinimized()) LayoutGrid();
}

void CStatisAnalyzeDlg::LayoutGrid() {
  const int w = width();
  const int h = height();
  // QRect built from two points includes both, so this is w - 23 wide and h - 25 high, the same
  // size setGeometry gets below. A page of 1000 x 300 gives 977 x 275.
  grid_rect_ = QRect(QPoint(1, 1), QPoint(w - 22 - 1, h - 24 - 1));
  if (grid_ == nullptr) {
    BuildGrid(kStatisFixedRows);
    return;
  }
  grid_->setGeometry(1, 1, std::max(0, w - 23), std::max(0, h - 25));
  grid_->update();
}

// Replaces the whole grid, so cells, spans and colours of the former table cannot remain. Pointers
// from Grid() are invalid afterwards.
void CStatisAnalyzeDlg::BuildGrid(int rows) {
  delete grid_;
  grid_ = MakeResultsGrid(this, QStringLiteral("statisticsGrid"), kGridId, grid_rect_, kRowHeightPx);
  grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  const QSignalBlocker block(grid_);
  grid_->setColumnCount(kStatisColumnCount);
  // A grid 275 high gets at least 275 / 16 = 17 rows.
  grid_->setRowCount(std::max(rows, grid_rect_.height() / kFillerRowPx));
  // Filler rows are left out of the export: only the rows asked for count.
  grid_->SetExportRowCount(rows);
  const std::vector<StatisRow> empty = BuildStatisTable(nullptr);
  for (int r = 0; r < grid_->rowCount(); ++r) {
    for (int c = 0; c < kStatisColumnCount; ++c) {
      grid_->SetItemText(r, c, r < kStatisFixedRows ? QString::fromStdString(empty[r][c].text)
                                                    : QString());
      QTableWidgetItem* cell = grid_->item(r, c);
      cell->setTextAlignment(Qt::AlignCenter);
      if (r < kStatisHeaderRows) cell->setBackground(ColorFromColorRef(kHeaderColour));
    }
  }
  for (const StatisSpan& span : StatisHeaderSpans()) {
    grid_->setSpan(span.row, span.column, span.rows, span.columns);
  }
  grid_->show();
}

void CStatisAnalyzeDlg::ClearStatistics() { BuildGrid(kStatisFixedRows); }

// Null takes the same path, since BuildStatisTable also accepts null.
void CStatisAnalyzeDlg::ShowTrackStatistics(const CTrackAnalyzer* analyser) {
  const std::vector<StatisRow> table = BuildStatisTable(analyser);
  const int rows = static_cast<int>(table.size());
  BuildGrid(rows);
  const QSignalBlocker block(grid_);
  // A table with segment rows gets exactly its own row count, which drops the fillers or makes
  // room for more rows.
  if (rows > kStatisFixedRows) grid_->setRowCount(rows);
  // The header rows keep the texts and colours BuildGrid gave them.
  for (int r = kStatisHeaderRows; r < rows; ++r) {
    for (int c = 0; c < kStatisColumnCount; ++c) {
      SetCell(*grid_, r, c, table[r][c]);
      if (QTableWidgetItem* cell = grid_->item(r, c)) cell->setTextAlignment(Qt::AlignCenter);
    }
  }
  grid_->update();
}

void CStatisAnalyzeDlg::ExportStatistics() {
  FileDialogRequest request;
  request.title = "请选择导出表格文件路径";
  request.filter = "excel file(*.xls)";
  request.default_suffix = "xls";
  request.initial_folder = g_strUserDir;
  const std::optional<std::filesystem::path> path = Prompt().AskSaveFile(request);
  // Cancelling the file dialog gives no path, and nothing is written or reported.
  if (path) ExportToWorkbook(*path);
}

bool CStatisAnalyzeDlg::ExportToWorkbook(const std::filesystem::path& path) {
  if (grid_ == nullptr) return false;
  // The smaller count keeps the loop within rows that exist in the grid.
  const int rows = std::min(grid_->GetExportRowCount(), grid_->rowCount());
  const int columns = grid_->columnCount();
  if (rows <= 0 && columns <= 0) return false;
  std::vector<std::vector<std::string>> texts(std::max(rows, 0));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) texts[r].push_back(grid_->GetItemText(r, c).toStdString());
  }
  const bool saved = ExportTextTable(texts, path);
  if (saved) {
    ShowMessage(QString::fromUtf8(kExportCaption), QString::fromUtf8(kExportDoneText),
                PromptIcon::Information);
  } else {
    ShowMessage(QString::fromUtf8(kExportCaption), QString::fromUtf8(kExportFailedText),
                PromptIcon::Warning);
  }
  return saved;
}
