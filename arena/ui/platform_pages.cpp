/*
 * Builds the settings pages of a platform: help texts, video source, tracking parameters, channel,
 * contour, ruler, thresholds and animal fields. A page receives its starting values in the
 * constructor, shows them, and reports the operator's edits through WM_ signals; it stores nothing
 * in the platform itself. Values are put into the widgets before the signals are connected, or
 * through calls that do not fire the connected signal, so building a page sends nothing. Pages
 * that belong to one channel put its name in their signals, so that the receiver can tell which
 * channel is meant.
 */
#include "arena/ui/platform_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "arena/ui/my_pic_box.h"
#include "widgets/hover_button.h"
#include "widgets/ui_prompt.h"

namespace {

// The text is read as UTF-8, and word wrap lets a long help text follow the width of the page.
QLabel* HelpText(QWidget* parent, const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// Passing the page to the constructor installs the layout on it, so a page calls this once and
// adds its rows to the result.
QVBoxLayout* PageLayout(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);
  return layout;
}

QSlider* HorizontalSlider(QWidget* parent, const char* name, int maximum, int value) {
  auto* slider = new QSlider(Qt::Horizontal, parent);
  slider->setObjectName(QLatin1String(name));
  // The range has to come first, because setValue clips to the range in force and a new slider
  // ends at 99: a threshold of 200 set before this line would be cut to 99. A value above
  // `maximum` is clipped as well, so 30 on a slider up to 20 shows 20.
  slider->setRange(0, maximum);
  slider->setValue(value);
  // Page steps follow the range: 10 for the sliders up to 100 or 255, and 2 for the fence slider,
  // which ends at 20.
  slider->setPageStep(maximum >= 100 ? 10 : 2);
  return slider;
}

void PlaceHelpPage(CPlatformPage* page, const char* text) {
  QVBoxLayout* layout = PageLayout(page);
  layout->addWidget(HelpText(page, text));
  layout->addStretch();
}

}  // namespace

CPlatformPage::CPlatformPage(QWidget* parent) : CMyModelDialog(parent) {
  // A page sits in the view's page area; it is no window of its own.
  setWindowFlags(Qt::Widget);
  // Qt shows a child together with its parent unless the child was hidden explicitly. The page
  // therefore stays out of sight until it is shown by a call of its own.
  hide();
}

// --- help pages ------------------------------------------------------------------

CPlatformDiscriptionDlg::CPlatformDiscriptionDlg(QWidget* parent) : CPlatformPage(parent) {
  PlaceHelpPage(this,
                "实验平台是摄像机或视频文件所拍摄的实验场地, 可以划分为多个通道, 每个通道放置一只动物。\n\n"
                "请点击上方的\"新建平台\"按钮创建一个新平台, 或点击\"加载平台\"按钮打开已保存的平台; "
                "然后在平台树中依次设置视频源、识别算法、视频通道、状态阈值和动物属性。");
}

CChannelUsageDlg::CChannelUsageDlg(QWidget* parent) : CPlatformPage(parent) {
  PlaceHelpPage(this,
                "平台最多可划分为16个通道。选中某个通道, 勾选\"启用该通道\"即可启用它。\n\n"
                "启用后, 选中\"平台轮廓图\"可在视频上拖动通道的区域, 选中\"标尺设置\"可拖动标尺并输入其实际长度, "
                "在\"跟踪参数\"中设置该通道的灰度阈值。");
}

CAnimalFieldDiscriptionDlg::CAnimalFieldDiscriptionDlg(QWidget* parent) : CPlatformPage(parent) {
  PlaceHelpPage(this,
                "动物属性是每只受试动物都要记录的信息, 例如体重或品系。\n\n"
                "右键单击\"动物属性\"可添加动物属性项, 右键单击某个属性项可将其删除。");
}

// --- root -------------------------------------------------------------------------

