// peedy-draw: draws every frame of Zuzu's default character, Lele the little
// sparrow, and writes them as PNG files for agt-pack. The figure is drawn in
// code from a handful of pose parameters, so each action is a list of poses
// and every frame stays consistent with the others.
//
//   peedy-draw OUTPUT_DIR [PIXEL_RATIO]

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Logical frame side; Render multiplies it by the pixel ratio, so ratio 2 gives 320×320 images.
constexpr int kSide = 160; // logical frame size
// Origin of the bird's own coordinates: y grows downward, so the body's points are negative. Tilt
// and squash pivot here.
const QPointF kFeet(80, 148);

enum class Eyes { Open, Half, Closed, Happy, Wide };
enum class Beak { Closed, Open, Wide };

// A default Pose is the idle frame; each frame's lambda changes only the fields it needs.
struct Pose {
    double dx = 0, dy = 0; // shift of the whole bird; negative dy lifts it
    double tilt = 0;       // degrees, around the feet
    double sx = 1, sy = 1; // squash and stretch, around the feet
    Eyes eyes = Eyes::Open;
    // DrawEye moves the pupils by lookX × 2.5 and lookY × 2 px.
    double lookX = 0, lookY = 0; // pupils, -1..1
    Beak beak = Beak::Closed;
    // Added to the 16° rest angle in DrawWing.
    double wingL = 0, wingR = 0; // degrees raised from folded
    bool feetDangling = false;
    // Scales the shadow's radius; Render shrinks it further while the bird is lifted.
    double shadow = 1;
    // Props
    bool nightcap = false;
    // −1 hides the Zs. Higher phases move them up and right, and add a third Z from phase 1.
    int zzz = -1;   // phase 0..2
    int notes = -1; // phase 0..1
    bool heart = false;
    // −1 draws no seeds; DrawSeeds draws at most five.
    int seeds = -1; // seeds left on the ground
    bool ball = false;
    // In frame coordinates: the ball is drawn after DrawBird, so it does not follow the bird's
    // shift, tilt or squash.
    QPointF ballAt;
    bool berry = false;     // held in the beak
    bool berryPile = false; // on the ground beside the bird
    bool sparkle = false;
    bool sweat = false;
};

// Palette: warm, soft, friendly.
const QColor kOutline(150, 84, 40);
const QColor kBodyLight(255, 206, 140);
const QColor kBody(246, 160, 80);
const QColor kBodyDark(226, 128, 58);
const QColor kBelly(255, 245, 224);
const QColor kWing(232, 134, 60);
const QColor kWingLight(250, 178, 104);
const QColor kEye(46, 33, 27);
const QColor kBeak(255, 186, 44);
const QColor kBeakDark(206, 124, 18);
const QColor kMouth(150, 48, 48);
const QColor kCheek(255, 128, 128, 140);
const QColor kFoot(240, 146, 52);

QPen Line(const QColor& c, double w) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Used for wings, tail feathers and tuft: the root bulges 0.2 × width above the origin. Callers
// rotate it to point the tip where they want.
QPainterPath Teardrop(double length, double width) {
    // Rounded at the root (0,0), pointed at (0, length).
    QPainterPath p;
    p.moveTo(0, -width * 0.2);
    p.cubicTo(width * 0.75, -width * 0.2, width * 0.7, length * 0.55, 0, length);
    p.cubicTo(-width * 0.7, length * 0.55, -width * 0.75, -width * 0.2, 0, -width * 0.2);
    return p;
}

void DrawFoot(QPainter& p, double x, bool dangling) {
    p.save();
    // The foot hangs 3 px above the ground line. The dangling version points its toes down instead
    // of spreading them.
    p.translate(x, -3);
    p.setPen(Line(kFoot.darker(125), 2.4));
    if (dangling) {
        p.drawLine(QPointF(0, -6), QPointF(0, 2));
        p.drawLine(QPointF(0, 2), QPointF(-3, 6));
        p.drawLine(QPointF(0, 2), QPointF(3, 6));
    } else {
        p.drawLine(QPointF(0, -6), QPointF(0, 1));
        p.drawLine(QPointF(0, 1), QPointF(-5, 3));
        p.drawLine(QPointF(0, 1), QPointF(0, 3.5));
        p.drawLine(QPointF(0, 1), QPointF(5, 3));
    }
    p.restore();
}

