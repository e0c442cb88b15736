// Icons and the title picture, drawn as SVG in res/ and rendered here at the sizes the
// windows ask for.

#include "framework/resourcetypes.h"
#include "res/resourceids.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// The resources live in a static library; without this call the linker may leave them out.
static void InitResources() {
    static const bool bDone = [] {
        Q_INIT_RESOURCE(quillet);
        return true;
    }();
    (void)bDone;
}

namespace {

QString SvgPath(int nId) {
    switch (nId) {
    case IDI_APP:
    case IDI_GROUP:
    case IDI_ITEM:
    case IDI_MAIN_SMALL:
        return QStringLiteral(":/res/icon%1.svg").arg(nId);
    case IDB_TITLE:
        return QStringLiteral(":/res/title%1.svg").arg(nId);
    default:
        return {};
    }
}

// Renders an SVG resource into a picture of the given size; null when it cannot be read.
// A transparent background for icons; the title picture is opaque.
QImage Render(const QString& strPath, QSize size, bool bOpaque) {
    InitResources();
    QSvgRenderer renderer(strPath);
    if (!renderer.isValid()) {
        return {};
    }
    QImage image(size, bOpaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.fill(bOpaque ? Qt::white : Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

} // namespace

QIcon LoadIcon(int nId) {
    const QString strPath = SvgPath(nId);
    if (strPath.isEmpty() || nId == IDB_TITLE) {
        return {};
    }
    // Pixmaps at the usual sizes rather than the SVG icon engine, which is a plugin that
    // may be missing.
    QIcon icon;
    for (int n : {16, 20, 24, 32, 48, 64, 128, 256}) {
        const QImage image = Render(strPath, QSize(n, n), false);
        if (image.isNull()) {
            return {};
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QPixmap LoadBitmap(int nId) {
    const QString strPath = SvgPath(nId);
    if (strPath.isEmpty()) {
        return {};
    }
    if (nId == IDB_TITLE) {
        return QPixmap::fromImage(Render(strPath, QSize(368, 81), true));
    }
    // An icon shown in a picture control (the About box) comes at the standard 32 x 32.
    return QPixmap::fromImage(Render(strPath, QSize(32, 32), false));
}
