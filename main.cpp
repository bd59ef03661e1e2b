#include <QApplication>

#include "shell/ui/kelvora_app.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  CKelvoraApp kelvora;
  if (!kelvora.InitInstance()) return kelvora.ExitCode();
  const int code = QApplication::exec();
  kelvora.ExitInstance();
  return code;
}
