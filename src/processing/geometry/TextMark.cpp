/*
 * Stamps a line of text into a corner of a picture with Qt's painter. TextMark checks its input,
 * takes a process-wide lock and makes sure a font-capable Qt application exists. A 24-bit bitmap
 * is drawn into directly through a QImage that wraps its rows. Any other depth is drawn into a
 * true-colour copy, and the changed pixels are then mapped back to palette indices. DrawMark
 * paints a grey halo from nine offset draws, then white letters on top.
 */
#include "TextMark.h"

#include "GeometryLimits.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <mutex>

namespace lumara {

namespace {

// Font rendering is not safe from several threads at once everywhere; the
// command-line tool's workers take turns.
std::mutex gTextLock;

// Returns at once when a GUI application already runs. A plain QCoreApplication cannot be swapped
// for one, so that case throws. Otherwise it creates a QGuiApplication once and forces the
// offscreen platform unless one is already chosen. argc and argv are static because Qt keeps using
// them for the application's whole life.
void EnsureFontSupport() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (QCoreApplication::instance())
        throw EGeometryError("Text cannot be drawn: the program has no font support.");
    static int argc = 1;
    static char name[] = "lumara";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept until the process ends: the fonts live as long as it does. Its
    // start-up remarks (no runtime folder, ...) mean nothing to a user here.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    new QGuiApplication(argc, argv);
    qInstallMessageHandler(previous);
}

void DrawMark(QImage& image, const QString& text, int corner) {
    const int w = image.width(), h = image.height();
    const bool bottom = corner >= BottomLeft;
    const bool right = corner == TopRight || corner == BottomRight;
    // The band is 15 pixels tall at the top or bottom and stops 8 pixels short of the right edge;
    // e.g. h = 100 gives rows 85..99 for a bottom corner.
    const QRect band(0, bottom ? h - 15 : 0, w - 8, 15);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(9);
    font.setStyleStrategy(QFont::NoAntialias);
    QPainter painter(&image);
    painter.setFont(font);
    const int flags =
        (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
    const QRect picture(0, 0, w, h);
    const auto draw = [&](int dx, int dy, const QColor& colour) {
        const QRect r = band.translated(dx, dy);
        painter.setClipRect(r & picture);
        painter.setPen(colour);
        painter.drawText(r, flags, text);
    };
    // Nine grey draws at offsets 0..2 in each direction, then white at (1,1), leave grey one pixel
    // around every white stroke.
    for (int i = 0; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j)
            draw(i, j, QColor(128, 128, 128));
    draw(1, 1, QColor(255, 255, 255));
}

} // namespace

void TextMark(Bitmap& picture, const std::string& text, int corner) {
    if (corner < TopLeft || corner > BottomRight || picture.Empty() || text.empty()) return;
    std::lock_guard<std::mutex> lock(gTextLock);
    EnsureFontSupport();
    const QString qtext = QString::fromStdString(text);
    if (picture.Depth() == 24) {
        QImage image(picture.Bits(), picture.Width(), picture.Height(), picture.RowBytes(),
                     QImage::Format_BGR888);
        DrawMark(image, qtext, corner);
        return;
    }
    Bitmap colour = picture;
    colour.SetDepth(24);
    QImage image(colour.Bits(), colour.Width(), colour.Height(), colour.RowBytes(),
                 QImage::Format_BGR888);
    DrawMark(image, qtext, corner);
    const int h = picture.Height();
    // Only rows the mark can reach are compared: the last 15 for a bottom corner, or the first 17
    // for a top one, because the offsets push the band down by up to 2. Unchanged pixels keep
    // their exact index.
    const int y0 = corner >= BottomLeft ? std::max(0, h - 15) : 0;
    const int y1 = corner >= BottomLeft ? h : std::min(h, 17);
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < picture.Width(); ++x) {
            const uint32_t c = colour.PixelColor(x, y);
            if (c != picture.PixelColor(x, y))
                picture.SetPixelIndex(
                    x, y,
                    NearestPaletteIndex(picture.palette.data(), int(picture.palette.size()), c));
        }
}

} // namespace lumara
