#include "widgets/shared_resources.h"

#include <QFile>
#include <QString>

#include <map>

#include "widgets/color_ref.h"

QFont g_fontPageTitle;
QBrush g_hbrWhite;
QBrush g_hbrBlue;
QBrush g_hbrGold;

// Outside any namespace, as Q_INIT_RESOURCE requires.
static void LoadResourceFile() { Q_INIT_RESOURCE(kelvora); }

void InitProgramResources() {
  static const bool done = (LoadResourceFile(), true);
  (void)done;
}

namespace {

std::map<int, QPixmap>& Bitmaps() {
  static std::map<int, QPixmap> bitmaps;
  return bitmaps;
}

}  // namespace

const std::vector<int>& SharedBitmapIds() {
  // platform view; plan view; track events view; data management view
  static const std::vector<int> ids = {
      141, 143, 145, 146, 147, 148, 149, 150, 151, 152, 153, 159, 160, 161, 162, 163, 168, 192, 194,
      202, 205, 266, 268, 276, 290, 292, 293, 294, 299, 300,  //
      325, 326, 327, 332, 334, 335, 336,                      //
      174, 175, 176, 177, 178, 179, 270, 271, 272, 273, 333,  //
      154, 226, 279};
  return ids;
}

void CreateSharedGdiResources() {
  g_fontPageTitle = QFont(QStringLiteral("Arial"));
  g_fontPageTitle.setPixelSize(24);
  g_hbrWhite = QBrush(ColorFromColorRef(0xFFFFFF));
  g_hbrBlue = QBrush(ColorFromColorRef(0xFFA68B));
  g_hbrGold = QBrush(ColorFromColorRef(0x2DBAEE));
  for (const int id : SharedBitmapIds()) Bitmaps()[id] = ResourcePicture(id);
}

void DeleteSharedGdiResources() {
  g_fontPageTitle = QFont();
  g_hbrWhite = g_hbrBlue = g_hbrGold = QBrush();
  Bitmaps().clear();
}

const QPixmap& SharedBitmap(int id) {
  static const QPixmap none;
  const auto it = Bitmaps().find(id);
  return it == Bitmaps().end() ? none : it->second;
}

QPixmap ResourcePicture(int id) {
  InitProgramResources();
  for (const char* suffix : {".svg", ".png"}) {
    const QString name = QStringLiteral(":/res/%1%2").arg(id).arg(QLatin1String(suffix));
    if (QFile::exists(name)) return QPixmap(name);
  }
  return {};
}
