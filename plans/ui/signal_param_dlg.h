#pragma once

#include <QDialog>

#include <array>
#include <memory>

#include "plans/plan_dialog_rules.h"

class QLineEdit;

// The parameter dialog of one stimulus kind, used to add a signal and to
// change one: start and duration in whole seconds, intensity, interval and,
// for sound, frequency, each refused with a message when it is no whole
// number or lies outside its range; the dialog then stays open on that
// field. White noise keeps the interval it was given without showing it.
//
// Child object names: "field0" to "field4" (start, duration, intensity,
// interval, frequency; only the shown ones exist), "ok", "cancel".
class CSignalParamDlg : public QDialog {
  Q_OBJECT

 public:
  int Kind() const { return kind_; }
  // The values after OK (before it, those given).
  const SignalValues& Values() const { return values_; }
  QLineEdit* Field(int field) const { return edits_[static_cast<std::size_t>(field)]; }

 protected:
  CSignalParamDlg(int kind, const SignalValues& values, QWidget* parent);

 private:
  void OnOk();

  int kind_;
  SignalValues values_;
  std::array<QLineEdit*, kSignalFieldCount> edits_{};
};

// "声音刺激参数设置"
class CVoiceSignalParamDlg final : public CSignalParamDlg {
  Q_OBJECT
 public:
  CVoiceSignalParamDlg(int start_s, int duration_s, int intensity_db, int interval_50ms,
                       int frequency_10hz, QWidget* parent = nullptr);
};

// "光刺激参数设置"
class COpticalSignalParamDlg final : public CSignalParamDlg {
  Q_OBJECT
 public:
  COpticalSignalParamDlg(int start_s, int duration_s, int intensity_level, int interval_50ms,
                         QWidget* parent = nullptr);
};

// "电刺激参数设置"
class CElectricSignalParamDlg final : public CSignalParamDlg {
  Q_OBJECT
 public:
  CElectricSignalParamDlg(int start_s, int duration_s, int intensity_centi_ma, int interval_50ms,
                          QWidget* parent = nullptr);
};

// "白噪声刺激参数设置"
class CWhiteNoiseSignalParamDlg final : public CSignalParamDlg {
  Q_OBJECT
 public:
  CWhiteNoiseSignalParamDlg(int start_s, int duration_s, int intensity_level, int interval_50ms,
                            QWidget* parent = nullptr);
};

// The dialog of `kind` filled with `values`.
std::unique_ptr<CSignalParamDlg> MakeSignalParamDlg(int kind, const SignalValues& values,
                                                    QWidget* parent = nullptr);
