#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

#include "tracking/replay_session.h"

class CMyVideoDisplayWindow;
class CTexturedButton;
class QLabel;
class QRadioButton;

// "回放轨迹/播放录像": replays the stored path of a tested track, or plays its
// recording and tests the track again on it (see CReplaySession). It cannot
// be closed while something plays.
class CReplayTrackOrReTestRecordDlg : public QDialog, private IReplayView {
  Q_OBJECT

 public:
  static constexpr int kDisplayWidth = 640;
  static constexpr int kDisplayHeight = 480;

  // The session's services of the running program: the tracking context,
  // the track manager, the prompt service and the second detector; a stored
  // re-test updates the experiment's track list, tells the results changed
  // and marks the tracks modified.
  static CReplaySession::Services ProgramServices();

  CReplayTrackOrReTestRecordDlg(CTrackRecord* track, CReplaySession::Services services,
                                QWidget* parent = nullptr);
  explicit CReplayTrackOrReTestRecordDlg(CTrackRecord* track, QWidget* parent = nullptr);
  ~CReplayTrackOrReTestRecordDlg() override;

  // Close box and Esc: refused while playing.
  void reject() override;

  CReplaySession& Session() { return *session_; }
  CMyVideoDisplayWindow* Display() const { return display_; }
  QRadioButton* PathMode() const { return path_mode_; }
  QRadioButton* RecordingMode() const { return recording_mode_; }
  CTexturedButton* PlayButton() const { return play_; }
  CTexturedButton* StopButton() const { return stop_; }
  CTexturedButton* StartTestButton() const { return start_test_; }
  CTexturedButton* StopTestButton() const { return stop_test_; }
  QTimer& Timer() { return timer_; }
  // The texts the dialog fills: track name, group, number, channel, then
  // start time, elapsed time, x and y of the last analysed point.
  QString InfoText(int index) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowImage(const cv::Mat& picture) override;
  void ShowTargetState(float start_time, float sample_time, int x, int y) override;
  void StartTimer(int period_ms) override;
  void StopTimer() override;
  void SetButtons(const ReplayButtons& buttons) override;

  void ShowPlatform();
  void ShowAnimalInfo();

  CTrackRecord* track_;
  CMyVideoDisplayWindow* display_;
  QRadioButton* path_mode_;
  QRadioButton* recording_mode_;
  CTexturedButton* play_;
  CTexturedButton* stop_;
  CTexturedButton* start_test_;
  CTexturedButton* stop_test_;
  QLabel* info_[8];
  QTimer timer_;
  std::unique_ptr<CReplaySession> session_;
};
