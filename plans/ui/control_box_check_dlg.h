#pragma once

#include <QDialog>

#include <array>

class CControlBox;
class QComboBox;

// "控制箱测试": one group per stimulus kind with a channel list ("1" to
// "16"), value lists and "开始" / "停止", switching single outputs of any
// channel by hand. Nothing is picked at first; a missing pick is refused
// with a message and sends nothing.
//
// Child object names, by kind k (0 sound to 3 white noise): "channelK",
// "intensityK", "frequency0", "startK", "stopK".
class CControlBoxCheckDlg final : public QDialog {
  Q_OBJECT

 public:
  explicit CControlBoxCheckDlg(CControlBox& box, QWidget* parent = nullptr);

 private:
  void OnStart(int kind);
  void OnStop(int kind);

  CControlBox& box_;
  std::array<QComboBox*, 4> channels_{};
  std::array<QComboBox*, 4> intensities_{};
  QComboBox* frequency_ = nullptr;
};
