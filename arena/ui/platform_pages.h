#pragma once

#include <QString>
#include <QStringList>

#include "widgets/my_model_dialog.h"

class CMyPicBox;
class CTexturedButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSlider;
class QSpinBox;

// The description pages of the platform view's tree. Each lives on the
// view, inside its page area, as long as its tree item; it shows the values
// it was made with and reports the operator's edits as signals, which the
// view hands to its presenter. A page never changes the platform itself.
// The pages of a channel name their channel in what they report.

// Base of the pages: a white page embedded in the view, not a window.
class CPlatformPage : public CMyModelDialog {
  Q_OBJECT

 public:
  explicit CPlatformPage(QWidget* parent);
};

// The view's default page, shown while no platform is current.
class CPlatformDiscriptionDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  explicit CPlatformDiscriptionDlg(QWidget* parent);
};

// The root page: the platform's name.
class CNewPlatformDiscriptionDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  CNewPlatformDiscriptionDlg(QWidget* parent, const QString& name);
  void SetName(const QString& name);
  QString Name() const;

 private:
  QLabel* name_;
};

// "视频源": the cameras and "打开视频文件".
class CVideoSourceDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  // `camera_names` in index order; `source_type` 0 camera, 1 video file.
  CVideoSourceDlg(QWidget* parent, int source_type, const QStringList& camera_names);
  QComboBox* SourceList() const { return list_; }
  // The answer to the last WM_VIDEO_SOURCE_SELECTED: a source not taken
  // puts the list back on the platform's source.
  void ShowSourceTaken(bool taken);

 Q_SIGNALS:
  // kind 0: camera `camera_index`; kind 1: the video file `path`.
  void WM_VIDEO_SOURCE_SELECTED(int kind, int camera_index, const QString& path);

 private:
  void OnActivated(int index);

  QComboBox* list_;
  int taken_index_;  // the item of the platform's source
};

// "识别算法": background kind, grid-floor band width and target size.
class CTrackParamDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  CTrackParamDlg(QWidget* parent, int algorithm, int band_width, int width_min, int width_max,
                 int height_min, int height_max);

 Q_SIGNALS:
  void WM_ALGORITHM_CHANGED(int algorithm);
  void WM_FENCE_BAND_CHANGED(int band_width);
  void WM_TARGET_SIZE_CHANGED(int width_min, int width_max, int height_min, int height_max);

 private:
  QRadioButton* even_;
  QRadioButton* uneven_;
  QSlider* band_;
  QLabel* band_text_;
  QSpinBox* sizes_[4];
  CTexturedButton* apply_;
};

// "视频通道": help text.
class CChannelUsageDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  explicit CChannelUsageDlg(QWidget* parent);
};

// One channel item's page: its name and "启用该通道".
class CChannelDiscriptionDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  CChannelDiscriptionDlg(QWidget* parent, const QString& channel_name, bool checked);
  const QString& ChannelName() const { return channel_name_; }
  // Channels can no longer be enabled or disabled.
  void LockCheck();
  // Sets the check box without reporting it.
  void SetChecked(bool checked);
  QCheckBox* CheckBox() const { return check_; }

 Q_SIGNALS:
  void WM_CHANNEL_ENABLED(const QString& channel_name, bool checked);

 private:
  QString channel_name_;
  QCheckBox* check_;
};

// "平台轮廓图": the channel's region in video pixels.
class CContourParamDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  CContourParamDlg(QWidget* parent, int left, int top, int width, int height);
  void SetRect(int left, int top, int width, int height);
  QString Text() const;

 private:
  QLabel* values_[4];
};

// "标尺设置": the real length of the channel's ruler.
class CRulerSettingDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  CRulerSettingDlg(QWidget* parent, const QString& channel_name, int calibration_mm);
  QLineEdit* LengthEdit() const { return length_; }

 Q_SIGNALS:
  void WM_RULER_CHANGED(const QString& channel_name, int length_mm);

 private:
  QString channel_name_;
  QLineEdit* length_;
};

// "跟踪参数": the channel's grey thresholds and the background sampling.
class CTrackThreshDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  CTrackThreshDlg(QWidget* parent, const QString& channel_name, int algorithm, int high, int low);
  // "背景采集" is enabled for the uneven background (1) only.
  void SetAlgorithm(int algorithm);
  QSlider* UpperSlider() const { return sliders_[0]; }
  QSlider* LowerSlider() const { return sliders_[1]; }
  CTexturedButton* SampleButton() const { return sample_; }

 Q_SIGNALS:
  // which 0: the upper threshold, 1: the lower.
  void WM_GREY_THRESHOLD_CHANGED(const QString& channel_name, int which, int value);
  void WM_SAMPLE_BACKGROUND(const QString& channel_name);

 private:
  QString channel_name_;
  int algorithm_;
  QSlider* sliders_[2];
  QLabel* texts_[2];
  CTexturedButton* sample_;
};

// "状态阈值": the minimum state duration, the two state thresholds and the
// live charts they are set against.
class CStatesThreshDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  CStatesThreshDlg(QWidget* parent, int duration_ms, int mobility, int area);
  void AddDistanceValue(int value);
  void AddAreaValue(int value);
  void ClearCharts();
  QLineEdit* DurationEdit() const { return duration_; }
  QSlider* MobilitySlider() const { return sliders_[0]; }
  QSlider* AreaSlider() const { return sliders_[1]; }
  CMyPicBox* DistanceChart() const { return charts_[0]; }
  CMyPicBox* AreaChart() const { return charts_[1]; }

 Q_SIGNALS:
  void WM_STATE_DURATION_CHANGED(int duration_ms);
  void WM_MOBILITY_THRESHOLD_CHANGED(int value);
  void WM_AREA_THRESHOLD_CHANGED(int value);

 private:
  QLineEdit* duration_;
  QSlider* sliders_[2];
  QLabel* texts_[2];
  CMyPicBox* charts_[2];
};

// "动物属性": help text.
class CAnimalFieldDiscriptionDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  explicit CAnimalFieldDiscriptionDlg(QWidget* parent);
};

// One animal field: name, type, unit and remark.
class CAnimalFieldDlg final : public CPlatformPage {
  Q_OBJECT

 public:
  CAnimalFieldDlg(QWidget* parent, const QString& name, int type, const QString& unit,
                  const QString& remark);
  QString TypeText() const;

 private:
  QLabel* type_;
};
