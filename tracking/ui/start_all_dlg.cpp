#include "tracking/ui/start_all_dlg.h"

#include <QGridLayout>
#include <QIcon>
#include <QListWidget>

#include <utility>

#include "model/platform.h"
#include "program/program_objects.h"
#include "tracking/track_manager.h"
#include "widgets/hover_button.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

namespace {

// Without a platform or a track manager the matching list stays empty. The names are read once, so
// the dialog does not follow later changes.
CStartAllPairing PairingOfTheProgram(const std::string& track_name) {
  std::vector<std::string> channels;
  if (g_pCurPlatform != nullptr) {
    for (int i = 0; i < g_pCurPlatform->GetChannelCount(); ++i) {
      std::string name;
      if (g_pCurPlatform->GetChannelName(i, name)) channels.push_back(name);
    }
  }
  std::vector<std::string> unsaved;
  if (g_pTrackManager != nullptr) unsaved = g_pTrackManager->GetUnsavedTrackNames();
  return CStartAllPairing(std::move(channels), track_name, unsaved);
}

}  // namespace

CStartAllDlg::CStartAllDlg(const std::string& track_name, QWidget* parent)
    : CStartAllDlg(PairingOfTheProgram(track_name), parent) {}

CStartAllDlg::CStartAllDlg(CStartAllPairing pairing, QWidget* parent)
    : QDialog(parent), pairing_(std::move(pairing)) {
  Build();
}

void CStartAllDlg::Build() {
  setWindowTitle(QString::fromUtf8(CStartAllPairing::kCaption));
  setWindowIcon(QIcon(ResourcePicture(211)));
  channels_ = new QListWidget(this);
  channels_->setObjectName(QStringLiteral("channels"));
  tracks_ = new QListWidget(this);
  tracks_->setObjectName(QStringLiteral("tracks"));
  up_ = new CTexturedButton(QStringLiteral("上移︽"), this);
  down_ = new CTexturedButton(QStringLiteral("下移︾"), this);
  ok_ = new CTexturedButton(QStringLiteral("确定"), this);
  cancel_ = new CTexturedButton(QStringLiteral("取消"), this);
  for (CTexturedButton* button : {up_, down_, ok_, cancel_}) {
    button->setMinimumSize(80, 26);
    button->ApplyStandardTexture();
  }
  ok_->setDefault(true);

  for (const std::string& name : pairing_.Channels()) channels_->addItem(QString::fromStdString(name));
  // -1 leaves no track selected at the start.
  FillTracks(-1);

  // The pairing changes its order and returns the row to select, so the selection follows the
  // moved track and the button can be pressed again.
  connect(up_, &QPushButton::clicked, this, [this] { FillTracks(pairing_.MoveUp(tracks_->currentRow())); });
  connect(down_, &QPushButton::clicked, this,
          [this] { FillTracks(pairing_.MoveDown(tracks_->currentRow())); });
  connect(ok_, &QPushButton::clicked, this, &CStartAllDlg::OnOk);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QGridLayout(this);
  layout->addWidget(channels_, 0, 0, 3, 1);
  layout->addWidget(tracks_, 0, 1, 3, 1);
  layout->addWidget(up_, 0, 2);
  layout->addWidget(down_, 1, 2);
  // The lists span three rows; the third takes the spare height, which keeps the two move buttons
  // at the top.
  layout->setRowStretch(2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons, 3, 0, 1, 3);
}

// Signals are blocked while the list is emptied and filled, so listeners do not see the selection
// jump through rows in between.
void CStartAllDlg::FillTracks(int selected) {
  const QSignalBlocker block(tracks_);
  tracks_->clear();
  for (const std::string& name : pairing_.Tracks()) tracks_->addItem(QString::fromStdString(name));
  tracks_->setCurrentRow(selected);
}

void CStartAllDlg::OnOk() {
  // A refusal means too few tracks for the channels; the dialog stays open so the operator can
  // cancel or try again.
  if (!pairing_.Accept(result_)) {
    ShowMessage(QString::fromUtf8(CStartAllPairing::kCaption),
                QString::fromUtf8(CStartAllPairing::kTooFewTracksText), PromptIcon::Warning);
    return;
  }
  accept();
}
