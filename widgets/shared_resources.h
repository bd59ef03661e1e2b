#pragma once

#include <QBrush>
#include <QFont>
#include <QPixmap>

#include <vector>

// The drawing resources every page shares, created once at start-up by
// CreateSharedGdiResources() and released by DeleteSharedGdiResources().

// The page title font: "Arial" at a height of 24 pixels.
extern QFont g_fontPageTitle;
// The brushes the pages paint their labels and strips with: white
// (0xFFFFFF), blue (COLORREF 0xFFA68B) and gold (COLORREF 0x2DBAEE).
extern QBrush g_hbrWhite;
extern QBrush g_hbrBlue;
extern QBrush g_hbrGold;

// The ids of the shared button and picture bitmaps of the views.
const std::vector<int>& SharedBitmapIds();

void CreateSharedGdiResources();
void DeleteSharedGdiResources();

// Makes the program's pictures reachable (the widget library is static, so
// its resource file must be pulled in once); ResourcePicture() calls it.
void InitProgramResources();

// The shared bitmap of a view's button or picture, loaded once at start-up;
// a null pixmap for an id that is not shared (or before start-up).
const QPixmap& SharedBitmap(int id);

// A picture of the program's resources by its resource id (bitmap or icon),
// loaded from the Qt resource system (":/res/<id>.svg" or ".png"); null when
// there is none.
QPixmap ResourcePicture(int id);
