#pragma once

#include <functional>
#include <string>
#include <vector>

class CAnimalGroupSet;
class CExperimentInfo;
class CExperimentResultTable;
class CPlatform;
class CTrackManager;
class IPromptService;

// What the experiment information view works on. The objects are replaced
// by New and Open, so they are asked for at every use; any may be null.
class IExprInfoContext {
 public:
  virtual ~IExprInfoContext() = default;
  virtual CExperimentInfo* CurrentExperiment() = 0;
  virtual CAnimalGroupSet* AnimalGroups() = 0;
  virtual const CPlatform* CurrentPlatform() = 0;
  virtual CExperimentResultTable* ExperimentTable() = 0;
  virtual const CTrackManager* Tracks() = 0;
};

// One cell of the group grid as the view shows it.
struct SGroupGridCell {
  std::string text;
  bool read_only = false;
  bool numeric = false;  // only digits can be typed
};

// The group grid: row 0 holds the headings, row r (1 to 19) the group whose
// index is r: "r :", its name, its animal count and one value per animal
// field of the current platform.
class CGroupGrid {
 public:
  static constexpr int kFirstFieldColumn = 3;
  // Group indexes run 0 to 19 and row 0 holds the headings.
  static constexpr int kMaxRows = 20;

  void Reset(int rows, int columns);
  void SetColumnCount(int columns);
  void EnsureRows(int rows);
  int RowCount() const { return static_cast<int>(cells_.size()); }
  int ColumnCount() const { return columns_; }
  // Missing cells read as empty and cannot be changed.
  const SGroupGridCell& Cell(int row, int column) const;
  SGroupGridCell* MutableCell(int row, int column);
  std::string Text(int row, int column) const { return Cell(row, column).text; }
  void SetText(int row, int column, const std::string& text);

  // The operator may edit the grid (false until a new experiment is named).
  bool editable = false;

 private:
  std::vector<std::vector<SGroupGridCell>> cells_;
  int columns_ = 0;
};

// Where the view's controls go for a client size W x H (M = W / 2): left,
// top, right, bottom.
struct SInfoLayout {
  struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect&) const = default;
  };
  Rect strip, info_title, groups_title, separator, name_label, name_edit, description, grid;
};
SInfoLayout ComputeInfoLayout(int width, int height);

// The decisions of the experiment information view ("实验设计"): the name
// and description of the experiment and its animal groups in a grid. Every
// edit goes straight into the experiment's row and the animal-group model,
// and the track events view is told (info_changed).
class CNewExprPresenter {
 public:
  static constexpr const char* kStartedNameText = "实验已经开始,不能修改实验名称";
  static constexpr const char* kDuplicateGroupText = "不能创建两个同名的动物分组";
  static constexpr const char* kFewerAnimalsText =
      "该动物分组下已经添加了轨迹事件,减少动物个数会影响实验数据";
  static constexpr const char* kGroupNameTooLongText = "分组名称不能超过51个字节(一个汉字占两个字节)";
  static constexpr const char* kTooManyAnimalsText = "动物数量不能超过9999";
  static constexpr const char* kGroupRefusedText = "动物分组信息无效";

  // kind 0: the experiment's name changed (name); 1: the groups changed.
  using InfoChanged = std::function<void(int kind, const std::string& name)>;

  CNewExprPresenter(IExprInfoContext& context, IPromptService& prompt, InfoChanged info_changed);

  // A grid of 3 columns, height / 30 rows (at most 20), headings and row
  // numbers; not editable.
  void BuildGroupGrid(int grid_height);
  // A grid made while its window was still small gets the rows its new
  // height holds (at most 20); rows are never taken away. True when rows
  // were added.
  bool GrowGroupGrid(int grid_height);
  // One column per animal field of the current platform after the first
  // three; values stay with their field.
  void BuildFieldColumns();
  // Column widths for a grid of that width.
  std::vector<int> ColumnWidths(int grid_width) const;

  // The operator's edits.
  void OnNameEdited(const std::string& name);
  void OnDescriptionEdited(const std::string& text);
  // A cell the operator changed to `text` (the grid holds the new text).
  void OnCellEdited(int column, int row, const std::string& text);

  // Messages from the other views.
  void OnExperimentOpened();
  void OnExperimentStarted();
  void OnAnimalFieldsChanged();

  const CGroupGrid& Grid() const { return grid_; }
  const std::string& NameText() const { return name_text_; }
  bool NameEnabled() const { return name_enabled_; }
  const std::string& DescriptionText() const { return description_text_; }

 private:
  struct FieldColumn {
    std::string name;
    bool numeric = false;
    std::string heading;  // "name(unit)" for a number, else the name
  };
  // Row label, numeric cells.
  void PrepareRow(int row);
  void FillGroupRow(int row, const std::string& name, int count, const std::vector<std::string>& values);
  // Puts the stored state of the row's group (or an empty row) back.
  void RestoreRow(int row);
  std::vector<std::string> RowValues(int row) const;
  void StoreGroups();
  void Warn(const char* text);

  IExprInfoContext& context_;
  IPromptService& prompt_;
  InfoChanged info_changed_;
  CGroupGrid grid_;
  std::vector<FieldColumn> fields_;  // the field columns, in column order
  bool field_columns_built_ = false;
  std::string name_text_;
  bool name_enabled_ = true;
  // Told that a track was added to the new experiment: its name is fixed.
  bool started_ = false;
  std::string description_text_;
};