CNewPlatformDiscriptionDlg::CNewPlatformDiscriptionDlg(QWidget* parent, const QString& name)
    : CPlatformPage(parent) {
  QVBoxLayout* layout = PageLayout(this);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(QStringLiteral("平台名称:"), this));
  // The label is kept as a member because SetName changes it later and Name() reads the name back
  // from it.
  name_ = new QLabel(name, this);
  name_->setObjectName(QStringLiteral("platform_name"));  // 1020
  row->addWidget(name_, 1);
  layout->addLayout(row);
  layout->addWidget(HelpText(this,
                             "在下面各项中设置平台的视频源、识别算法、视频通道、状态阈值和动物属性。"
                             "右键单击平台名称可将平台另存为一个新平台。"));
  layout->addStretch();
}

void CNewPlatformDiscriptionDlg::SetName(const QString& name) {
  name_->setText(name);
  update();
}

QString CNewPlatformDiscriptionDlg::Name() const { return name_->text(); }

// --- video source -----------------------------------------------------------------

CVideoSourceDlg::CVideoSourceDlg(QWidget* parent, int source_type, const QStringList& camera_names)
    : CPlatformPage(parent) {
  QVBoxLayout* layout = PageLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("视频源:"), this));
  list_ = new QComboBox(this);
  list_->setObjectName(QStringLiteral("source_list"));  // 1056
  // With no camera a single general camera entry takes index 0, so the list still has a camera
  // item ahead of the file item.
  if (camera_names.isEmpty()) {
    list_->addItem(QStringLiteral("打开摄像机"));
  } else {
    // Cameras are added in the order given, which makes an item's index the camera number that
    // OnActivated sends.
    for (const QString& name : camera_names) list_->addItem(QStringLiteral("摄像机:") + name);
  }
  list_->addItem(QStringLiteral("打开视频文件"));
  // A video file is always the last item, however many cameras there are.
  list_->setCurrentIndex(source_type == 1 ? list_->count() - 1 : 0);
  // Remembers the item of the source in use, to return to when a new choice fails.
  taken_index_ = list_->currentIndex();
  layout->addWidget(list_);
  layout->addStretch();
  // The operator's choice only, and also a choice of the item already shown.
  connect(list_, &QComboBox::activated, this, &CVideoSourceDlg::OnActivated);
}

void CVideoSourceDlg::OnActivated(int index) {
  // Compares with the last position, not a fixed number, since the count depends on the cameras
  // found.
  if (index == list_->count() - 1) {
    FileDialogRequest request;
    request.title = "打开视频文件";
    request.filter = "avi file(*.avi)";
    request.default_suffix = "avi";
    const auto path = Prompt().AskOpenFile(request);
    if (!path) {
      // No file was chosen, but the combo box already shows the file item, so it is put back to
      // the source in use.
      ShowSourceTaken(false);
      return;
    }
    // The arguments are the source type (1 file, 0 camera), the camera index and the file path.
    // taken_index_ does not move here; it waits for ShowSourceTaken(true).
    Q_EMIT WM_VIDEO_SOURCE_SELECTED(1, 0, QString::fromStdString(path->string()));
    return;
  }
  Q_EMIT WM_VIDEO_SOURCE_SELECTED(0, index, QString());
}

// The answer to WM_VIDEO_SOURCE_SELECTED: true makes the item now shown the one to return to,
// false goes back to the previous one. Going back cannot start another request, because
// setCurrentIndex does not emit activated.
void CVideoSourceDlg::ShowSourceTaken(bool taken) {
  if (taken) {
    taken_index_ = list_->currentIndex();
  } else {
    list_->setCurrentIndex(taken_index_);
  }
}

// --- tracking parameters ------------------------------------------------------------

