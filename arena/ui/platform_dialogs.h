#pragma once

#include <QDialog>
#include <QString>

#include <string>
#include <vector>

class CTexturedButton;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QTextEdit;

// The small modal dialogs of the platform view. Each is run through the
// prompt service; its OK refuses what cannot be taken with a warning and
// stays open.

// The name of a new platform ("新建平台"), or of the copy made by Save As
// ("实验平台另存为"), checked against the names stored when the dialog was
// made.
class CNewPlatformDlg final : public QDialog {
  Q_OBJECT

 public:
  CNewPlatformDlg(std::vector<std::string> stored_names, bool save_as, QWidget* parent = nullptr);
  // The accepted name (upper-cased once some platform is stored).
  const std::string& Name() const { return name_; }
  QLineEdit* NameEdit() const { return edit_; }

  void accept() override;

 private:
  std::vector<std::string> stored_names_;
  QLineEdit* edit_;
  std::string name_;
};

// "导入平台": one of the stored platforms.
class COpenPlatformDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit COpenPlatformDlg(const std::vector<std::string>& names, QWidget* parent = nullptr);
  const std::string& Name() const { return name_; }
  QComboBox* NameList() const { return list_; }

  void accept() override;

 private:
  QComboBox* list_;
  std::string name_;
};

// "添加动物属性项": name, numeric or text type, unit and remark.
class CAnimalFieldInputDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CAnimalFieldInputDlg(QWidget* parent = nullptr);
  std::string Name() const;
  int Type() const;  // 0 numeric, 1 text
  std::string Unit() const;
  std::string Remark() const;

  void accept() override;

 private:
  QLineEdit* name_;
  QRadioButton* numeric_;
  QRadioButton* text_;
  QLineEdit* unit_;
  QTextEdit* remark_;
};
