#pragma once

#include <QObject>
#include <QString>

// The window messages the views send each other, one signal per message,
// named after it. The main frame owns the one hub and connects its signals
// to the receiving views in the order each message is delivered; a view that
// sends a message is given the hub and emits the signal. Messages whose
// sender needs an answer are direct calls instead, not signals.
//
// Program-wide access: g_pMessageHub, set while the main frame exists.
class CMessageHub final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  enum ExperimentStartedReceiver { kPlatformAndPlanViews = 1, kInfoView = 2 };

 Q_SIGNALS:
  // The page index 0 to 4 that became current (tab click or menu); sent to
  // the platform view, then the track events view, only when it changed.
  void WM_TAB_CHANGED(int page_index);
  // Progress 0 to 100 over the first status-bar pane; 0 hides the bar after
  // 500 ms.
  void WM_SET_PROGRESS(int progress);
  // An experiment file was opened: to the information, platform, track
  // events and data management views, in this order.
  void WM_EXPERIMENT_OPENED();
  // From the track events view: to the platform and plan views when the
  // first track of a new experiment is being added, to the information
  // view after each track added to it; the receivers lock editing.
  // `receivers` holds the ExperimentStartedReceiver bits of those told.
  void WM_EXPERIMENT_STARTED(int receivers);
  // From the information view to the track events view: kind 0 when the
  // experiment name changed (`name` holds it), 1 when the animal groups
  // changed.
  void WM_EXPERIMENT_INFO_CHANGED(int kind, const QString& name);
  // From the platform view to the data management view after animal fields
  // change or a platform becomes current; -1 also reloads the field names.
  void WM_FIELD_COLUMNS_CHANGED(int what);
  // From the platform view to the information view: the current platform's
  // animal fields changed.
  void WM_ANIMAL_FIELDS_CHANGED();
  // From the platform view to the track events view: a state threshold or
  // the minimum state duration changed.
  void WM_STATE_THRESHOLDS_CHANGED();
  // From the plan view to the track events view: the plan list changed.
  void WM_PLANS_CHANGED();
  // To the data management view: track results changed.
  void WM_RESULTS_CHANGED();
};

// The hub of the running main frame; null before it exists and after it is
// gone.
extern CMessageHub* g_pMessageHub;
