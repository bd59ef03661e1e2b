/*
 * Builds the calculator dialog from a key table and links its buttons to the evaluator. Keypad
 * clicks go to OnKey, which changes the edit box's text and puts it back through ShowText; the
 * compute button goes to OnCompute, which evaluates that text and writes the result or the error
 * message over it. The edit box is the only place the expression is kept, so typed and clicked
 * input mix freely and a result can begin the next expression.
 */
#include "toolbox/ui/computer_dlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QIcon>
#include <QLineEdit>
#include <QVBoxLayout>

#include "toolbox/calc_expression.h"
#include "widgets/caption_group_box.h"
#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"

namespace {

struct KeySpec {
  // Must be unique: it is the key in keys_, where a duplicate would replace the earlier button,
  // and it also forms the object name.
  int control_id;
  const char* text;  // appended; null for backspace and clear
  int icon_id;
  int row;
  int column;
};

// The keypad as it is laid out: functions on top, then digits with the
// operators beside them, backspace and clear at the right.
constexpr KeySpec kKeys[] = {
    {1012, "sin", 258, 0, 0}, {1013, "cos", 237, 0, 1}, {1014, "tan", 260, 0, 2},
    {1026, "log", 242, 0, 3}, {1027, "ln", 241, 0, 4},  {1028, "sqrt", 259, 0, 5},
    {1058, "7", 252, 1, 0},   {1056, "8", 253, 1, 1},   {1057, "9", 254, 1, 2},
    {1017, "(", 240, 1, 3},   {1018, ")", 257, 1, 4},   {CComputerDlg::kBackspaceKey, nullptr, 232, 1, 5},
    {1052, "4", 249, 2, 0},   {1053, "5", 250, 2, 1},   {1054, "6", 251, 2, 2},
    {1021, "*", 244, 2, 3},   {1022, "/", 238, 2, 4},   {CComputerDlg::kClearKey, nullptr, 233, 2, 5},
    {1049, "1", 246, 3, 0},   {1050, "2", 247, 3, 1},   {1051, "3", 248, 3, 2},
    {1019, "+", 231, 3, 3},   {1020, "-", 243, 3, 4},   {1023, "^", 255, 3, 5},
    {1048, "0", 245, 4, 0},   {1025, ".", 256, 4, 1},   {1015, "!", 239, 4, 2},
};

}  // namespace

CComputerDlg::CComputerDlg(QWidget* parent) : CMyModelDialog(parent) {
  setWindowTitle(QStringLiteral("             计算器"));
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("宋体"), QApplication::font().family()});
  font.setPointSize(9);
  setFont(font);
  const QIcon icon(ResourcePicture(261));
  setWindowIcon(icon);

  edit_ = new QLineEdit(this);
  edit_->setObjectName(QStringLiteral("expression"));
  edit_->setMinimumHeight(28);

  group_ = new CCaptionGroupBox(this);
  ApplyToolsFrameStyle(*group_);
  auto* grid = new QGridLayout(group_);
  grid->setContentsMargins(12, 14, 12, 12);
  grid->setSpacing(4);
  for (const KeySpec& spec : kKeys) {
    auto* key = new CHoverButton(group_);
    key->setObjectName(QStringLiteral("key%1").arg(spec.control_id));
    key->SetStateIcons(ResourcePicture(spec.icon_id), QPixmap(), CHoverButton::kGreyCopy);
    key->EnableBorder(false);
    key->setMinimumSize(44, 32);
    // A click on a key must not take the keyboard focus away from the edit box.
    key->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(key, spec.row, spec.column);
    keys_[spec.control_id] = key;
    // Backspace and clear get an empty text here; OnKey recognises them by id before it would use
    // the text.
    const QString text = spec.text != nullptr ? QString::fromUtf8(spec.text) : QString();
    const int id = spec.control_id;
    connect(key, &QPushButton::clicked, this, [this, id, text] { OnKey(id, text); });
  }

  compute_ = new CRoundFrameButton(QStringLiteral("Compute"), group_);
  compute_->setObjectName(QStringLiteral("compute"));
  compute_->SetStateIcons(236, 235);
  compute_->SetRoundCorners(true);
  compute_->ShiftStateColor(CHoverButton::kBackHover, 30);
  compute_->SetStateColor(CHoverButton::kTextNormal, 0x8000);
  compute_->SetStateColor(CHoverButton::kTextHover, 0xC0BC20);
  compute_->setDefault(true);
  compute_->setMinimumHeight(32);
  // Spans columns 3 to 5 of the last row, beside "0", "." and "!".
  grid->addWidget(compute_, 4, 3, 1, 3);
  connect(compute_, &QPushButton::clicked, this, &CComputerDlg::OnCompute);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(edit_);
  layout->addWidget(group_);
}

CHoverButton* CComputerDlg::Key(int control_id) const {
  // Uses find because operator[] would insert a null entry for an unknown id.
  const auto it = keys_.find(control_id);
  return it == keys_.end() ? nullptr : it->second;
}

void CComputerDlg::ShowText(const QString& text) {
  // setText also drops the selection, so a character typed next extends the text instead of
  // replacing it.
  edit_->setText(text);
  edit_->setCursorPosition(static_cast<int>(text.size()));
  edit_->setFocus();
}

void CComputerDlg::OnKey(int control_id, const QString& text) {
  // Works on the whole text and ignores cursor and selection: with the result "8.000000" selected,
  // "+" gives "8.000000+".
  QString expression = edit_->text();
  if (control_id == kBackspaceKey) {
    // One whole character, never half of one.
    if (!expression.isEmpty()) {
      qsizetype cut = 1;
      // QString holds UTF-16, where a character beyond the basic plane takes two units; removing
      // only one would leave a lone surrogate.
      if (expression.size() >= 2 && expression.back().isLowSurrogate() &&
          expression.at(expression.size() - 2).isHighSurrogate()) {
        cut = 2;
      }
      expression.chop(cut);
    }
  } else if (control_id == kClearKey) {
    expression.clear();
  } else {
    expression += text;
  }
  ShowText(expression);
}

void CComputerDlg::OnCompute() {
  std::string text;
  // Construction is inside the try as well, so a CCalcException from either step ends up as text
  // in the edit box.
  try {
    CCalcExpression expression(edit_->text().toStdString());
    text = FormatCalcResult(expression.Evaluate());
  } catch (const CCalcException& error) {
    text = error.what();
  }
  edit_->setText(QString::fromStdString(text));
  edit_->selectAll();
  edit_->setFocus();
}
