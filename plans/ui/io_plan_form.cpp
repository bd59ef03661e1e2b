/*
 * Shows the stimulus plans as a tree and a diagram, and serves as the view of a presenter that
 * holds the current plan. Button clicks, tree selections, bar clicks and finished number edits go
 * to the presenter, which answers through the view methods that fill the tree, the timelines and
 * the edits. Two rules keep this loop stable: `filling_` silences the tree while the page changes
 * it, and typed numbers are committed before a bar is added, changed or deleted. Geometry is
 * computed in one place on resize and reused for painting. The box test, rehearsal and serial
 * dialogs run modally from here.
 */
#include "plans/ui/io_plan_form.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidgetItem>

#include <algorithm>

#include "plans/ui/axis_picture_box.h"
#include "plans/ui/control_box_check_dlg.h"
#include "plans/ui/io_plan_name_dlg.h"
#include "plans/ui/io_plan_prev_dlg.h"
#include "plans/ui/serial_comm_dlg.h"
#include "plans/ui/signal_input_picture_box.h"
#include "plans/ui/signal_param_dlg.h"
#include "storage/plan_collection.h"
#include "widgets/color_ref.h"
#include "widgets/message_hub.h"
#include "widgets/shared_resources.h"
#include "widgets/tree_ctrl_x.h"
#include "widgets/ui_prompt.h"

namespace {

constexpr const char* kRootText = "刺激方案";

// The page's colours: the side strips, the two titles and everything else.
const QColor kStripColour = ColorFromColorRef(0xFFA68B);
const QColor kTitleColour = ColorFromColorRef(0x2DBAEE);

struct ButtonSpec {
  const char* name;
  int bitmap_id;
  const char* tip;
};
// The row of buttons above the tree, left to right.
constexpr ButtonSpec kButtons[6] = {
    {"new_plan", 334, "新建刺激方案"}, {"save_plan", 336, "保存刺激方案"},
    {"delete_plan", 335, "删除刺激方案"}, {"box_test", 327, "控制箱测试"},
    {"rehearse", 325, "刺激方案预演"},  {"serial", 326, "串口参数设置"},
};
// Indices into `buttons_`, in the order of `kButtons`; a change to one order needs the same change
// in the other.
enum { kNewButton, kSaveButton, kDeleteButton, kBoxTestButton, kRehearseButton, kSerialButton };

// The kind pictures beside the rows (sound, light, electric, white noise)
// and the rows' bar colours.
constexpr int kKindBitmaps[4] = {305, 304, 303, 306};
// Indexed by kind, like the bitmaps above and the `timelines_` array.
const QColor kBarColours[4] = {QColor(255, 0, 0), QColor(255, 255, 0), QColor(0, 255, 0),
                               QColor(0, 0, 255)};

// Falls back to loading the resource directly when the shared store gives a null pixmap.
QPixmap Picture(int id) {
  const QPixmap& shared = SharedBitmap(id);
  return shared.isNull() ? ResourcePicture(id) : shared;
}

QLabel* ColouredLabel(QWidget* parent, const QString& text, const QColor& colour) {
  auto* label = new QLabel(text, parent);
  // Without this a label does not paint its Window colour, and the strip or title would stay
  // transparent.
  label->setAutoFillBackground(true);
  QPalette colours = label->palette();
  colours.setColor(QPalette::Window, colour);
  label->setPalette(colours);
  return label;
}

}  // namespace

