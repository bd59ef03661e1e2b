/*
 * Shows the values of one stimulus signal as text fields and reads them back on OK.
 * SignalDialogSpecOf decides by kind which fields appear and how they are labelled, so one base
 * class builds the form and the subclasses just put their arguments into a SignalValues. Fields
 * are addressed by number in the spec, in edits_ and in the texts passed to ReadSignalFields, so
 * these orders must agree. values_ changes in OnOk alone, after the whole input has passed.
 */
#include "plans/ui/signal_param_dlg.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "plans/ui/plan_dialog_buttons.h"
#include "stimulus/stimulus_plan.h"
#include "widgets/shared_resources.h"
#include "widgets/ui_prompt.h"

CSignalParamDlg::CSignalParamDlg(int kind, const SignalValues& values, QWidget* parent)
    : QDialog(parent), kind_(kind), values_(values) {
  const SignalDialogSpec& spec = SignalDialogSpecOf(kind);
  setWindowTitle(QString::fromUtf8(spec.caption));
  setWindowIcon(QIcon(ResourcePicture(spec.icon_id)));

  auto* grid = new QGridLayout;
  // In field number order: start, duration, intensity, interval, frequency. Another order would
  // put values under the wrong labels.
  const int shown[kSignalFieldCount] = {values.start_s, values.duration_s, values.intensity,
                                        values.interval, values.frequency};
  int row = 0;
  for (int field = 0; field < kSignalFieldCount; ++field) {
    const SignalFieldSpec& f = spec.fields[static_cast<std::size_t>(field)];
    // A field that is not shown keeps a null entry in edits_, so users of Field() must check for
    // it. row counts shown fields only: with field 3 hidden, field 4 stands in grid row 3 but is
    // still named "field4".
    if (!f.shown) continue;
    auto* edit = new QLineEdit(QString::number(shown[field]), this);
    edit->setObjectName(QStringLiteral("field%1").arg(field));
    edit->setMaximumWidth(90);
    edits_[static_cast<std::size_t>(field)] = edit;
    grid->addWidget(new QLabel(QString::fromUtf8(f.label), this), row, 0);
    grid->addWidget(edit, row, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(f.unit), this), row, 2);
    ++row;
  }

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(MakePlanDialogButtons(*this, [this] { OnOk(); }));
}

// Texts of fields that are not shown stay empty; the check goes by kind_ as well as by the texts.
void CSignalParamDlg::OnOk() {
  std::array<std::string, kSignalFieldCount> texts;
  for (int field = 0; field < kSignalFieldCount; ++field) {
    if (QLineEdit* edit = Field(field)) texts[static_cast<std::size_t>(field)] = edit->text().toStdString();
  }
  // Reading starts from a copy of the current values, so a field without an edit can keep its
  // value, and a refusal halfway leaves values_ untouched.
  SignalValues read = values_;
  if (const std::optional<FieldRefusal> refusal = ReadSignalFields(kind_, texts, read)) {
    ShowMessage(windowTitle(), QString::fromStdString(refusal->text), PromptIcon::Warning);
    // The refused text is selected so that typing replaces it.
    if (QLineEdit* edit = Field(refusal->field)) {
      edit->setFocus();
      edit->selectAll();
    }
    return;
  }
  values_ = read;
  accept();
}

CVoiceSignalParamDlg::CVoiceSignalParamDlg(int start_s, int duration_s, int intensity_db,
                                           int interval_50ms, int frequency_10hz, QWidget* parent)
    : CSignalParamDlg(kStimulusVoice,
                      {start_s, duration_s, intensity_db, interval_50ms, frequency_10hz}, parent) {}

// Light has no frequency argument, so that value is set to 0; the electric and white noise dialogs
// do the same.
COpticalSignalParamDlg::COpticalSignalParamDlg(int start_s, int duration_s, int intensity_level,
                                               int interval_50ms, QWidget* parent)
    : CSignalParamDlg(kStimulusLight, {start_s, duration_s, intensity_level, interval_50ms, 0},
                      parent) {}

CElectricSignalParamDlg::CElectricSignalParamDlg(int start_s, int duration_s,
                                                 int intensity_centi_ma, int interval_50ms,
                                                 QWidget* parent)
    : CSignalParamDlg(kStimulusElectric,
                      {start_s, duration_s, intensity_centi_ma, interval_50ms, 0}, parent) {}

CWhiteNoiseSignalParamDlg::CWhiteNoiseSignalParamDlg(int start_s, int duration_s,
                                                     int intensity_level, int interval_50ms,
                                                     QWidget* parent)
    : CSignalParamDlg(kStimulusWhiteNoise,
                      {start_s, duration_s, intensity_level, interval_50ms, 0}, parent) {}

// The returned pointer owns the dialog even when it has a parent. It must be destroyed before the
// parent, because a Qt parent deletes its children too. A frequency in the values reaches the
// voice dialog alone: 100 given for light comes back as 0.
std::unique_ptr<CSignalParamDlg> MakeSignalParamDlg(int kind, const SignalValues& v,
                                                    QWidget* parent) {
  switch (kind) {
    case kStimulusVoice:
      return std::make_unique<CVoiceSignalParamDlg>(v.start_s, v.duration_s, v.intensity,
                                                    v.interval, v.frequency, parent);
    case kStimulusLight:
      return std::make_unique<COpticalSignalParamDlg>(v.start_s, v.duration_s, v.intensity,
                                                      v.interval, parent);
    case kStimulusElectric:
      return std::make_unique<CElectricSignalParamDlg>(v.start_s, v.duration_s, v.intensity,
                                                       v.interval, parent);
    // A kind not named above gets the white noise dialog, and its Kind() then returns
    // kStimulusWhiteNoise rather than the kind passed in.
    default:
      return std::make_unique<CWhiteNoiseSignalParamDlg>(v.start_s, v.duration_s, v.intensity,
                                                         v.interval, parent);
  }
}
