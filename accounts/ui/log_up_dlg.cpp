/*
 * Shows the login dialog and the registration dialog, and leaves the decisions to one
 * CUserAccounts object that both use. The button handlers read the fields, call the accounts
 * object and change the list or close the dialog only when it returns true. Registration takes two
 * steps: CUserRegDlg runs the checks while it is open, and CLogUpDlg does the registering after it
 * has closed. The list on screen is a separate copy of the names, so each successful change must
 * be repeated there.
 */
#include "accounts/ui/log_up_dlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "widgets/hover_button.h"
#include "widgets/list_box_ex.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace {

constexpr int kUserBitmap = 1002;
// Shared by both dialogs as their window icon.
constexpr int kDialogIcon = 218;

}  // namespace

CLogUpDlg::CLogUpDlg(const std::filesystem::path& program_folder, QWidget* parent,
                     int hash_iterations)
    : QDialog(parent) {
  // The sink must exist before the accounts object, which keeps a reference to it and gets it
  // while loading the users.
  sink_ = std::make_unique<CPromptErrorSink>(Prompt());
  accounts_ = std::make_unique<CUserAccounts>(program_folder, Prompt(), *sink_, hash_iterations);

  setWindowTitle(QStringLiteral("用户登录"));
  setWindowIcon(QIcon(ResourcePicture(kDialogIcon)));
  users_ = new CListBoxEx(this);
  users_->setObjectName(QStringLiteral("users"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  login_ = MakeStandardButton(QStringLiteral("登录"), "login", this);
  register_ = MakeStandardButton(QStringLiteral("注册"), "register", this);
  delete_ = MakeStandardButton(QStringLiteral("注销"), "delete", this);
  // Enter in the password field then acts as a click on login.
  login_->setDefault(true);

  // Created without a parent; addLayout below hands the row to the main layout, which belongs to
  // the dialog.
  auto* password_row = new QHBoxLayout;
  password_row->addWidget(new QLabel(QStringLiteral("密码"), this));
  password_row->addWidget(password_);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(login_);
  buttons->addWidget(register_);
  buttons->addWidget(delete_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(users_);
  layout->addLayout(password_row);
  layout->addLayout(buttons);
  resize(320, 300);

  for (const auto& account : accounts_->Accounts())
    users_->AddString(QString::fromStdString(account.user_name), kUserBitmap);
  // With no user to log in there is nothing to type a password for; OnRegister enables the field
  // again.
  password_->setEnabled(users_->GetCount() > 0);
  if (users_->GetCount() > 0) users_->SetCurSel(0);

  connect(login_, &QPushButton::clicked, this, &CLogUpDlg::OnLogin);
  connect(register_, &QPushButton::clicked, this, &CLogUpDlg::OnRegister);
  connect(delete_, &QPushButton::clicked, this, &CLogUpDlg::OnDelete);
}

CLogUpDlg::~CLogUpDlg() = default;

std::optional<std::string> CLogUpDlg::Selected() const {
  const int index = users_->GetCurSel();
  // A negative index means no selection. It is passed on as nullopt, and CUserAccounts tells the
  // user to pick a name.
  if (index < 0) return std::nullopt;
  return users_->GetText(index).toStdString();
}

void CLogUpDlg::OnLogin() {
  // The dialog stays open after a refusal, with the typed password still in the field, so the user
  // can correct it.
  if (accounts_->Login(Selected(), password_->text().toStdString())) accept();
}

void CLogUpDlg::OnRegister() {
  // Lives on the stack of this method, so its fields can still be read after it has closed.
  CUserRegDlg registration(*accounts_, this);
  if (Prompt().RunModal(registration) != QDialog::Accepted) return;
  const std::string name = registration.Name();
  // Can fail although the dialog's checks passed, for example when no hash could be made or the
  // table refused the row; the name is then not listed.
  if (!accounts_->Register(name, registration.Password())) return;
  users_->AddString(QString::fromStdString(name), kUserBitmap);
  users_->SetCurSel(0);
  // Needed after the first registration, as the constructor disabled the field for an empty list.
  password_->setEnabled(true);
}

void CLogUpDlg::OnDelete() {
  const auto selected = Selected();
  // Delete refuses a missing selection, so past this line `selected` holds a name and may be
  // dereferenced.
  if (!accounts_->Delete(selected, password_->text().toStdString())) return;
  // Looked up again by name, so that the item removed is the one whose account was deleted.
  const int index = users_->FindStringExact(QString::fromStdString(*selected));
  if (index >= 0) users_->DeleteString(index);
  password_->clear();
  // Back to the state the constructor sets up when there are no accounts.
  if (accounts_->Accounts().empty()) password_->setEnabled(false);
  accounts_->TellDeleted();
}

// --- CUserRegDlg ------------------------------------------------------------

CUserRegDlg::CUserRegDlg(CUserAccounts& accounts, QWidget* parent)
    : QDialog(parent), accounts_(accounts) {
  setWindowTitle(QStringLiteral("注册"));
  setWindowIcon(QIcon(ResourcePicture(kDialogIcon)));
  auto* intro = new QLabel(
      QStringLiteral("欢迎登录“dezazez” ， 在你使用本系统之前， 你必须先注册，用户名和密码均由数字或字母组成，"
                     "用户名和密码长度均不限，但两者内容不能一致。在用户名编辑框中输入你的用户名， "
                     "在密码编辑框中输入你的密码， 并在确认密码编辑框中重输一遍，"
                     "以后你就可以你所设置用户名和密码登录系统"),
      this);
  // Without wrapping, the long text would force the dialog to the width of its lines.
  intro->setWordWrap(true);
  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("name"));
  password_ = new QLineEdit(this);
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  confirmation_ = new QLineEdit(this);
  confirmation_->setObjectName(QStringLiteral("confirmation"));
  confirmation_->setEchoMode(QLineEdit::Password);
  auto* ok = MakeStandardButton(QStringLiteral("确定"), "ok", this);
  auto* cancel = MakeStandardButton(QStringLiteral("取消"), "cancel", this);
  ok->setDefault(true);

  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("用户名"), this), 0, 0);
  fields->addWidget(name_, 0, 1);
  fields->addWidget(new QLabel(QStringLiteral("密码"), this), 1, 0);
  fields->addWidget(password_, 1, 1);
  fields->addWidget(new QLabel(QStringLiteral("确认密码"), this), 2, 0);
  fields->addWidget(confirmation_, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(fields);
  layout->addLayout(buttons);
  resize(420, 280);

  // OK goes to OnOk and not straight to accept, so failed checks keep the dialog open; cancel
  // closes it without any check.
  connect(ok, &QPushButton::clicked, this, &CUserRegDlg::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Both getters read the live fields, so the caller must fetch the values before the dialog is
// destroyed.
std::string CUserRegDlg::Name() const { return name_->text().toStdString(); }
std::string CUserRegDlg::Password() const { return password_->text().toStdString(); }

void CUserRegDlg::OnOk() {
  // Only the checks run here; nothing is stored until the caller goes on to Register.
  if (accounts_.CheckRegistration(Name(), Password(), confirmation_->text().toStdString())) accept();
}