CIOPlanForm::CIOPlanForm(PlanPageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  // The view interface is a private base, so the conversion has to happen here inside the class;
  // `make_unique` could not do it from `*this`.
  IPlanFormView& view = *this;
  presenter_ = std::make_unique<CPlanFormPresenter>(*services_.library, Prompt(),
                                                    services_.environment, view);
  // The next two calls reach the edits, the kind buttons and the tree through view methods that do
  // not check for null, so the controls must exist first. Editing is switched off before the tree
  // is filled, so that whatever the presenter enables while filling stays enabled.
  CreateControls();
  EnablePlanEditing(false);
  presenter_->FillPlanTree();
  if (services_.hub != nullptr) {
    connect(services_.hub, &CMessageHub::WM_EXPERIMENT_STARTED, this, [this](int receivers) {
      if (receivers & CMessageHub::kPlatformAndPlanViews) OnExperimentStarted();
    });
  }
  // The Delete key reaches the diagram from whichever control has the focus.
  installEventFilter(this);
  // The search is recursive and takes in inner widgets such as the tree's viewport. It covers the
  // children that exist now; a control added later needs its own filter to take part in the Delete
  // key handling.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

CIOPlanForm::~CIOPlanForm() {
  // A value still being typed is a change like any other, and is offered
  // for saving with the rest.
  CommitPendingEdits();
  // Has to run in this body, while the presenter, the controls and the view methods it may call
  // back are still there.
  presenter_->SaveIfModified(true);
  // Qt hides the page after this body, which takes the focus from an edit,
  // and then deletes the children: nothing they signal meanwhile may reach
  // the presenter, which is gone by then.
  for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// Creates and connects the controls without placing them; `LayOut` gives them their geometry. The
// handlers look up `presenter_` when they run, not when they are connected.
void CIOPlanForm::CreateControls() {
  left_strip_ = ColouredLabel(this, {}, kStripColour);
  right_strip_ = ColouredLabel(this, {}, kStripColour);
  list_title_ = ColouredLabel(this, QStringLiteral("方案列表"), kTitleColour);
  diagram_title_ = ColouredLabel(this, QStringLiteral("方案示意图"), kTitleColour);

  tree_ = new CTreeCtrlX(this);
  tree_->setObjectName(QStringLiteral("plan_tree"));
  tree_->setHeaderHidden(true);
  tree_->setIconSize(QSize(16, 16));
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { OnCurrentItemChanged(item); });
  connect(tree_, &QWidget::customContextMenuRequested, this, &CIOPlanForm::OnTreeMenu);

  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("plan_menu"));
  connect(menu_->addAction(QStringLiteral("刺激方案另存为")), &QAction::triggered, this,
          [this] { presenter_->OnSaveAs(); });

  for (int i = 0; i < 6; ++i) {
    auto* button = new QPushButton(this);
    button->setObjectName(QLatin1String(kButtons[i].name));
    button->setIcon(QIcon(Picture(kButtons[i].bitmap_id)));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(QString::fromUtf8(kButtons[i].tip));
    button->setFlat(true);
    buttons_[static_cast<std::size_t>(i)] = button;
  }
  connect(buttons_[kNewButton], &QPushButton::clicked, this, [this] { presenter_->OnNewPlan(); });
  connect(buttons_[kSaveButton], &QPushButton::clicked, this, [this] { presenter_->OnSave(); });
  connect(buttons_[kDeleteButton], &QPushButton::clicked, this, [this] {
    QTreeWidgetItem* item = tree_->currentItem();
    // The root row is a heading, not a plan, so it counts as no selection.
    if (item == nullptr || item == Root()) {
      presenter_->OnDeletePlan(std::nullopt);
    } else {
      presenter_->OnDeletePlan(item->text(0).toStdString());
    }
  });
  connect(buttons_[kBoxTestButton], &QPushButton::clicked, this, &CIOPlanForm::OnBoxTest);
  connect(buttons_[kRehearseButton], &QPushButton::clicked, this, &CIOPlanForm::OnRehearse);
  connect(buttons_[kSerialButton], &QPushButton::clicked, this, &CIOPlanForm::OnSerialSettings);

  for (int kind = 0; kind < 4; ++kind) {
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("kind%1").arg(kind));
    button->setIcon(QIcon(Picture(kKindBitmaps[kind])));
    button->setIconSize(QSize(32, 32));
    button->setFlat(true);
    connect(button, &QPushButton::clicked, this, [this, kind] {
      CommitPendingEdits();
      presenter_->OnAddSignal(kind);
    });
    kind_buttons_[static_cast<std::size_t>(kind)] = button;

    auto* timeline = new CSignalInputPictureBox(this);
    timeline->setObjectName(QStringLiteral("timeline%1").arg(kind));
    timeline->SetBarColor(kBarColours[kind]);
    connect(timeline, &CSignalInputPictureBox::DoubleClicked, this,
            [this, kind](const QPoint& pos) { OnTimelineDoubleClicked(kind, pos); });
    timelines_[static_cast<std::size_t>(kind)] = timeline;
  }
  axis_ = new CAxisPictureBox(this);
  axis_->setObjectName(QStringLiteral("axis"));

  // Whole seconds and counts; a value is taken when its editing ends.
  const auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), this);
  period_ = new QLineEdit(QString::number(CStimulusPlan::kNewPeriodTime), this);
  period_->setObjectName(QStringLiteral("period"));
  count_ = new QLineEdit(QString::number(CStimulusPlan::kNewPeriodCount), this);
  count_->setObjectName(QStringLiteral("count"));
  for (QLineEdit* edit : {period_, count_}) {
    // At most nine digits can be typed, so the largest value, 999999999, fits a 32-bit int. The
    // pattern also accepts an empty text, so `editingFinished` is emitted for that too.
    edit->setValidator(digits);
    edit->setAlignment(Qt::AlignRight);
  }
  connect(period_, &QLineEdit::editingFinished, this, [this] { OnNumberEdited(period_, true); });
  connect(count_, &QLineEdit::editingFinished, this, [this] { OnNumberEdited(count_, false); });
  const char* const labels[4] = {"周期", "秒", "循环", "次"};
  for (int i = 0; i < 4; ++i) edit_labels_[static_cast<std::size_t>(i)] = new QLabel(QString::fromUtf8(labels[i]), this);
}

void CIOPlanForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut();
}

// Computes all geometry from the page size. For a page of 1000 by 700 the tree spans x 81 to 299
// and the diagram runs from (350, 120) to (870, 580). The lower limits on sizes keep the tree,
// rows and axis from getting zero or negative extents on a small page.
void CIOPlanForm::LayOut() {
  const int w = width();
  const int h = height();
  left_strip_->setGeometry(1, 0, 76, h);
  right_strip_->setGeometry(w - 78, 0, 78, h);

  const int tree_left = 77 + 4;
  const int tree_right = w * 3 / 10;
  list_title_->setGeometry(tree_left, 4, 110, 22);
  for (int i = 0; i < 6; ++i) buttons_[static_cast<std::size_t>(i)]->setGeometry(tree_left + 25 * i, 30, 24, 25);
  tree_->setGeometry(tree_left, 60, std::max(tree_right - tree_left, 60), std::max(h - 70, 60));

  // A QRect made from two points includes both, so x 350 to 870 gives a width of 521. This is why
  // the axis height below adds 1 to `bottom()`.
  diagram_ = QRect(QPoint(w * 3 / 10 + 50, 120), QPoint(w - 130, h - 120));
  diagram_title_->setGeometry(diagram_.left(), 92, 130, 22);
  const int icon_w = diagram_.width() / 10;
  // Keeps about 60 pixels for the axis and gives each row a quarter of the rest, rounded down to
  // an even number. A diagram height of 461 gives 401 / 8 * 2 = 100 per row; the four rows end at
  // 520 and the axis takes the remaining 61 pixels, including what rounding left over.
  const int row_h = std::max((diagram_.height() - 60) / 8 * 2, 8);
  const int rows_left = diagram_.left() + icon_w;
  const int rows_w = std::max(diagram_.width() - icon_w, 10);
  for (int kind = 0; kind < 4; ++kind) {
    const int top = diagram_.top() + kind * row_h;
    kind_buttons_[static_cast<std::size_t>(kind)]->setGeometry(
        diagram_.left() + (icon_w - 40) / 2, top + (row_h - 40) / 2, 40, 40);
    timelines_[static_cast<std::size_t>(kind)]->setGeometry(rows_left, top, rows_w, row_h);
  }
  const int axis_top = diagram_.top() + 4 * row_h;
  axis_->setGeometry(rows_left, axis_top, rows_w, std::max(diagram_.bottom() + 1 - axis_top, 8));

  // "周期 [   ] 秒    循环 [   ] 次", centred 30 pixels below the diagram.
  const int label_w = 36, unit_w = 24, edit_w = 70, gap = 40, row_height = 24;
  // 2 * (36 + 70 + 24) + 40 = 300 pixels. With the diagram centred on x 610 the row starts at 460,
  // and the second group starts at 460 + 130 + 40 = 630.
  const int total = 2 * (label_w + edit_w + unit_w) + gap;
  int x = diagram_.center().x() - total / 2;
  const int y = diagram_.bottom() + 30;
  edit_row_ = QRect(x, y, total, row_height);
  QWidget* const row[6] = {edit_labels_[0], period_, edit_labels_[1], edit_labels_[2], count_, edit_labels_[3]};
  const int widths[6] = {label_w, edit_w, unit_w, label_w, edit_w, unit_w};
  for (int i = 0; i < 6; ++i) {
    row[i]->setGeometry(x, y, widths[i], row_height);
    x += widths[i] + (i == 2 ? gap : 0);
  }
  // The brackets are painted by the page itself from `diagram_` and `edit_row_`, so it must
  // repaint once these have changed.
  update();
}

