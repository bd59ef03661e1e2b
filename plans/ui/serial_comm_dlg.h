#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "plans/serial_settings_form.h"

class CTexturedButton;
class QComboBox;

// "串口设置": the serial port and its line settings, read from section
// "Serial" of config.ini. OK reopens the port with the chosen values at once
// and stores them; it is refused while any list has no choice, or with stop
// bits the line cannot have with the chosen data bits (those entries are
// greyed). Without a serial port on the machine the dialog says "无可用串口..."
// and only OK is disabled, so it can still be closed.
//
// Child object names: "port", "baud_rate", "parity", "byte_size",
// "stop_bits", "ok", "cancel".
class CSerialCommDlg final : public QDialog {
  Q_OBJECT

 public:
  // `ports`: the machine's serial devices, in the order to list them.
  CSerialCommDlg(RS232& port, CIniFile& config, std::vector<std::string> ports,
                 QWidget* parent = nullptr);

  // The machine's serial devices (EnumSerialPorts), by name.
  static std::vector<std::string> SystemPorts();

  // The current choice of the five lists.
  SerialChoice Choice() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void LoadSettings();
  void UpdateStopBitEntries();
  void OnOk();

  RS232& port_;
  CIniFile& config_;
  std::vector<std::string> ports_;
  bool told_no_port_ = false;
  QComboBox* port_list_;
  QComboBox* baud_rate_;
  QComboBox* parity_;
  QComboBox* byte_size_;
  QComboBox* stop_bits_;
  CTexturedButton* ok_;
};
