#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/ui/kelvora_app.h"

namespace {

// Without any display Qt aborts with advice about reinstalling; say what
// is really missing instead.
bool HasDisplay(int argc, char* argv[]) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (!HasDisplay(argc, argv)) {
    std::fprintf(stderr,
                 "kelvora: this program needs a graphical session, and none was found "
                 "(DISPLAY and WAYLAND_DISPLAY are unset).\n");
    return 1;
  }
  QApplication app(argc, argv);
  // The installed menu entry is kelvora.desktop; naming it lets a Wayland
  // desktop give the window that entry's name and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("kelvora"));
  InstallQtChineseTranslation();
  CKelvoraApp kelvora;
  if (!kelvora.InitInstance()) return kelvora.ExitCode();
  const int code = QApplication::exec();
  kelvora.ExitInstance();
  return code;
}