void CIOPlanForm::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (diagram_.isEmpty()) return;
  // Two brackets from the ends of the diagram down to the middle of the
  // period row, closing towards the edits.
  QPainter painter(this);
  painter.setPen(QPen(QColor(0, 0, 255), 2));
  // In the 1000 by 700 example the edit row covers x 460 to 759 and y 610 to 633, so the brackets
  // meet it at y 621, ending at x 450 on the left and 769 on the right.
  const int middle = edit_row_.center().y();
  painter.drawLine(diagram_.left(), diagram_.bottom(), diagram_.left(), middle);
  painter.drawLine(diagram_.left(), middle, edit_row_.left() - 10, middle);
  painter.drawLine(diagram_.right(), diagram_.bottom(), diagram_.right(), middle);
  painter.drawLine(diagram_.right(), middle, edit_row_.right() + 10, middle);
}

bool CIOPlanForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete && IsFirstReceiver(watched)) {
    // Handled as usual afterwards (an edit still deletes its character).
    OnDeleteKey();
  }
  return QWidget::eventFilter(watched, event);
}

bool CIOPlanForm::IsFirstReceiver(const QObject* watched) const {
  // A key goes to the focus widget first; one it ignores goes on to each
  // parent in turn, and every one of them is watched here too. Only the
  // first delivery is the key press.
  const QWidget* focus = QApplication::focusWidget();
  // With the focus in the period edit, the edit's own delivery counts and a later one to the page
  // does not. If the focus is outside the page, just a delivery to the page itself counts.
  if (focus != nullptr && (focus == this || isAncestorOf(focus))) return watched == focus;
  return watched == this;
}

bool CIOPlanForm::HitTestSignal(const QPoint& pos, CCountedPtr<CStimulusSignal>& signal) const {
  for (const CSignalInputPictureBox* timeline : timelines_) {
    const QRect row = timeline->geometry();
    // The outermost pixels of a row belong to no row: with rows at y 120 to 219 and 220 to 319, a
    // point at y 219 or 220 hits nothing. The first row containing the point decides the result,
    // so `signal` is meaningful just when true is returned.
    if (pos.x() > row.left() && pos.x() < row.right() && pos.y() > row.top() &&
        pos.y() < row.bottom()) {
      return timeline->HitTest(pos.x() - row.left(), signal);
    }
  }
  return false;
}

// Safe to call with nothing typed, since `OnNumberEdited` returns at once for an edit whose text
// the operator has not changed.
void CIOPlanForm::CommitPendingEdits() {
  // The bars and kind buttons may take no focus, so the period or count the
  // operator is typing would otherwise be shown over by the plan's values.
  OnNumberEdited(period_, true);
  OnNumberEdited(count_, false);
}

void CIOPlanForm::OnDeleteKey() {
  CCountedPtr<CStimulusSignal> signal;
  // The mouse pointer, not the focus, chooses the bar. Leaving before the commit matters: Delete
  // pressed inside an edit, with the pointer away from the bars, must not end the typing.
  if (!HitTestSignal(mapFromGlobal(QCursor::pos()), signal)) return;
  CommitPendingEdits();
  presenter_->OnDeleteSignal(signal);
}

void CIOPlanForm::OnTimelineDoubleClicked(int kind, const QPoint& pos) {
  CCountedPtr<CStimulusSignal> signal;
  // The click comes in timeline coordinates and is mapped to the page so that it passes the same
  // hit test as the Delete key. In a timeline at (402, 220), a click at (30, 10) becomes (432,
  // 230), and the hit test turns it back into offset 30.
  const QPoint page = timelines_[static_cast<std::size_t>(kind)]->mapTo(this, pos);
  if (!HitTestSignal(page, signal)) return;
  CommitPendingEdits();
  presenter_->OnModifySignal(signal);
}

