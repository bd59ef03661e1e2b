#pragma once

// For the GUI tests of the track events page (needs Qt).

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <QTreeWidget>

#include <string>

#include "app/ui/kelvora_app.h"
#include "widgets/shared_resources.h"

// The font and the shared pictures the page draws with, as start-up makes
// them.
inline void PrepareProgramLook() {
  ChooseProgramFont();
  CreateSharedGdiResources();
}

// The first item of the tree with that text; null when none.
inline QTreeWidgetItem* FindTreeItem(const QTreeWidget& tree, const std::string& text) {
  const auto found =
      tree.findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

// Writes the widget's picture to `folder`/`name`, for people to look at.
inline void SaveWidgetPicture(QWidget& widget, const QString& folder, const char* name) {
  QApplication::processEvents();
  ASSERT_TRUE(widget.grab().save(folder + QLatin1Char('/') + QLatin1String(name)));
}
