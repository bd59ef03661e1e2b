#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class CTexturedButton;

// Asks for the name of a new track of an animal. OK returns the name as
// typed; the caller checks it.
class CAddTrackDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kHint =
      "轨迹名称按照\"分组-动物序号-轨迹序号\"的格式命名, 如\"对照组-动物1-1\"  ";

  explicit CAddTrackDlg(const QString& name, QWidget* parent = nullptr);

  QString TrackName() const;
  QLineEdit* NameEdit() const { return name_; }
  CTexturedButton* OkButton() const { return ok_; }
  CTexturedButton* CancelButton() const { return cancel_; }

 private:
  QLineEdit* name_;
  CTexturedButton* ok_;
  CTexturedButton* cancel_;
};