void DrawWing(QPainter& p, double side, double raised) {
    // side: -1 left, +1 right. The wing hangs from the shoulder and swings
    // up and outward when raised.
    p.save();
    p.translate(side * 40, -40);
    // Mirrored by side. Example: right wing raised 115 turns by −131°. The tip, at (0,28) at rest,
    // moves to about (21,−18): up and outward.
    p.rotate(side * (-16 - raised));
    QPainterPath wing = Teardrop(28, 20);
    QLinearGradient g(0, 0, 0, 30);
    g.setColorAt(0, kWingLight);
    g.setColorAt(1, kWing);
    p.setPen(Line(kOutline, 2));
    p.setBrush(g);
    p.drawPath(wing);
    p.setPen(Line(kBodyDark.darker(115), 1.4));
    p.drawLine(QPointF(-3, 10), QPointF(-2, 22));
    p.drawLine(QPointF(3, 10), QPointF(2, 20));
    p.restore();
}

void DrawEye(QPainter& p, double x, const Pose& s) {
    // Both eyes share one height; only x differs.
    const double y = -56;
    p.save();
    p.translate(x, y);
    switch (s.eyes) {
    case Eyes::Open:
    case Eyes::Wide: {
        // Wide scales the pupil and both highlights by 15%.
        const double r = s.eyes == Eyes::Wide ? 1.15 : 1.0;
        const QPointF c(s.lookX * 2.5, s.lookY * 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kEye);
        p.drawEllipse(c, 6.2 * r, 7.6 * r);
        p.setBrush(Qt::white);
        // The highlights keep their place relative to the pupil, so they move with the gaze.
        p.drawEllipse(c + QPointF(2.0, -3.0), 2.5 * r, 2.5 * r);
        p.drawEllipse(c + QPointF(-2.2, 3.0), 1.1 * r, 1.1 * r);
        break;
    }
    case Eyes::Half:
        p.setPen(Qt::NoPen);
        p.setBrush(kEye);
        p.drawEllipse(QPointF(0, 2), 6.4, 3.4);
        break;
    case Eyes::Closed: {
        QPainterPath arc;
        arc.moveTo(-6, 0);
        // The control point below the ends makes a downward curve. Happy uses a point above, for
        // an upward arch.
        arc.quadTo(0, 5.5, 6, 0);
        p.setPen(Line(kEye, 2.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        break;
    }
    case Eyes::Happy: {
        QPainterPath arc;
        arc.moveTo(-6, 2);
        arc.quadTo(0, -6, 6, 2);
        p.setPen(Line(kEye, 2.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        break;
    }
    }
    p.restore();
}

void DrawBeak(QPainter& p, const Pose& s) {
    p.save();
    p.translate(0, -45);
    p.setPen(Line(kBeakDark, 1.6));
    // Gap between the halves of the beak in px: 0 closed, 4 open, 8 wide.
    const double open = s.beak == Beak::Closed ? 0 : s.beak == Beak::Open ? 4 : 8;
    if (open > 0) {
        QPainterPath mouth;
        // The mouth is drawn first so the lower and upper halves cover its edges. With open 8 it
        // is an ellipse 11 px high centred at y 5.
        mouth.addEllipse(QPointF(0, 1 + open / 2), 5.2, open / 2 + 1.5);
        p.setBrush(kMouth);
        p.drawPath(mouth);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 120, 120));
        p.drawEllipse(QPointF(0, 2.5 + open * 0.75), 2.6, open / 4 + 0.6);
        p.setPen(Line(kBeakDark, 1.6));
        QPainterPath lower;
        lower.moveTo(-5, open + 1);
        lower.quadTo(0, open + 6, 5, open + 1);
        lower.quadTo(0, open + 2.5, -5, open + 1);
        p.setBrush(kBeak);
        p.drawPath(lower);
    }
    QPainterPath upper;
    upper.moveTo(-6.5, -1);
    upper.quadTo(0, -5, 6.5, -1);
    // Closed, the upper tip reaches 7.5 and covers the mouth line; open, it stops at 3.5 so the
    // mouth shows.
    upper.quadTo(3, open > 0 ? 2.5 : 6.5, 0, open > 0 ? 3.5 : 7.5);
    upper.quadTo(-3, open > 0 ? 2.5 : 6.5, -6.5, -1);
    QLinearGradient g(0, -4, 0, 7);
    g.setColorAt(0, kBeak.lighter(115));
    g.setColorAt(1, kBeak);
    p.setBrush(g);
    p.drawPath(upper);
    p.restore();
}

void DrawBerry(QPainter& p, QPointF at, double scale) {
    p.save();
    p.translate(at);
    // Scales around the berry's centre, so the size changes without moving it.
    p.scale(scale, scale);
    p.setPen(Line(QColor(140, 20, 40), 1.4));
    QRadialGradient g(QPointF(-2, -2), 7);
    g.setColorAt(0, QColor(255, 110, 120));
    g.setColorAt(1, QColor(214, 36, 64));
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 6, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(-2, -2.2), 1.6, 1.2);
    p.setPen(Line(QColor(60, 130, 50), 1.6));
    p.setBrush(QColor(110, 190, 80));
    QPainterPath leaf;
    leaf.moveTo(0, -6);
    leaf.quadTo(5, -12, 10, -9);
    leaf.quadTo(5, -5, 0, -6);
    p.drawPath(leaf);
    p.restore();
}

void DrawNightcap(QPainter& p) {
    p.save();
    // Sits just above the crown, which is at −94; the pompom at (41,−7) caps the tip the curve
    // ends at.
    p.translate(0, -86);
    QPainterPath cap;
    cap.moveTo(-26, 6);
    cap.cubicTo(-20, -22, 10, -30, 40, -8);
    cap.cubicTo(30, -12, 22, -6, 26, 6);
    cap.closeSubpath();
    p.setPen(Line(QColor(60, 80, 150), 2));
    QLinearGradient g(-20, 0, 30, -20);
    g.setColorAt(0, QColor(110, 140, 230));
    g.setColorAt(1, QColor(80, 108, 210));
    p.setBrush(g);
    p.drawPath(cap);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 140));
    for (QPointF star : {QPointF(-8, -6), QPointF(10, -14), QPointF(6, 0)})
        p.drawEllipse(star, 1.8, 1.8);
    p.setPen(Line(QColor(200, 200, 210), 1.6));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-29, 2, 58, 9), 4.5, 4.5);
    p.drawEllipse(QPointF(41, -7), 6, 6);
    p.restore();
}

