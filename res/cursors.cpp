// Cursors, drawn here as data: 'X' black, '.' white, blank transparent.

#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <QImage>
#include <QPixmap>

namespace {

// IDCUR_HAND: the pointing hand over a link, 32 x 32, hot spot at the tip of the finger.
constexpr int kHandHotX = 5;
constexpr int kHandHotY = 1;
// Each row is a plain string and the code never checks how many there are, so the table must keep
// at least as many rows as the size passed to Picture, here 32.
const char* const kHand[] = {
    "                                ", //
    "     XX                         ", // the tip: (5, 1)
    "    X..X                        ", //
    "    X..X                        ", //
    "    X..X                        ", //
    "    X..X                        ", //
    "    X..XXX                      ", //
    "    X..X..XXX                   ", //
    "    X..X..X..XXX                ", //
    "    X..X..X..X..X               ", //
    " XX X..X..X..X..X               ", //
    "X..XX...........X               ", //
    "X...X...........X               ", //
    " X..............X               ", //
    "  X.............X               ", //
    "  X............X                ", //
    "   X...........X                ", //
    "   X..........X                 ", //
    "    X.........X                 ", //
    "    X........X                  ", //
    "     X.......X                  ", //
    "     X.......X                  ", //
    "     XXXXXXXXX                  ", //
    "                                ", //
    "                                ", //
    "                                ", //
    "                                ", //
    "                                ", //
    "                                ", //
    "                                ", //
    "                                ", //
    "                                ", //
};

// Turns nSize rows of characters into a square pixmap. A row may be shorter than nSize, but a
// missing row would be read past the end of the table.
QPixmap Picture(const char* const* ppszRows, int nSize) {
    QImage image(nSize, nSize, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the loop writes nothing for blanks, so without
    // this fill they would show garbage.
    image.fill(Qt::transparent);
    for (int y = 0; y < nSize; ++y) {
        // Stopping at the terminator leaves the rest of a short row transparent.
        for (int x = 0; x < nSize && ppszRows[y][x] != '\0'; ++x) {
            if (ppszRows[y][x] == 'X')
                image.setPixel(x, y, qRgb(0, 0, 0));
            else if (ppszRows[y][x] == '.')
                image.setPixel(x, y, qRgb(255, 255, 255));
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace

// The hand is drawn anew on each call. QPixmap needs the GUI application object to exist first, so
// this can't serve a static initialiser.
QCursor LoadCursor(int nId) {
    if (nId == IDCUR_HAND)
        return QCursor(Picture(kHand, 32), kHandHotX, kHandHotY);
    // An unknown id is not reported: the caller gets the ordinary arrow.
    return QCursor(Qt::ArrowCursor);
}
