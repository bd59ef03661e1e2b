#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "tracking/start_all_pairing.h"

class CTexturedButton;
class QListWidget;

// "所有通道同时开始": pairs the current platform's channels with the tracks
// waiting to be tested before a test starts on every channel at once. The
// operator orders the tracks; OK gives entry i for channel i.
class CStartAllDlg : public QDialog {
  Q_OBJECT

 public:
  // The channels of the current platform and the unstored tracks of the
  // track manager, with `track_name` (the one selected in the view) first.
  explicit CStartAllDlg(const std::string& track_name, QWidget* parent = nullptr);
  CStartAllDlg(CStartAllPairing pairing, QWidget* parent = nullptr);

  // The tracks for the channels, in channel order; empty until OK closed
  // the dialog.
  const std::vector<std::string>& Result() const { return result_; }

  QListWidget* ChannelList() const { return channels_; }
  QListWidget* TrackList() const { return tracks_; }
  CTexturedButton* UpButton() const { return up_; }
  CTexturedButton* DownButton() const { return down_; }
  CTexturedButton* OkButton() const { return ok_; }

 private:
  void Build();
  void FillTracks(int selected);
  void OnOk();

  CStartAllPairing pairing_;
  std::vector<std::string> result_;
  QListWidget* channels_ = nullptr;
  QListWidget* tracks_ = nullptr;
  CTexturedButton* up_ = nullptr;
  CTexturedButton* down_ = nullptr;
  CTexturedButton* ok_ = nullptr;
  CTexturedButton* cancel_ = nullptr;
};
