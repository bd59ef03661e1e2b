/*
 * Builds a small modal form around one line edit and returns its text unchecked. The two buttons
 * only close the dialog through accept and reject, so a caller looks at the dialog result first
 * and then reads TrackName, which works after closing because the edit lives as long as the
 * dialog.
 */
#include "tracking/ui/add_track_dlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"

namespace {
constexpr int kDialogIcon = 228;
}  // namespace

CAddTrackDlg::CAddTrackDlg(const QString& name, QWidget* parent)
    : QDialog(parent),
      name_(new QLineEdit(name, this)),
      ok_(MakeStandardButton(QStringLiteral("确定"), "ok", this)),
      cancel_(MakeStandardButton(QStringLiteral("取消"), "cancel", this)) {
  setWindowTitle(QStringLiteral("添加新轨迹"));
  setWindowIcon(QIcon(ResourcePicture(kDialogIcon)));
  name_->setObjectName(QStringLiteral("trackName"));
  // Enter pressed in the name field triggers the default button, so the name can be confirmed from
  // the keyboard.
  ok_->setDefault(true);

  auto* hint = new QLabel(QString::fromUtf8(kHint), this);
  hint->setObjectName(QStringLiteral("hint"));
  hint->setWordWrap(true);
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(new QLabel(QStringLiteral("轨迹名称"), this));
  name_row->addWidget(name_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(name_row);
  layout->addWidget(hint);
  layout->addLayout(buttons);
  resize(360, 140);

  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

QString CAddTrackDlg::TrackName() const { return name_->text(); }