void CIOPlanForm::OnExperimentStarted() {
  buttons_[kBoxTestButton]->setEnabled(false);
  buttons_[kRehearseButton]->setEnabled(false);
}

// Null until the first `InsertPlanItem`, which creates the root row together with the first plan.
QTreeWidgetItem* CIOPlanForm::Root() const {
  return tree_->topLevelItemCount() > 0 ? tree_->topLevelItem(0) : nullptr;
}

// Compares the exact text, including letter case, and gives null if no row matches or there is no
// root yet.
QTreeWidgetItem* CIOPlanForm::FindPlanItem(const std::string& name) const {
  QTreeWidgetItem* root = Root();
  if (root == nullptr) return nullptr;
  const QString text = QString::fromStdString(name);
  for (int i = 0; i < root->childCount(); ++i) {
    if (root->child(i)->text(0) == text) return root->child(i);
  }
  return nullptr;
}

void CIOPlanForm::InsertPlanItem(const std::string& name) {
  // Inserting can change the tree's current item, which must not look like the operator choosing a
  // plan. The flag is a plain bool, cleared at the end, so the methods that set it must not be
  // nested: the inner one would clear it too early.
  filling_ = true;
  const QPixmap strip = Picture(332);
  QTreeWidgetItem* root = Root();
  if (root == nullptr) {
    root = new QTreeWidgetItem(tree_, QStringList(QString::fromUtf8(kRootText)));
    if (!strip.isNull()) {
      // The strip holds two 16-pixel pictures side by side: the root's at x 0 and the plan's at x
      // 16. Masking makes the black pixels transparent.
      QPixmap picture = strip.copy(0, 0, 16, 16);
      picture.setMask(picture.createMaskFromColor(Qt::black));
      root->setIcon(0, QIcon(picture));
    }
  }
  auto* item = new QTreeWidgetItem(root, QStringList(QString::fromStdString(name)));
  if (!strip.isNull()) {
    QPixmap picture = strip.copy(16, 0, 16, 16);
    picture.setMask(picture.createMaskFromColor(Qt::black));
    item->setIcon(0, QIcon(picture));
  }
  root->setExpanded(true);
  filling_ = false;
}

void CIOPlanForm::RemovePlanItem(const std::string& name) {
  filling_ = true;
  // Deleting the item also takes it out of the tree, and deleting null for an unknown name does
  // nothing. Qt may then make another row current, which `filling_` keeps from the presenter.
  delete FindPlanItem(name);
  filling_ = false;
}

void CIOPlanForm::SelectPlanItem(const std::string& name) {
  filling_ = true;
  // An unknown name leaves the selection as it is.
  if (QTreeWidgetItem* item = FindPlanItem(name)) tree_->setCurrentItem(item);
  filling_ = false;
}

void CIOPlanForm::HighlightPlanItem(const std::string& name) {
  tree_->HighlightOnly(QString::fromStdString(name));
}

void CIOPlanForm::ShowPlanValues(int period_s, int count) {
  // `setText` replaces whatever is being typed and clears the modified flag, so the shown values
  // do not come back through `OnNumberEdited` as edits.
  period_->setText(QString::number(period_s));
  count_->setText(QString::number(count));
}

void CIOPlanForm::SetTimelinePeriod(int period_s) {
  // The axis and the rows must get the same period, or the bars would no longer line up with the
  // time scale.
  axis_->SetPeriod(period_s);
  for (CSignalInputPictureBox* timeline : timelines_) timeline->SetPeriod(period_s);
}

void CIOPlanForm::ClearTimelines() {
  for (CSignalInputPictureBox* timeline : timelines_) timeline->ClearSignals();
}

void CIOPlanForm::AddTimelineSignal(const CCountedPtr<CStimulusSignal>& signal) {
  const int kind = signal->GetKind();
  // A kind outside 0 to 3 has no row, and the signal is then not shown.
  if (kind >= 0 && kind < 4) timelines_[static_cast<std::size_t>(kind)]->AddSignal(signal);
}

void CIOPlanForm::RemoveTimelineSignal(const CStimulusSignal* signal) {
  for (CSignalInputPictureBox* timeline : timelines_) timeline->RemoveSignal(signal);
}