CTrackParamDlg::CTrackParamDlg(QWidget* parent, int algorithm, int band_width, int width_min,
                               int width_max, int height_min, int height_max)
    : CPlatformPage(parent) {
  QVBoxLayout* layout = PageLayout(this);
  // Both buttons share the page as parent, so Qt keeps them exclusive without a button group.
  even_ = new QRadioButton(QStringLiteral("背景亮度均匀"), this);     // 1005
  uneven_ = new QRadioButton(QStringLiteral("背景亮度不均匀"), this);  // 1006
  even_->setObjectName(QStringLiteral("even_background"));
  uneven_->setObjectName(QStringLiteral("uneven_background"));
  (algorithm == 1 ? uneven_ : even_)->setChecked(true);
  layout->addWidget(even_);
  layout->addWidget(uneven_);

  auto* band_row = new QHBoxLayout();
  band_row->addWidget(new QLabel(QStringLiteral("电刺激栅栏宽度:"), this));
  band_ = HorizontalSlider(this, "band_slider", 20, band_width);  // 1147
  // Read back from the slider, not from band_width, so the label shows the value after clipping to
  // 0..20.
  band_text_ = new QLabel(QString::number(band_->value()), this);  // 1148
  band_text_->setObjectName(QStringLiteral("band_text"));
  band_text_->setMinimumWidth(24);
  band_row->addWidget(band_, 1);
  band_row->addWidget(band_text_);
  layout->addLayout(band_row);

  auto* sizes = new QFormLayout();
  const char* const labels[4] = {"目标宽度最小值:", "目标宽度最大值:", "目标高度最小值:", "目标高度最大值:"};
  const char* const names[4] = {"width_min", "width_max", "height_min", "height_max"};  // 1095-1098
  // The order of labels, names and values is the same: width minimum, width maximum, height
  // minimum, height maximum. The button's handler below relies on it when it sends sizes_[0] to
  // sizes_[3].
  const int values[4] = {width_min, width_max, height_min, height_max};
  for (int i = 0; i < 4; ++i) {
    sizes_[i] = new QSpinBox(this);
    sizes_[i]->setObjectName(QLatin1String(names[i]));
    // Set before the value, since a new spin box ends at 99 and would cut a width of 640 down to
    // that.
    sizes_[i]->setRange(0, 9999);
    sizes_[i]->setValue(values[i]);
    sizes_[i]->setSuffix(QStringLiteral(" 像素"));
    sizes->addRow(QString::fromUtf8(labels[i]), sizes_[i]);
  }
  layout->addLayout(sizes);
  apply_ = MakeStandardButton(QStringLiteral("设置"), "apply_size", this);  // 1146
  layout->addWidget(apply_, 0, Qt::AlignRight);
  layout->addStretch();

  // The clicked signal also fires for the button that is already checked, so the receiver may get
  // the algorithm already in use.
  connect(even_, &QRadioButton::clicked, this, [this] { Q_EMIT WM_ALGORITHM_CHANGED(0); });
  connect(uneven_, &QRadioButton::clicked, this, [this] { Q_EMIT WM_ALGORITHM_CHANGED(1); });
  // Every change the operator makes (drag, keys, page steps); the value
  // shown at construction was set before this connection.
  connect(band_, &QSlider::valueChanged, this, [this](int value) {
    band_text_->setText(QString::number(value));
    Q_EMIT WM_FENCE_BAND_CHANGED(value);
  });
  // Editing a spin box sends nothing by itself; the four limits go out together when the button is
  // pressed.
  connect(apply_, &QPushButton::clicked, this, [this] {
    Q_EMIT WM_TARGET_SIZE_CHANGED(sizes_[0]->value(), sizes_[1]->value(), sizes_[2]->value(),
                                  sizes_[3]->value());
  });
}

// --- channel --------------------------------------------------------------------------

CChannelDiscriptionDlg::CChannelDiscriptionDlg(QWidget* parent, const QString& channel_name,
                                               bool checked)
    : CPlatformPage(parent), channel_name_(channel_name) {
  QVBoxLayout* layout = PageLayout(this);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(QStringLiteral("通道名称:"), this));
  auto* name = new QLabel(channel_name, this);  // 1126
  name->setObjectName(QStringLiteral("channel_name"));
  row->addWidget(name, 1);
  layout->addLayout(row);
  check_ = new QCheckBox(QStringLiteral("启用该通道"), this);  // 1003
  check_->setObjectName(QStringLiteral("enable_channel"));
  check_->setChecked(checked);
  layout->addWidget(check_);
  layout->addStretch();
  // The clicked signal comes from the operator alone, not from setChecked, so setting the box in
  // code is never reported as a request to enable the channel.
  connect(check_, &QCheckBox::clicked, this,
          [this](bool on) { Q_EMIT WM_CHANNEL_ENABLED(channel_name_, on); });
}

