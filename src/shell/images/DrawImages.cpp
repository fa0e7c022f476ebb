// Draws the program's own images: the 16 x 16 strip of the main window
// (re-login, play, pause, stop) and the 64 x 64 logo of the about box, each
// also at twice the size for screens scaled to 200 %.
// Run it once after a change and commit the PNG files it writes:
//   vorel_draw_images src/shell/images
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Draws into one 16 x 16 cell with its top-left corner at the origin; Strip moves the origin to
// the cell first. The head and the rounded body are filled with no outline before the pen is
// switched for the arc.
void DrawRelogin(QPainter& p) {
    // A person with a circular arrow.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2f, 0x6f, 0xb5));
    p.drawEllipse(QRectF(4.5, 1.5, 6, 6));
    p.drawRoundedRect(QRectF(2.5, 8, 11, 7), 3, 3);
    p.setPen(QPen(QColor(0x1f, 0x9d, 0x55), 1.6));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: the arc starts at the top (90°) and runs 270°
    // anticlockwise to the right side, leaving the upper-right quarter open.
    p.drawArc(QRectF(9.5, 0.8, 5.5, 5.5), 90 * 16, 270 * 16);
    // The small triangle is the arrowhead at the arc's start near the top; it is filled in the
    // arc's green with no pen.
    QPainterPath head;
    head.moveTo(12.2, 0.2);
    head.lineTo(14.8, 0.9);
    head.lineTo(12.6, 2.6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1f, 0x9d, 0x55));
    p.drawPath(head);
}

void DrawPlay(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(4, 2);
    triangle.lineTo(13.5, 8);
    triangle.lineTo(4, 14);
    triangle.closeSubpath();
    p.setPen(QPen(QColor(0x14, 0x6b, 0x2e), 1));
    p.setBrush(QColor(0x2e, 0xa0, 0x4a));
    p.drawPath(triangle);
}

void DrawPause(QPainter& p) {
    p.setPen(QPen(QColor(0x6b, 0x4a, 0x0a), 1));
    p.setBrush(QColor(0xe0, 0xa0, 0x20));
    // Two bars 3.5 wide, with a gap from x 7 to x 9 between them.
    p.drawRect(QRectF(3.5, 2.5, 3.5, 11));
    p.drawRect(QRectF(9, 2.5, 3.5, 11));
}

void DrawStop(QPainter& p) {
    p.setPen(QPen(QColor(0x7a, 0x12, 0x12), 1));
    p.setBrush(QColor(0xd0, 0x30, 0x30));
    p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
}

QImage Strip(int scale) {
    QImage image(64 * scale, 16 * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    void (*draw[])(QPainter&) = {DrawRelogin, DrawPlay, DrawPause, DrawStop};
    for (int i = 0; i < 4; ++i) {
        // save and restore keep each translate from adding to the one before: without them the
        // cells would start at x 0, 16, 48 and 96 instead of 0, 16, 32 and 48.
        p.save();
        p.translate(16 * i, 0);
        draw[i](p);
        p.restore();
    }
    return image;
}

QImage Logo(int scale) {
    // This format has no alpha channel, so the white fill is what shows outside the rounded
    // corners.
    QImage image(64 * scale, 64 * scale, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    QLinearGradient band(0, 0, 64, 64);
    band.setColorAt(0, QColor(0x2f, 0x6f, 0xb5));
    band.setColorAt(1, QColor(0x1c, 0x3f, 0x73));
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    // A "V" made of two strokes.
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath v;
    v.moveTo(14, 16);
    v.lineTo(27, 48);
    v.lineTo(40, 16);
    p.drawPath(v);
    // Sound waves.
    p.setPen(QPen(QColor(0xff, 0xd0, 0x60), 3, Qt::SolidLine, Qt::RoundCap));
    // Both arcs are centred on y 32 and open to the right, from −60° to +60°, the second one wider
    // and taller.
    p.drawArc(QRectF(36, 22, 12, 20), -60 * 16, 120 * 16);
    p.drawArc(QRectF(36, 16, 20, 32), -60 * 16, 120 * 16);
    return image;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vorel_draw_images <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // && stops at the first failed save and leaves the later files unwritten; any failed save
    // exits with 1, a wrong argument count with 2.
    const bool ok = Strip(1).save(folder + QStringLiteral("/vorel.png")) &&
                    Strip(2).save(folder + QStringLiteral("/vorel@2x.png")) &&
                    Logo(1).save(folder + QStringLiteral("/logo.png")) &&
                    Logo(2).save(folder + QStringLiteral("/logo@2x.png"));
    return ok ? 0 : 1;
}