void CIOPlanForm::EnablePlanEditing(bool enable) {
  EnablePlanEdits(enable);
  // The white-noise button is not part of this set.
  for (int kind = 0; kind < 3; ++kind) kind_buttons_[static_cast<std::size_t>(kind)]->setEnabled(enable);
}

void CIOPlanForm::EnablePlanEdits(bool enable) {
  period_->setEnabled(enable);
  count_->setEnabled(enable);
}

std::optional<std::string> CIOPlanForm::AskPlanName(bool save_as) {
  // The dialog gets the library's names as they are at this moment, to check the new name against.
  // A cancelled dialog gives an empty optional, which differs from an empty name.
  CIOPlanNameDlg dialog(services_.library->GetPlanNames(), {}, this);
  dialog.SetSaveAs(save_as);
  if (Prompt().RunModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.Name();
}

std::optional<SignalValues> CIOPlanForm::AskSignalValues(int kind, const SignalValues& values) {
  const std::unique_ptr<CSignalParamDlg> dialog = MakeSignalParamDlg(kind, values, this);
  if (Prompt().RunModal(*dialog) != QDialog::Accepted) return std::nullopt;
  return dialog->Values();
}

void CIOPlanForm::PlansChanged() {
  if (services_.hub != nullptr) Q_EMIT services_.hub->WM_PLANS_CHANGED();
}

void CIOPlanForm::OnCurrentItemChanged(QTreeWidgetItem* item) {
  // Skips the page's own changes, a tree left with no current item, and the root row, whose text
  // is not a plan name.
  if (filling_ || item == nullptr || item == Root()) return;
  presenter_->OnSelectPlan(item->text(0).toStdString());
}

void CIOPlanForm::OnTreeMenu(const QPoint& pos) {
  QTreeWidgetItem* item = tree_->itemAt(pos);
  if (item == nullptr || item == Root()) return;
  // The position is relative to the tree's viewport, so the viewport does the mapping. `popup`
  // returns at once; the choice arrives later through the action's signal.
  menu_->popup(tree_->viewport()->mapToGlobal(pos));
}

void CIOPlanForm::OnNumberEdited(QLineEdit* edit, bool period) {
  // Only what the operator typed, once the typing is done.
  if (!edit->isModified()) return;
  // Cleared before the presenter is called: `editingFinished` comes on Return and again on losing
  // the focus, and the second call then stops at the check above.
  edit->setModified(false);
  const CStimulusPlan* plan = presenter_->CurrentPlan();
  if (plan == nullptr) return;
  const std::optional<int> value = ParseTypedInt(edit->text().toStdString());
  // Starts from the plan's own value, so text that does not parse is replaced by it. A parsed
  // value goes to the presenter, and the number it returns is shown, which need not be the one
  // typed.
  int shown = period ? plan->PeriodTime : plan->PeriodCount;
  if (value) shown = period ? presenter_->OnPeriodEdited(*value) : presenter_->OnCountEdited(*value);
  edit->setText(QString::number(shown));
}

void CIOPlanForm::OnRehearse() {
  const CStimulusPlan* plan = presenter_->CurrentPlan();
  if (plan == nullptr) return;
  CPlanRehearsal::Environment environment;
  // Both an unset function and a null result lead to a null platform. The dialog still opens then,
  // and decides for itself whether its start button can be used.
  environment.platform = services_.current_platform ? services_.current_platform() : nullptr;
  environment.box = services_.box;
  environment.acquisition_running = services_.environment.acquisition_running;
  CIoPlanPrevDlg dialog(*plan, std::move(environment), this);
  Prompt().RunModal(dialog);
}

void CIOPlanForm::OnBoxTest() {
  if (services_.box == nullptr) return;
  CControlBoxCheckDlg dialog(*services_.box, this);
  Prompt().RunModal(dialog);
}

void CIOPlanForm::OnSerialSettings() {
  if (services_.port == nullptr || services_.config == nullptr) return;
  // Queried at each opening, so the list is current. The system's ports are used when no function
  // is set; an empty list returned by a set function is passed on as it is.
  std::vector<std::string> ports =
      services_.serial_ports ? services_.serial_ports() : CSerialCommDlg::SystemPorts();
  CSerialCommDlg dialog(*services_.port, *services_.config, std::move(ports), this);
  Prompt().RunModal(dialog);
}