// DrawBird calls this before the body, so the body hides the feathers' roots. Adding 180° turns
// each teardrop to point up.
void DrawTuft(QPainter& p) {
    p.setPen(Line(kOutline, 1.8));
    p.setBrush(kBody);
    for (auto [x, angle, len] :
         {std::tuple{-3.0, -22.0, 14.0}, std::tuple{2.0, 6.0, 17.0}, std::tuple{6.0, 30.0, 11.0}}) {
        p.save();
        p.translate(x, -88);
        p.rotate(180 + angle);
        p.drawPath(Teardrop(len, 8));
        p.restore();
    }
}

void DrawBird(QPainter& p, const Pose& s) {
    p.save();
    // Translate, then rotate, then scale: tilt and squash pivot around the shifted feet, and the
    // shift itself is not squashed.
    p.translate(kFeet + QPointF(s.dx, s.dy));
    p.rotate(s.tilt);
    p.scale(s.sx, s.sy);

    // Tail, behind everything.
    p.setPen(Line(kOutline, 1.8));
    p.setBrush(kBodyDark);
    // Two feathers from the lower back on the right, drawn first so the body covers their roots.
    for (double a : {-62.0, -44.0}) {
        p.save();
        p.translate(30, -18);
        p.rotate(a);
        p.drawPath(Teardrop(26, 11));
        p.restore();
    }
    // Feet and tuft come before the body so it overlaps them.
    DrawFoot(p, -13, s.feetDangling);
    DrawFoot(p, 13, s.feetDangling);
    DrawTuft(p);

    // Body: one round shape, head and all.
    QPainterPath body;
    // One egg shape, from y −94 to −5 and 47 px to each side. With the origin at y 148 the crown
    // is at 54 and the bottom at 143, unless squashed.
    body.moveTo(0, -94);
    body.cubicTo(30, -94, 47, -72, 47, -46);
    body.cubicTo(47, -18, 27, -5, 0, -5);
    body.cubicTo(-27, -5, -47, -18, -47, -46);
    body.cubicTo(-47, -72, -30, -94, 0, -94);
    QRadialGradient g(QPointF(-14, -70), 70);
    g.setColorAt(0, kBodyLight);
    g.setColorAt(0.55, kBody);
    g.setColorAt(1, kBodyDark);
    p.setPen(Line(kOutline, 2.4));
    p.setBrush(g);
    p.drawPath(body);

    p.save();
    // The clip keeps the belly and the highlight inside the outline.
    p.setClipPath(body);
    p.setPen(Qt::NoPen);
    QRadialGradient bg(QPointF(0, -32), 34);
    bg.setColorAt(0, kBelly);
    bg.setColorAt(0.85, kBelly);
    bg.setColorAt(1, QColor(255, 232, 196));
    p.setBrush(bg);
    p.drawEllipse(QPointF(0, -26), 31, 26);
    // A soft highlight on the crown.
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawEllipse(QPointF(-16, -80), 12, 6);
    p.restore();

    // The wings are drawn after the body so they lie over it.
    DrawWing(p, -1, s.wingL);
    DrawWing(p, 1, s.wingR);

    p.setPen(Qt::NoPen);
    p.setBrush(kCheek);
    p.drawEllipse(QPointF(-29, -43), 7.5, 4.8);
    p.drawEllipse(QPointF(29, -43), 7.5, 4.8);
    DrawEye(p, -17, s);
    DrawEye(p, 17, s);
    DrawBeak(p, s);
    // Placed just below the upper beak's tip, which ends at about −37.5 when open.
    if (s.berry)
        DrawBerry(p, QPointF(4, -33), 0.9);
    if (s.nightcap)
        DrawNightcap(p);
    if (s.sweat) {
        p.setPen(Line(QColor(90, 160, 230), 1.4));
        p.setBrush(QColor(170, 215, 255));
        QPainterPath drop;
        drop.moveTo(40, -84);
        drop.quadTo(46, -74, 40, -72);
        drop.quadTo(34, -74, 40, -84);
        p.drawPath(drop);
    }
    p.restore();
}

