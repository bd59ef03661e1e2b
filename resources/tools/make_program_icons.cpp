// Renders the program's icon (an SVG picture) as the PNG files of the
// hicolor icon theme: <folder>/<N>x<N>/apps/kelvora.png for every size N
// given.
//
//   make_program_icons PICTURE.svg FOLDER SIZE...

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

// Works through the sizes in order and stops at the first failure; icons already written for
// earlier sizes stay. Exit code 2 means wrong arguments, 1 a file that could not be read or
// written.
int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_program_icons PICTURE.svg FOLDER SIZE...\n");
    return 2;
  }
  QSvgRenderer picture(QString::fromLocal8Bit(argv[1]));
  if (!picture.isValid()) {
    std::fprintf(stderr, "make_program_icons: cannot read the picture %s\n", argv[1]);
    return 1;
  }
  const QString folder = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    // Refuses text without digits, a tail as in "48px", and numbers outside 1 to 1024; an overflow
    // yields a limit of long and so fails too.
    if (end == argv[i] || *end != '\0' || size < 1 || size > 1024) {
      std::fprintf(stderr, "make_program_icons: %s is no icon size\n", argv[i]);
      return 2;
    }
    const int n = static_cast<int>(size);
    QImage image(n, n, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before drawing.
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the image is saved.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      picture.render(&painter, QRectF(0, 0, n, n));
    }
    const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(n);
    const QString file = apps + QStringLiteral("/kelvora.png");
    if (!QDir().mkpath(apps) || !image.save(file, "PNG")) {
      std::fprintf(stderr, "make_program_icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