// Disabling blocks the operator's clicks only; SetChecked can still change the mark shown.
void CChannelDiscriptionDlg::LockCheck() { check_->setEnabled(false); }

void CChannelDiscriptionDlg::SetChecked(bool checked) {
  // Holds back the check box's signals while the code changes it, so the page can be brought in
  // line with the platform without setting off a new change.
  const QSignalBlocker blocker(check_);
  check_->setChecked(checked);
}

// --- contour ----------------------------------------------------------------------------

CContourParamDlg::CContourParamDlg(QWidget* parent, int left, int top, int width, int height)
    : CPlatformPage(parent) {
  QVBoxLayout* layout = PageLayout(this);
  auto* grid = new QGridLayout();
  grid->addWidget(new QLabel(QStringLiteral("起点坐标:"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("矩形宽高:"), this), 1, 0);
  const char* const names[4] = {"left", "top", "width", "height"};  // 1036, 1037, 1144, 1145
  for (int i = 0; i < 4; ++i) {
    values_[i] = new QLabel(this);
    values_[i]->setObjectName(QLatin1String(names[i]));
    values_[i]->setMinimumWidth(40);
    // Two values to a row, after the caption in column 0: left and top land in row 0, columns 1
    // and 2, width and height in row 1, columns 1 and 2.
    grid->addWidget(values_[i], i / 2, 1 + i % 2);
  }
  // The empty fourth column takes the spare width and keeps the numbers next to their captions.
  grid->setColumnStretch(3, 1);
  layout->addLayout(grid);
  layout->addWidget(HelpText(this, "选中\"平台轮廓图\"后, 可在视频上拖动通道区域或其八个控制点。"));
  layout->addStretch();
  // Fills the labels created empty above; later changes of the region go through the same method.
  SetRect(left, top, width, height);
}

void CContourParamDlg::SetRect(int left, int top, int width, int height) {
  // Must keep the order of the labels made in the constructor: left, top, width, height.
  const int values[4] = {left, top, width, height};
  for (int i = 0; i < 4; ++i) values_[i]->setText(QString::number(values[i]));
}

QString CContourParamDlg::Text() const {
  // A region at 10, 20 that is 300 wide and 200 high reads "10,20 300x200".
  return QStringLiteral("%1,%2 %3x%4")
      .arg(values_[0]->text(), values_[1]->text(), values_[2]->text(), values_[3]->text());
}

// --- ruler --------------------------------------------------------------------------------

CRulerSettingDlg::CRulerSettingDlg(QWidget* parent, const QString& channel_name, int calibration_mm)
    : CPlatformPage(parent), channel_name_(channel_name) {
  QVBoxLayout* layout = PageLayout(this);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(QStringLiteral("标尺实际长度:"), this));
  length_ = new QLineEdit(QString::number(calibration_mm), this);  // 1011
  length_->setObjectName(QStringLiteral("ruler_length"));
  // The validator is owned by the edit and goes with it. It still lets through unfinished input
  // such as an empty text or 0, which is why the handler below tests the number again.
  length_->setValidator(new QIntValidator(1, 100000, length_));
  row->addWidget(length_, 1);
  row->addWidget(new QLabel(QStringLiteral("mm"), this));
  layout->addLayout(row);
  layout->addWidget(HelpText(this, "选中\"标尺设置\"后, 可在视频上拖动标尺或其两端, 使其长度与实物的实际长度一致。"));
  layout->addStretch();
  // Typed text only; a length that is not a positive number is not sent.
  connect(length_, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    // Sent at each keystroke that leaves a valid number: typing 250 sends 2, then 25, then 250.
    // Emptying the edit sends nothing, so the receiver keeps the last length.
    if (ok && value > 0) Q_EMIT WM_RULER_CHANGED(channel_name_, value);
  });
}

// --- grey thresholds --------------------------------------------------------------------------