// The Z fills a square of side size around at. The stroke is a quarter of the size, and alpha lets
// later Zs fade.
void DrawZ(QPainter& p, QPointF at, double size, int alpha) {
    QPainterPath z;
    z.moveTo(at + QPointF(-size / 2, -size / 2));
    z.lineTo(at + QPointF(size / 2, -size / 2));
    z.lineTo(at + QPointF(-size / 2, size / 2));
    z.lineTo(at + QPointF(size / 2, size / 2));
    p.setPen(Line(QColor(110, 128, 220, alpha), size / 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(z);
}

void DrawNote(QPainter& p, QPointF at, double scale, const QColor& c) {
    p.save();
    p.translate(at);
    // Scaled and tilted around the first note head.
    p.scale(scale, scale);
    p.rotate(-12);
    p.setPen(Line(c.darker(130), 1.2));
    p.setBrush(c);
    p.drawEllipse(QPointF(0, 0), 5, 3.8);
    p.drawEllipse(QPointF(12, -3), 5, 3.8);
    p.setPen(Line(c.darker(130), 2.2));
    p.drawLine(QPointF(4.5, -1), QPointF(4.5, -18));
    p.drawLine(QPointF(16.5, -4), QPointF(16.5, -21));
    p.setPen(Line(c.darker(130), 4));
    p.drawLine(QPointF(4.5, -17), QPointF(16.5, -20));
    p.restore();
}

void DrawHeart(QPainter& p, QPointF at, double size) {
    QPainterPath h;
    h.moveTo(at + QPointF(0, size * 0.35));
    h.cubicTo(at + QPointF(-size, -size * 0.3), at + QPointF(-size * 0.4, -size),
              at + QPointF(0, -size * 0.35));
    h.cubicTo(at + QPointF(size * 0.4, -size), at + QPointF(size, -size * 0.3),
              at + QPointF(0, size * 0.35));
    p.setPen(Line(QColor(210, 60, 100), 1.6));
    p.setBrush(QColor(255, 110, 150));
    p.drawPath(h);
}

// A four-pointed star: every curve is pulled toward the centre.
void DrawSparkle(QPainter& p, QPointF at, double r) {
    QPainterPath s;
    s.moveTo(at + QPointF(0, -r));
    s.quadTo(at, at + QPointF(r, 0));
    s.quadTo(at, at + QPointF(0, r));
    s.quadTo(at, at + QPointF(-r, 0));
    s.quadTo(at, at + QPointF(0, -r));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 214, 70));
    p.drawPath(s);
}

