#include "plans/ui/control_box_auto_check_dlg.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

CControlBoxAutoCheckDlg::CControlBoxAutoCheckDlg(CControlBox& box, QWidget* parent,
                                                 IPlanClock& clock)
    : QDialog(parent), test_(box, clock) {
  setWindowTitle(QStringLiteral("控制箱自检中......"));
  setWindowIcon(QIcon(ResourcePicture(275)));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  status_->setMinimumWidth(360);
  status_->setWordWrap(true);
  auto* cancel = new CTexturedButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  cancel->setFixedSize(80, 28);
  cancel->ApplyStandardTexture();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status_);
  layout->addLayout(buttons);

  // The worker lives no longer than this dialog (the destructor joins it),
  // so a status it queues always finds the dialog.
  test_.Start(
      [this](const std::string& text) {
        QMetaObject::invokeMethod(
            this, [this, status = QString::fromStdString(text)] { status_->setText(status); },
            Qt::QueuedConnection);
      },
      [this](const std::string& text) {
        // What a run that did not end left on, and what became of it.
        QMetaObject::invokeMethod(
            this, [text] { Prompt().ShowMessage(kNoticeCaption, text, PromptIcon::Warning); },
            Qt::QueuedConnection);
      });
}

CControlBoxAutoCheckDlg::~CControlBoxAutoCheckDlg() { test_.Cancel(); }

QString CControlBoxAutoCheckDlg::StatusText() const { return status_->text(); }

void CControlBoxAutoCheckDlg::reject() {
  test_.Cancel();
  QDialog::reject();
}