CTrackThreshDlg::CTrackThreshDlg(QWidget* parent, const QString& channel_name, int algorithm, int high,
                                 int low)
    : CPlatformPage(parent), channel_name_(channel_name), algorithm_(algorithm) {
  QVBoxLayout* layout = PageLayout(this);
  auto* grid = new QGridLayout();
  const char* const labels[2] = {"灰度上限", "灰度下限"};
  const char* const names[2] = {"upper_slider", "lower_slider"};  // 1015, 1016
  const char* const text_names[2] = {"upper_text", "lower_text"};  // 1018, 1019
  // Index 0 is the upper limit and 1 the lower one. The same index goes out as the second argument
  // of WM_GREY_THRESHOLD_CHANGED, so the order of these arrays is part of what the receiver
  // depends on.
  const int values[2] = {high, low};
  for (int i = 0; i < 2; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), this), i, 0);
    sliders_[i] = HorizontalSlider(this, names[i], 255, values[i]);
    // Shows the slider's own value, which may have been clipped to the grey range 0..255.
    texts_[i] = new QLabel(QString::number(sliders_[i]->value()), this);
    texts_[i]->setObjectName(QLatin1String(text_names[i]));
    texts_[i]->setMinimumWidth(30);
    grid->addWidget(sliders_[i], i, 1);
    grid->addWidget(texts_[i], i, 2);
  }
  layout->addLayout(grid);
  sample_ = MakeStandardButton(QStringLiteral("背景采集"), "sample_background", this, QSize(90, 26));  // 1063
  layout->addWidget(sample_, 0, Qt::AlignRight);
  layout->addWidget(HelpText(this,
                             "背景亮度均匀时, 灰度介于下限与上限之间的像素即为动物; "
                             "背景亮度不均匀时, 请先在没有动物时点击\"背景采集\"。"));
  layout->addStretch();
  // Has to follow the creation of sample_, which it enables or disables.
  SetAlgorithm(algorithm);
  for (int i = 0; i < 2; ++i) {
    // The index is captured by value, because the loop variable is gone by the time the slider
    // moves.
    connect(sliders_[i], &QSlider::valueChanged, this, [this, i](int value) {
      texts_[i]->setText(QString::number(value));
      Q_EMIT WM_GREY_THRESHOLD_CHANGED(channel_name_, i, value);
    });
  }
  connect(sample_, &QPushButton::clicked, this, [this] { Q_EMIT WM_SAMPLE_BACKGROUND(channel_name_); });
}

void CTrackThreshDlg::SetAlgorithm(int algorithm) {
  algorithm_ = algorithm;
  // Sampling is offered for algorithm 1, the uneven background, and for no other. The numbers are
  // those WM_ALGORITHM_CHANGED carries, so this can be called when that choice changes while the
  // page exists.
  sample_->setEnabled(algorithm == 1);
}

// --- state thresholds ---------------------------------------------------------------------------