void DrawBall(QPainter& p, QPointF at) {
    const double r = 12;
    p.save();
    p.translate(at);
    QPainterPath ball;
    ball.addEllipse(QPointF(0, 0), r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(ball);
    // Wedges are clipped to the disk; the outline after setClipping(false) goes over their edges.
    p.setClipPath(ball);
    const QColor stripes[] = {QColor(240, 80, 90), QColor(80, 170, 240), QColor(255, 200, 60)};
    for (int i = 0; i < 3; ++i) {
        p.save();
        p.rotate(i * 120 + 20);
        p.setBrush(stripes[i]);
        // Qt counts these angles in sixteenths of a degree: a 60° wedge from 60°. The rotations
        // 20, 140 and 260 spread the three wedges evenly around the disk.
        p.drawPie(QRectF(-r, -r, 2 * r, 2 * r), 60 * 16, 60 * 16);
        p.restore();
    }
    p.setClipping(false);
    p.setPen(Line(QColor(120, 90, 80), 1.8));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ball);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(-4, -5), 3.4, 2.2);
    p.restore();
}

void DrawSeeds(QPainter& p, int count) {
    // Fixed spots on the ground right of the feet. A count of 0 draws none, and more than five
    // still draws five.
    const QPointF spots[] = {{38, 148}, {28, 146}, {44, 145}, {22, 149}, {33, 151}};
    for (int i = 0; i < count && i < 5; ++i) {
        p.save();
        p.translate(spots[i]);
        p.rotate(i * 47);
        p.setPen(Line(QColor(90, 60, 35), 1.2));
        p.setBrush(QColor(120, 84, 50));
        p.drawEllipse(QPointF(0, 0), 4.2, 2.4);
        p.setPen(Line(QColor(240, 226, 190), 0.9));
        p.drawLine(QPointF(-2.8, 0), QPointF(2.8, 0));
        p.restore();
    }
}

