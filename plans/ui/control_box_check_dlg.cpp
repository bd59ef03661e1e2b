/*
 * Builds a dialog with one row of controls per stimulus kind and hands each button press to the
 * manual-check functions. The kind index 0 to 3 ties everything together: it picks the labels, the
 * slot in the list arrays, the object names and the value captured by the button handlers. The
 * handlers pass list indices, not the shown numbers, and show a warning if a refusal text comes
 * back.
 */
#include "plans/ui/control_box_check_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include "plans/control_box_manual_check.h"
#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace {

// The index of an entry is its value minus `first`: channel "5" in a list from 1 has index 4,
// while in a list from 0 index and value are equal.
QComboBox* NumberList(QWidget* parent, int first, int last, const QString& name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  QStringList items;
  for (int value = first; value <= last; ++value) items << QString::number(value);
  combo->addItems(items);
  // Must follow the filling, because a combo box selects its first entry when items go into an
  // empty list. Index -1 is what marks "nothing picked".
  combo->setCurrentIndex(-1);
  combo->setMaxVisibleItems(16);
  return combo;
}

struct Group {
  const char* title;
  const char* intensity_label;
  const char* intensity_unit;
  int intensity_max;
};

// The position in this table is the stimulus kind, so the order must not change. The maximum is
// inclusive: 400 in units of 0.01 mA lets the electric list reach 4.00 mA.
constexpr Group kGroups[4] = {
    {"声音刺激", "声音强度", "dB", 255},
    {"光刺激", "光强度", "级", 255},
    {"电刺激", "电强度", "X0.01MA", 400},
    {"白噪声刺激", "白噪声强度", "级", 255},
};

}  // namespace

CControlBoxCheckDlg::CControlBoxCheckDlg(CControlBox& box, QWidget* parent)
    : QDialog(parent), box_(box) {
  setWindowTitle(QStringLiteral("控制箱测试"));
  setWindowIcon(QIcon(ResourcePicture(329)));
  auto* layout = new QVBoxLayout(this);
  for (int kind = 0; kind < 4; ++kind) {
    const Group& g = kGroups[kind];
    auto* group = new QGroupBox(QString::fromUtf8(g.title), this);
    auto* grid = new QGridLayout(group);
    channels_[kind] = NumberList(group, 1, 16, QStringLiteral("channel%1").arg(kind));
    intensities_[kind] = NumberList(group, 0, g.intensity_max, QStringLiteral("intensity%1").arg(kind));
    grid->addWidget(new QLabel(QStringLiteral("通道"), group), 0, 0);
    grid->addWidget(channels_[kind], 0, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(g.intensity_label), group), 0, 2);
    grid->addWidget(intensities_[kind], 0, 3);
    grid->addWidget(new QLabel(QString::fromUtf8(g.intensity_unit), group), 0, 4);
    // Sound fills columns 5 to 7 with the frequency controls; the other kinds leave them empty.
    // Column 8 takes the spare width, so the buttons in 9 and 10 sit at the right edge in all four
    // groups.
    int column = 5;
    if (kind == 0) {
      frequency_ = NumberList(group, 0, 2000, QStringLiteral("frequency0"));
      grid->addWidget(new QLabel(QStringLiteral("声音频率"), group), 0, column++);
      grid->addWidget(frequency_, 0, column++);
      grid->addWidget(new QLabel(QStringLiteral("X10HZ"), group), 0, column++);
    }
    auto* start = new CTexturedButton(QStringLiteral("开始"), group);
    start->setObjectName(QStringLiteral("start%1").arg(kind));
    auto* stop = new CTexturedButton(QStringLiteral("停止"), group);
    stop->setObjectName(QStringLiteral("stop%1").arg(kind));
    for (CTexturedButton* button : {start, stop}) {
      button->setFixedSize(64, 26);
      button->ApplyStandardTexture();
    }
    grid->setColumnStretch(8, 1);
    grid->addWidget(start, 0, 9);
    grid->addWidget(stop, 0, 10);
    connect(start, &QPushButton::clicked, this, [this, kind] { OnStart(kind); });
    connect(stop, &QPushButton::clicked, this, [this, kind] { OnStop(kind); });
    layout->addWidget(group);
  }
}

void CControlBoxCheckDlg::OnStart(int kind) {
  // The frequency list exists once, for sound; the other kinds pass -1.
  const int frequency = kind == 0 ? frequency_->currentIndex() : -1;
  if (const auto refusal = StartManualStimulus(box_, kind, channels_[kind]->currentIndex(),
                                               intensities_[kind]->currentIndex(), frequency)) {
    ShowMessage(windowTitle(), QString::fromStdString(*refusal), PromptIcon::Warning);
  }
}

void CControlBoxCheckDlg::OnStop(int kind) {
  if (const auto refusal = StopManualStimulus(box_, kind, channels_[kind]->currentIndex())) {
    ShowMessage(windowTitle(), QString::fromStdString(*refusal), PromptIcon::Warning);
  }
}