CStatesThreshDlg::CStatesThreshDlg(QWidget* parent, int duration_ms, int mobility, int area)
    : CPlatformPage(parent) {
  QVBoxLayout* layout = PageLayout(this);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(QStringLiteral("状态切换阈值"), this));
  // The edit holds whole tenths of a second.
  duration_ = new QLineEdit(QString::number(duration_ms / 100), this);  // 1095
  duration_->setObjectName(QStringLiteral("state_duration"));
  // The limit of 10000 counts tenths, so the longest time is 1000000 ms.
  duration_->setValidator(new QIntValidator(0, 10000, duration_));
  duration_->setMaximumWidth(60);
  row->addWidget(duration_);
  row->addWidget(new QLabel(QStringLiteral(" X 100ms"), this));
  row->addStretch();
  layout->addLayout(row);

  const char* const labels[2] = {"Mobility/Immobility", "Immobility/Freezing"};
  const char* const names[2] = {"mobility_slider", "area_slider"};  // 1147, 1148
  const char* const text_names[2] = {"mobility_text", "area_text"};  // 1149, 1150
  const char* const chart_names[2] = {"distance_chart", "area_chart"};  // 1151, 1152
  // Index 0 is the mobility threshold with the distance chart, index 1 the area threshold with the
  // area chart. The handlers and the Add methods below depend on this order.
  const int values[2] = {mobility, area};
  for (int i = 0; i < 2; ++i) {
    auto* slider_row = new QHBoxLayout();
    slider_row->addWidget(new QLabel(QString::fromUtf8(labels[i]), this));
    // The slider ends at 100, the same as the chart's default full scale, so threshold and bars
    // are measured on one scale.
    sliders_[i] = HorizontalSlider(this, names[i], 100, values[i]);
    texts_[i] = new QLabel(QString::number(sliders_[i]->value()), this);
    texts_[i]->setObjectName(QLatin1String(text_names[i]));
    texts_[i]->setMinimumWidth(30);
    slider_row->addWidget(sliders_[i], 1);
    slider_row->addWidget(texts_[i]);
    layout->addLayout(slider_row);
    charts_[i] = new CMyPicBox(this);
    charts_[i]->setObjectName(QLatin1String(chart_names[i]));
    charts_[i]->setMinimumHeight(90);
    // Gives the chart its line from the start; the handler for slider changes is connected further
    // down and does not run for the first value.
    charts_[i]->SetThreshold(sliders_[i]->value());
    layout->addWidget(charts_[i], 1);
  }

  connect(duration_, &QLineEdit::textEdited, this, [this](const QString& text) {
    bool ok = false;
    const int tenths = text.toInt(&ok);
    // Zero is accepted here, unlike a ruler length. Typing 15 sends 100 and then 1500, because
    // every valid keystroke is reported in milliseconds.
    if (ok && tenths >= 0) Q_EMIT WM_STATE_DURATION_CHANGED(tenths * 100);
  });
  for (int i = 0; i < 2; ++i) {
    connect(sliders_[i], &QSlider::valueChanged, this, [this, i](int value) {
      texts_[i]->setText(QString::number(value));
      // The chart's line follows the slider at once, without waiting for an answer to the signal.
      charts_[i]->SetThreshold(value);
      // The two thresholds have signals of their own, so the index picks the signal and is not
      // sent with it.
      if (i == 0) {
        Q_EMIT WM_MOBILITY_THRESHOLD_CHANGED(value);
      } else {
        Q_EMIT WM_AREA_THRESHOLD_CHANGED(value);
      }
    });
  }
}

// Feeds the chart beside the mobility slider, so the operator can set the threshold against live
// values.
void CStatesThreshDlg::AddDistanceValue(int value) { charts_[0]->AddValue(value); }

void CStatesThreshDlg::AddAreaValue(int value) { charts_[1]->AddValue(value); }

void CStatesThreshDlg::ClearCharts() {
  charts_[0]->Clear();
  charts_[1]->Clear();
}

// --- animal field ---------------------------------------------------------------------------------

CAnimalFieldDlg::CAnimalFieldDlg(QWidget* parent, const QString& name, int type, const QString& unit,
                                 const QString& remark)
    : CPlatformPage(parent) {
  QVBoxLayout* layout = PageLayout(this);
  auto* form = new QFormLayout();
  auto* name_label = new QLabel(name, this);  // 1110
  name_label->setObjectName(QStringLiteral("field_name"));
  // Type 0 is numeric and any other value is shown as text, in line with the 0 and 1 that
  // CAnimalFieldInputDlg::Type returns.
  type_ = new QLabel(type == 0 ? QStringLiteral("数值型") : QStringLiteral("文本型"), this);  // 1109
  type_->setObjectName(QStringLiteral("field_type"));
  auto* unit_label = new QLabel(unit, this);  // 1111
  unit_label->setObjectName(QStringLiteral("field_unit"));
  auto* remark_label = new QLabel(remark, this);  // 1005
  remark_label->setObjectName(QStringLiteral("field_remark"));
  // A remark can be long, so it wraps; the page only displays the field and has no editable
  // widget.
  remark_label->setWordWrap(true);
  form->addRow(QStringLiteral("属性名称:"), name_label);
  form->addRow(QStringLiteral("属性类型:"), type_);
  form->addRow(QStringLiteral("单位:"), unit_label);
  form->addRow(QStringLiteral("备注:"), remark_label);
  layout->addLayout(form);
  layout->addStretch();
}

QString CAnimalFieldDlg::TypeText() const { return type_->text(); }
