#include "widgets/list_box_ex.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "base/legacy_text.h"
#include "widgets/color_ref.h"
#include "widgets/shared_resources.h"

namespace {

constexpr int kBitmapRole = Qt::UserRole + 1;

// Draws an item: the picture in a 30 x 20 box 5 pixels below the top, the
// text beside it, a sunken line under the item; a chosen item gets a black
// outline, a blue fill and white text moved further right.
class CListBoxExDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QRect bitmap_box(r.left(), r.top() + 5, CListBoxEx::kBitmapWidth, 20);
    const QRect text_box(QPoint(r.left() + CListBoxEx::kBitmapWidth, r.top() + 5), r.bottomRight());
    const QPixmap picture = ResourcePicture(index.data(kBitmapRole).toInt());
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    if (!selected) {
      painter->fillRect(r, ColorFromColorRef(0xFFFFFF));
      DrawBottomEdge(*painter, r);
      if (!picture.isNull()) painter->drawPixmap(bitmap_box.topLeft(), picture);
      painter->setPen(Qt::black);
      painter->drawText(text_box.translated(2, 0), Qt::AlignLeft | Qt::TextSingleLine, text);
    } else {
      painter->setPen(Qt::black);
      painter->drawRect(r.adjusted(0, 0, -1, -1));
      painter->fillRect(r.adjusted(1, 1, -1, -1), ColorFromColorRef(0xFF0000));
      DrawBottomEdge(*painter, r);
      if (!picture.isNull()) painter->drawPixmap(bitmap_box.topLeft(), picture);
      painter->setPen(ColorFromColorRef(0xFFFFFF));
      painter->drawText(text_box.translated(10, 0), Qt::AlignLeft | Qt::TextSingleLine, text);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return {option.rect.width(), CListBoxEx::kItemHeight};
  }

 private:
  static void DrawBottomEdge(QPainter& painter, const QRect& r) {
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(r.left(), r.bottom() - 1, r.right(), r.bottom() - 1);
    painter.setPen(Qt::white);
    painter.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  }
};

}  // namespace

CListBoxEx::CListBoxEx(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new CListBoxExDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setSortingEnabled(false);
}

int CListBoxEx::AddString(const QString& text, int bitmap_id) {
  const std::string cut = TruncateToLegacyBytes(text.toStdString(), kMaxTextBytes);
  auto* item = new QListWidgetItem(QString::fromStdString(cut));
  item->setData(kBitmapRole, bitmap_id);
  item->setSizeHint(QSize(0, kItemHeight));
  addItem(item);
  return count() - 1;
}

bool CListBoxEx::DeleteString(int index) {
  if (index < 0 || index >= count()) return false;
  delete takeItem(index);
  if (current_item_ == index) {
    // The list moves its selection to a neighbour; none is chosen now, so
    // none is shown chosen.
    SetCurSel(-1);
  } else if (current_item_ > index) {
    --current_item_;
  }
  return true;
}

QString CListBoxEx::GetText(int index) const {
  const QListWidgetItem* it = item(index);
  return it == nullptr ? QString() : it->text();
}

void CListBoxEx::SetCurSel(int index) {
  if (index < 0 || index >= count()) {
    current_item_ = -1;
    clearSelection();
    setCurrentRow(-1);
  } else {
    current_item_ = index;
    setCurrentRow(index);
    item(index)->setSelected(true);
  }
  viewport()->update();
}

int CListBoxEx::FindStringExact(const QString& text) const {
  for (int i = 0; i < count(); ++i)
    if (item(i)->text() == text) return i;
  return -1;
}

void CListBoxEx::PickItem(int index) {
  if (index < 0 || index >= count()) return;
  const bool changed = index != current_item_;
  SetCurSel(index);
  if (changed) Q_EMIT CurrentItemPicked(index);
}

void CListBoxEx::mousePressEvent(QMouseEvent* event) {
  // Only the left button chooses an item; another button would move the
  // shown selection away from the current item.
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QListWidget::mousePressEvent(event);
}

void CListBoxEx::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->accept();
    return;
  }
  QListWidget::mouseDoubleClickEvent(event);
}

void CListBoxEx::mouseReleaseEvent(QMouseEvent* event) {
  QListWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton || count() == 0) return;
  const QPoint pos = event->position().toPoint();
  QListWidgetItem* hit = itemAt(pos);
  int index = hit != nullptr ? row(hit) : -1;
  if (index < 0) {
    // Below the last item (or beside the items): the nearest item.
    const QRect last = visualItemRect(item(count() - 1));
    const QRect first = visualItemRect(item(0));
    index = pos.y() > last.bottom() ? count() - 1 : (pos.y() < first.top() ? 0 : -1);
    if (index < 0) {
      for (int i = 0; i < count(); ++i) {
        const QRect r = visualItemRect(item(i));
        if (pos.y() >= r.top() && pos.y() <= r.bottom()) index = i;
      }
    }
  }
  PickItem(index);
}

void CListBoxEx::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && count() > 0) {
    int index = current_item_ < 0 ? currentRow() : current_item_;
    if (index < 0) {
      index = 0;
    } else if (event->key() == Qt::Key_Up) {
      index = std::max(0, index - 1);
    } else {
      index = std::min(count() - 1, index + 1);
    }
    PickItem(index);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
  // Home, End, the page keys and typing a first letter move the shown
  // selection too; the current item follows, so the user shown chosen is
  // the one the dialog acts on.
  const int shown = currentRow();
  if (shown >= 0 && shown != current_item_) PickItem(shown);
}
