/*
 * Fills five drop-down lists from the stored serial settings and turns the operator's choice back
 * into settings on OK. The constructor builds the widgets, then LoadSettings fills them; from then
 * on the lists hold the state, as indexes that Choice collects. An index in the port list is also
 * an index in ports_, so the two must keep the same order. OnOk checks the indexes, then applies
 * and stores the settings, and closes the dialog when both steps succeed.
 */
#include "plans/ui/serial_comm_dlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include "stimulus/serial_port_list.h"
#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace {

QComboBox* List(QWidget* parent, const QString& name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setMinimumWidth(160);
  return combo;
}

QStringList Texts(const std::vector<std::string>& texts) {
  QStringList list;
  for (const std::string& text : texts) list << QString::fromStdString(text);
  return list;
}

}  // namespace

CSerialCommDlg::CSerialCommDlg(RS232& port, CIniFile& config, std::vector<std::string> ports,
                               QWidget* parent)
    : QDialog(parent), port_(port), config_(config), ports_(std::move(ports)) {
  setWindowTitle(QStringLiteral("串口设置"));
  setWindowIcon(QIcon(ResourcePicture(330)));
  port_list_ = List(this, QStringLiteral("port"));
  baud_rate_ = List(this, QStringLiteral("baud_rate"));
  parity_ = List(this, QStringLiteral("parity"));
  byte_size_ = List(this, QStringLiteral("byte_size"));
  stop_bits_ = List(this, QStringLiteral("stop_bits"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("串口号"), port_list_);
  form->addRow(QStringLiteral("波特率"), baud_rate_);
  form->addRow(QStringLiteral("校验位"), parity_);
  form->addRow(QStringLiteral("数据位"), byte_size_);
  form->addRow(QStringLiteral("停止位"), stop_bits_);

  ok_ = new CTexturedButton(QStringLiteral("确定"), this);
  ok_->setObjectName(QStringLiteral("ok"));
  auto* cancel = new CTexturedButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("cancel"));
  for (CTexturedButton* button : {ok_, cancel}) {
    button->setFixedSize(80, 28);
    button->ApplyStandardTexture();
  }
  connect(ok_, &QPushButton::clicked, this, &CSerialCommDlg::OnOk);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // activated follows a choice by the operator, not setCurrentIndex, so LoadSettings has to call
  // UpdateStopBitEntries itself.
  connect(byte_size_, &QComboBox::activated, this, [this] { UpdateStopBitEntries(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);

  LoadSettings();
}

std::vector<std::string> CSerialCommDlg::SystemPorts() {
  std::vector<std::string> names;
  for (const SerialPortInfo& info : EnumSerialPorts()) names.push_back(info.name);
  return names;
}

// Meant to run once, from the constructor: addItems appends, so a second run would list the
// entries twice. The index is set after the items because a list selects its first entry when it
// is filled, which would hide a missing choice.
void CSerialCommDlg::LoadSettings() {
  const SerialChoice choice = ChoiceFromSettings(ReadSerialSettings(config_), ports_);
  port_list_->addItems(Texts(ports_));
  port_list_->setCurrentIndex(choice.port);
  QStringList rates;
  for (const int rate : SerialBaudRates()) rates << QString::number(rate);
  baud_rate_->addItems(rates);
  baud_rate_->setCurrentIndex(choice.baud_rate);
  parity_->addItems(Texts(SerialParityNames()));
  parity_->setCurrentIndex(choice.parity);
  byte_size_->addItems(Texts(SerialByteSizeNames()));
  byte_size_->setCurrentIndex(choice.byte_size);
  stop_bits_->addItems(Texts(SerialStopBitNames()));
  stop_bits_->setCurrentIndex(choice.stop_bits);
  UpdateStopBitEntries();
  // OK stays disabled without a port; the dialog can still be closed.
  ok_->setEnabled(!ports_.empty());
}

// A row of the stop bit list is the stop bit index that StopBitsFit takes. Entries are greyed
// rather than removed so that these indexes keep their meaning for Choice.
void CSerialCommDlg::UpdateStopBitEntries() {
  auto* model = qobject_cast<QStandardItemModel*>(stop_bits_->model());
  if (model == nullptr) return;
  const int byte_size = byte_size_->currentIndex();
  for (int row = 0; row < model->rowCount(); ++row) {
    if (QStandardItem* item = model->item(row)) item->setEnabled(StopBitsFit(row, byte_size));
  }
  // A stored choice the line cannot have stays shown; OK then says why.
}

// A dialog can be shown again after it was hidden; told_no_port_ keeps the message to the first
// time. The zero timer lets this event finish before the message opens, and with the dialog as its
// context it does not fire once the dialog is gone.
void CSerialCommDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!ports_.empty() || told_no_port_) return;
  told_no_port_ = true;
  // Said over the dialog once it is on screen.
  QTimer::singleShot(0, this, [] {
    ShowMessage(QStringLiteral("串口"), QStringLiteral("无可用串口..."), PromptIcon::Warning);
  });
}

// A list without a choice gives -1, as the port list does when ports_ is empty.
SerialChoice CSerialCommDlg::Choice() const {
  return {port_list_->currentIndex(), baud_rate_->currentIndex(), parity_->currentIndex(),
          byte_size_->currentIndex(), stop_bits_->currentIndex()};
}

void CSerialCommDlg::OnOk() {
  const SerialChoice choice = Choice();
  // Checked before SettingsFromChoice, which needs a real entry in the lists to make settings
  // from.
  if (const auto refusal = RefuseChoice(choice, static_cast<int>(ports_.size()))) {
    ShowMessage(windowTitle(), QString::fromStdString(*refusal), PromptIcon::Warning);
    return;
  }
  // On failure the dialog stays open with the choice intact, so the operator can try again or
  // cancel.
  if (!ApplySerialSettings(port_, config_, SettingsFromChoice(choice, ports_))) {
    ShowMessage(windowTitle(), QStringLiteral("保存串口设置失败"), PromptIcon::Warning);
    return;
  }
  accept();
}
