#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT (a logout, systemctl, a closed terminal,
// Ctrl+C) into a Qt signal on the UI thread, so that the program can end
// through its orderly close instead of at once. The handler only writes the
// signal's number into a pipe (nothing else is safe inside a signal
// handler); a socket notifier reads it in the event loop.
//
// One object at a time; the handlers it installed are put back when it
// goes.
class CTerminationSignals final : public QObject {
  Q_OBJECT

 public:
  explicit CTerminationSignals(QObject* parent = nullptr);
  ~CTerminationSignals() override;

  // False when the pipe or the handlers could not be set up (the signals
  // then end the program as before).
  bool IsWatching() const { return notifier_ != nullptr; }

 Q_SIGNALS:
  void Received(int signal_number);

 private:
  void ReadPipe();

  QSocketNotifier* notifier_ = nullptr;
};
