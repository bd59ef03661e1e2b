/*
 * Builds three modal dialogs in code, with an icon, input fields and an OK/Cancel row, and checks
 * their input in accept(). OK is connected to QDialog::accept, which is virtual, so a click runs
 * the override of the dialog at hand; that override either returns early, leaving the dialog open,
 * or ends in QDialog::accept(), which closes it. The two platform dialogs copy their result to
 * name_ at that moment, while the animal field dialog reads its widgets whenever it is asked.
 */
#include "arena/ui/platform_dialogs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "arena/new_platform_name.h"
#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace {

// The dialog's big icon at the left of its fields.
QLabel* BigIcon(QWidget* parent, int id) {
  auto* icon = new QLabel(parent);
  const QPixmap picture = ResourcePicture(id);
  // A missing picture leaves the label empty but still 36 pixels wide, so the fields keep their
  // place. The ratio is kept: 48x24 becomes 32x16.
  if (!picture.isNull()) icon->setPixmap(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  icon->setFixedSize(36, 36);
  icon->setAlignment(Qt::AlignTop);
  return icon;
}

// OK and Cancel, textured like every dialog's buttons.
QHBoxLayout* OkCancel(QDialog* dialog) {
  // The row starts without a parent; the layout it is added to takes ownership, and the buttons
  // belong to the dialog.
  auto* row = new QHBoxLayout();
  row->addStretch();
  CTexturedButton* ok = MakeStandardButton(QStringLiteral("确定"), "ok", dialog);
  CTexturedButton* cancel = MakeStandardButton(QStringLiteral("取消"), "cancel", dialog);
  row->addWidget(ok);
  row->addWidget(cancel);
  // Enter in a line edit presses OK, and so goes through the same check as a click.
  ok->setDefault(true);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return row;
}

}  // namespace

// --- new platform --------------------------------------------------------------------

CNewPlatformDlg::CNewPlatformDlg(std::vector<std::string> stored_names, bool save_as, QWidget* parent)
    : QDialog(parent), stored_names_(std::move(stored_names)) {
  setWindowTitle(save_as ? QStringLiteral("实验平台另存为") : QStringLiteral("新建平台"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  row->addWidget(BigIcon(this, 211));
  row->addWidget(new QLabel(QStringLiteral("平台名称:"), this));
  edit_ = new QLineEdit(this);  // 1002
  edit_->setObjectName(QStringLiteral("name"));
  edit_->setMinimumWidth(200);
  row->addWidget(edit_, 1);
  layout->addLayout(row);
  layout->addLayout(OkCancel(this));
}

void CNewPlatformDlg::accept() {
  // The check supplies its own caption and text for a refusal. On refusal name_ is not touched and
  // the typed text stays for the operator to correct.
  const NewPlatformNameCheck check =
      CheckNewPlatformName(edit_->text().toStdString(), stored_names_);
  if (!check.accepted) {
    ShowMessage(QString::fromStdString(check.refusal_caption), QString::fromStdString(check.refusal_text),
                PromptIcon::Warning);
    return;
  }
  name_ = check.name;
  // The accepted name can differ from the typed one, so it is written back to keep the edit and
  // Name() in agreement.
  edit_->setText(QString::fromStdString(name_));
  QDialog::accept();
}

// --- open platform ---------------------------------------------------------------------

COpenPlatformDlg::COpenPlatformDlg(const std::vector<std::string>& names, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("导入平台"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout();
  row->addWidget(BigIcon(this, 211));
  row->addWidget(new QLabel(QStringLiteral("平台名称:"), this));
  list_ = new QComboBox(this);  // 1045
  list_->setObjectName(QStringLiteral("names"));
  list_->setMinimumWidth(200);
  for (const std::string& name : names) list_->addItem(QString::fromStdString(name));
  // A combo box selects its first item as soon as one is added. Clearing the selection makes the
  // operator choose; otherwise OK would take the first platform unasked.
  list_->setCurrentIndex(-1);
  row->addWidget(list_, 1);
  layout->addLayout(row);
  layout->addLayout(OkCancel(this));
}

void COpenPlatformDlg::accept() {
  // Without a choice OK does nothing.
  if (list_->currentIndex() < 0) return;
  // name_ is set only here, so it remains empty after a cancel.
  name_ = list_->currentText().toStdString();
  QDialog::accept();
}

// --- animal field ------------------------------------------------------------------------

CAnimalFieldInputDlg::CAnimalFieldInputDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("添加动物属性项"));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(BigIcon(this, 215), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout();
  auto* form = new QFormLayout();
  name_ = new QLineEdit(this);  // 1104
  name_->setObjectName(QStringLiteral("name"));
  form->addRow(QStringLiteral("属性名称:"), name_);
  auto* types = new QHBoxLayout();
  numeric_ = new QRadioButton(QStringLiteral("数值"), this);  // 1006
  text_ = new QRadioButton(QStringLiteral("文本"), this);     // 1007
  numeric_->setObjectName(QStringLiteral("numeric"));
  text_->setObjectName(QStringLiteral("text"));
  auto* group = new QButtonGroup(this);
  group->addButton(numeric_);
  group->addButton(text_);
  // This does not fire clicked, so the handlers below do not run for it; the unit edit is already
  // enabled, which suits the numeric default.
  numeric_->setChecked(true);
  types->addWidget(numeric_);
  types->addWidget(text_);
  types->addStretch();
  form->addRow(QStringLiteral("属性类型:"), types);
  unit_ = new QLineEdit(this);  // 1105
  unit_->setObjectName(QStringLiteral("unit"));
  form->addRow(QStringLiteral("单位:"), unit_);
  remark_ = new QTextEdit(this);  // 1108
  remark_->setObjectName(QStringLiteral("remark"));
  // Formatted text pasted into the remark loses its formatting, which matches Remark() returning
  // plain text.
  remark_->setAcceptRichText(false);
  remark_->setFixedHeight(70);
  form->addRow(QStringLiteral("备注:"), remark_);
  column->addLayout(form);
  column->addLayout(OkCancel(this));
  layout->addLayout(column, 1);
  // A text field has no unit.
  connect(text_, &QRadioButton::clicked, this, [this] {
    unit_->clear();
    unit_->setEnabled(false);
  });
  // The unit comes back empty after a switch to text and back, because the text handler cleared
  // it.
  connect(numeric_, &QRadioButton::clicked, this, [this] { unit_->setEnabled(true); });
}

std::string CAnimalFieldInputDlg::Name() const { return name_->text().toStdString(); }

// Read from the text button alone: the group keeps one of the two checked, so anything else means
// numeric.
int CAnimalFieldInputDlg::Type() const { return text_->isChecked() ? 1 : 0; }

std::string CAnimalFieldInputDlg::Unit() const { return Type() == 0 ? unit_->text().toStdString() : std::string(); }

std::string CAnimalFieldInputDlg::Remark() const { return remark_->toPlainText().toStdString(); }

void CAnimalFieldInputDlg::accept() {
  // The name is the one required entry; unit and remark may stay empty.
  if (name_->text().isEmpty()) {
    ShowMessage(QStringLiteral("动物属性"), QStringLiteral("请输入属性名"), PromptIcon::Warning);
    return;
  }
  QDialog::accept();
}