QImage Render(const Pose& s, int ratio) {
    // A transparent fill gives the PNG an alpha channel, so only the drawn pixels show.
    QImage image(kSide * ratio, kSide * ratio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All later coordinates are logical, within 160×160.
    p.scale(ratio, ratio);

    // Shadow on the ground, smaller while the bird is in the air.
    const double lift = std::min(1.0, std::max(0.0, -s.dy / 60.0));
    const double shadow = s.shadow * (1.0 - 0.5 * lift);
    // The shadow follows dx but not dy, so it stays on the ground while the bird rises.
    QRadialGradient sg(kFeet + QPointF(s.dx, 0), 38 * shadow);
    sg.setColorAt(0, QColor(90, 56, 30, 80));
    sg.setColorAt(1, QColor(90, 56, 30, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sg);
    p.save();
    p.translate(kFeet + QPointF(s.dx, 0));
    // Squeezes the circle to 18% of its height around its own centre (translate, scale, translate
    // back). This makes it a flat ellipse on the ground.
    p.scale(1, 0.18);
    p.translate(-(kFeet + QPointF(s.dx, 0)));
    p.drawEllipse(kFeet + QPointF(s.dx, 0), 38 * shadow, 38 * shadow);
    p.restore();

    // Ground props come before the bird, which covers them where they overlap.
    if (s.seeds >= 0)
        DrawSeeds(p, s.seeds);
    if (s.berryPile) {
        DrawBerry(p, QPointF(30, 142), 0.9);
        DrawBerry(p, QPointF(18, 145), 0.8);
    }
    DrawBird(p, s);
    // The ball goes in front of the bird.
    if (s.ball)
        DrawBall(p, s.ballAt);
    if (s.zzz >= 0) {
        const int ph = s.zzz;
        // Each phase moves the Zs 3 px right and 4 px up.
        DrawZ(p, QPointF(116 + ph * 3, 40 - ph * 4), 9, 230);
        DrawZ(p, QPointF(130 + ph * 3, 26 - ph * 4), 12, 200);
        if (ph > 0)
            DrawZ(p, QPointF(146, 12), 15, 150);
    }
    if (s.notes >= 0) {
        // Per phase the pink note rises 6 px and the blue one sinks 5 px, so the two alternate.
        DrawNote(p, QPointF(26, 40 - s.notes * 6), 0.8, QColor(236, 110, 150));
        DrawNote(p, QPointF(120, 30 + s.notes * 5), 0.65, QColor(120, 160, 240));
    }
    if (s.heart)
        DrawHeart(p, QPointF(122, 34), 11);
    if (s.sparkle) {
        DrawSparkle(p, QPointF(28, 46), 7);
        DrawSparkle(p, QPointF(134, 58), 5);
        DrawSparkle(p, QPointF(120, 26), 4);
    }
    return image;
}

// name becomes the file name without its .png; pose edits a default Pose.
struct Frame {
    const char* name;
    std::function<void(Pose&)> pose;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: peedy-draw OUTPUT_DIR [PIXEL_RATIO]\n");
        return 2;
    }
    // Set before QGuiApplication is constructed, so the program runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const int ratio = argc > 2 ? std::atoi(argv[2]) : 2;
    // Creates missing parents as well. A directory that cannot be made shows up as a failed save
    // below.
    QDir().mkpath(out);

    // Each frame starts from a default Pose, so fields a lambda leaves alone keep their idle
    // values.
    const std::vector<Frame> frames = {
        {"idle", [](Pose&) {}},
        {"blink_half", [](Pose& s) { s.eyes = Eyes::Half; }},
        {"blink", [](Pose& s) { s.eyes = Eyes::Closed; }},
        {"breathe", [](Pose& s) { s.sx = 1.02, s.sy = 0.985; }},
        {"look_left", [](Pose& s) { s.lookX = -1, s.tilt = -4; }},
        {"look_right", [](Pose& s) { s.lookX = 1, s.tilt = 4; }},
        {"look_up", [](Pose& s) { s.lookY = -1, s.lookX = 0.4; }},
        {"speak_open", [](Pose& s) { s.beak = Beak::Open; }},
        {"speak_wide", [](Pose& s) { s.beak = Beak::Wide, s.eyes = Eyes::Happy; }},
        {"greet_up",
         [](Pose& s) { s.wingR = 115, s.eyes = Eyes::Happy, s.beak = Beak::Open, s.tilt = -5; }},
        {"greet_mid",
         [](Pose& s) { s.wingR = 80, s.eyes = Eyes::Happy, s.beak = Beak::Open, s.tilt = -3; }},
        {"squash", [](Pose& s) { s.sx = 1.1, s.sy = 0.88; }},
        {"hop", [](Pose& s) { s.dy = -16, s.sx = 0.95, s.sy = 1.06, s.wingL = 30, s.wingR = 30; }},
        {"eat_look", [](Pose& s) { s.seeds = 5, s.lookX = -1, s.lookY = 1, s.tilt = -6; }},
        {"eat_peck",
         [](Pose& s) {
             // Tilt −24 and dx −4 bend the bird forward to the seeds. Across the eat frames the
             // seeds drop from 5 to 4, to 2, then to 0.
             s.seeds = 4, s.tilt = -24, s.dx = -4, s.eyes = Eyes::Closed, s.beak = Beak::Open;
         }},
        {"eat_chew",
         [](Pose& s) { s.seeds = 4, s.eyes = Eyes::Happy, s.beak = Beak::Open, s.tilt = -3; }},
        {"eat_peck2",
         [](Pose& s) {
             s.seeds = 2, s.tilt = -24, s.dx = -4, s.eyes = Eyes::Closed, s.beak = Beak::Open;
         }},
        {"eat_chew2",
         [](Pose& s) { s.seeds = 2, s.eyes = Eyes::Happy, s.beak = Beak::Closed, s.tilt = -2; }},
        {"eat_full",
         [](Pose& s) {
             s.seeds = 0, s.eyes = Eyes::Happy, s.heart = true, s.sx = 1.05, s.sy = 0.97;
         }},
        {"yawn",
         [](Pose& s) {
             s.eyes = Eyes::Closed, s.beak = Beak::Wide, s.wingL = 40, s.wingR = 40, s.sy = 1.03;
         }},
        {"sleep1",
         [](Pose& s) { s.eyes = Eyes::Closed, s.nightcap = true, s.zzz = 0, s.tilt = -3; }},
        {"sleep2",
         [](Pose& s) {
             s.eyes = Eyes::Closed, s.nightcap = true, s.zzz = 1, s.tilt = -3, s.sx = 1.03,
             s.sy = 0.975;
         }},
        {"sleep3",
         [](Pose& s) {
             s.eyes = Eyes::Closed, s.nightcap = true, s.zzz = 2, s.tilt = -3, s.sx = 1.02,
             s.sy = 0.985;
         }},
        {"play_ready",
         [](Pose& s) {
             // The crown is at 148 − 94 × 0.92 ≈ 61.5 when squashed. The ball's centre is at 36
             // with radius 12, so its bottom at 48 is just above the crown.
             s.ball = true, s.ballAt = {80, 36}, s.lookY = -1, s.sx = 1.06, s.sy = 0.92;
         }},
        {"play_head",
         [](Pose& s) {
             s.ball = true, s.ballAt = {80, 42}, s.eyes = Eyes::Happy, s.sx = 1.08, s.sy = 0.9;
         }},
        {"play_toss",
         [](Pose& s) {
             s.ball = true, s.ballAt = {84, 14}, s.eyes = Eyes::Wide, s.lookY = -1, s.dy = -10,
             s.wingL = 45, s.wingR = 45, s.beak = Beak::Open;
         }},
        {"play_high",
         [](Pose& s) {
             s.ball = true, s.ballAt = {88, 12}, s.eyes = Eyes::Open, s.lookY = -1, s.lookX = 0.5;
         }},
        {"play_catch",
         [](Pose& s) {
             s.ball = true, s.ballAt = {112, 60}, s.eyes = Eyes::Happy, s.beak = Beak::Wide,
             s.wingL = 70, s.wingR = 100, s.sparkle = true;
         }},
        {"fetch_think", [](Pose& s) { s.lookX = 1, s.lookY = -1, s.tilt = 6, s.sweat = false; }},
        {"fetch_flap1",
         [](Pose& s) {
             // Negative dy lifts the bird, and Render shrinks the shadow to match; dangling feet
             // show it is off the ground.
             s.dy = -14, s.wingL = 110, s.wingR = 110, s.feetDangling = true, s.lookY = -1;
         }},
        {"fetch_flap2",
         [](Pose& s) {
             s.dy = -22, s.wingL = 30, s.wingR = 30, s.feetDangling = true, s.lookY = -1;
         }},
        {"fetch_high",
         [](Pose& s) {
             s.dy = -36, s.dx = 4, s.tilt = 8, s.wingL = 120, s.wingR = 120, s.feetDangling = true,
             s.eyes = Eyes::Wide;
         }},
        {"fetch_back1",
         [](Pose& s) {
             s.dy = -20, s.wingL = 110, s.wingR = 110, s.feetDangling = true, s.berry = true;
         }},
        {"fetch_back2",
         [](Pose& s) {
             s.dy = -10, s.wingL = 40, s.wingR = 40, s.feetDangling = true, s.berry = true;
         }},
        {"fetch_show",
         [](Pose& s) {
             s.berryPile = true, s.eyes = Eyes::Happy, s.beak = Beak::Open, s.wingR = 60,
             s.sparkle = true;
         }},
        {"preen1", [](Pose& s) { s.tilt = -14, s.wingL = 55, s.eyes = Eyes::Closed; }},
        {"preen2",
         [](Pose& s) { s.tilt = -18, s.wingL = 70, s.eyes = Eyes::Closed, s.beak = Beak::Open; }},
        {"stretch",
         [](Pose& s) {
             s.wingL = 125, s.wingR = 125, s.sy = 1.06, s.sx = 0.96, s.eyes = Eyes::Closed,
             s.beak = Beak::Open;
         }},
        {"sing1",
         [](Pose& s) { s.beak = Beak::Wide, s.eyes = Eyes::Happy, s.notes = 0, s.tilt = -5; }},
        {"sing2",
         [](Pose& s) { s.beak = Beak::Open, s.eyes = Eyes::Happy, s.notes = 1, s.tilt = 5; }},
    };

    for (const Frame& f : frames) {
        // A fresh Pose for each frame, so no edits carry over from the one before.
        Pose pose;
        f.pose(pose);
        const QString path =
            out + QLatin1Char('/') + QLatin1String(f.name) + QStringLiteral(".png");
        // Stops at the first file that cannot be written, with status 1; a usage error returns 2.
        if (!Render(pose, ratio).save(path, "PNG")) {
            std::fprintf(stderr, "peedy-draw: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
