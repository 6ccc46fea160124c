// kitten-draw: draws every frame of Mimi the round kitten, Zuzu's second
// character, and writes them as PNG files for agt-pack. Like the sparrow,
// the figure is drawn in code from a handful of pose parameters, so each
// action is a list of poses and every frame stays consistent.
//
//   kitten-draw OUTPUT_DIR [PIXEL_RATIO]

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Frames are square, and Render multiplies this side by the pixel ratio, so the default ratio of 2
// gives 320x320 PNGs, while all drawing code keeps working in these 160 logical units.
constexpr int kSide = 160; // logical frame size
// The kitten's own origin sits at this frame point, so its body, drawn from y -90 down to -4,
// spans frame rows 58 to 144, and squash and tilt pivot here.
const QPointF kFeet(80, 148);

enum class Eyes { Open, Half, Closed, Happy, Wide };
enum class Mouth { Cat, Open, Wide, Tongue };

// A default-constructed Pose is the plain idle frame, and each frame in main changes only the
// fields it needs.
struct Pose {
    double dx = 0, dy = 0; // shift of the whole kitten; negative dy lifts it
    double tilt = 0;       // degrees, around the feet
    double sx = 1, sy = 1; // squash and stretch, around the feet
    Eyes eyes = Eyes::Open;
    double lookX = 0, lookY = 0; // pupils, -1..1
    Mouth mouth = Mouth::Cat;
    double earL = 0, earR = 0; // degrees, positive folds the ear outward
    double pawL = 0, pawR = 0; // 0 resting on the ground .. 1 raised to the face
    bool wave = false;         // the right paw rises beside the head instead
    double tail = 0;           // degrees the tail swings, positive toward the back
    bool feetUp = false;       // in the air: paws hang
    // Multiplies the 40-unit shadow radius; Render then shrinks it further as the kitten rises.
    double shadow = 1;
    bool curled = false; // asleep as a loaf, paws tucked in
    // Props
    int zzz = -1;       // phase 0..2
    // DrawPlate draws at most two fish, so values above 2 look the same as 2, and 0 gives an empty
    // plate.
    int fishLeft = -1;  // fish on the plate; -1: no plate
    bool heart = false; // content
    bool yarn = false;
    // Given in frame coordinates, so the ball stays put when dx, tilt or squash move the kitten;
    // it is drawn only when yarn is set.
    QPointF yarnAt;
    bool fishInMouth = false;
    bool fishPile = false;
    bool sparkle = false;
    // Each phase step pushes both pairs of waves 3 units further out from the centre line.
    int purr = -1; // phase 0..1, little waves beside the cheeks
    bool sweat = false;
};

// Palette: a soft blue-grey kitten with a white muzzle and pink ears.
const QColor kOutline(84, 92, 116);
const QColor kFurLight(226, 231, 240);
const QColor kFur(178, 188, 206);
const QColor kFurDark(142, 152, 176);
const QColor kStripe(126, 136, 162);
const QColor kWhite(255, 253, 250);
const QColor kEar(255, 184, 196);
const QColor kEye(44, 52, 70);
const QColor kIris(120, 190, 140);
const QColor kNose(246, 136, 156);
const QColor kMouth(170, 60, 78);
const QColor kCheek(255, 140, 160, 120);

// Round caps and joins let a zero-length line draw as a dot, which DrawTail uses for the white
// tail tip.
QPen Line(const QColor& c, double w) {
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Side is -1 or 1. Because the rotation is side times (18 + fold), a fold of 0 already leans each
// ear 18 degrees outward, and a positive fold tips both ears further out symmetrically.
void DrawEar(QPainter& p, double side, double fold) {
    p.save();
    p.translate(side * 27, -80);
    p.rotate(side * (18 + fold));
    QPainterPath ear;
    ear.moveTo(-13, 6);
    ear.quadTo(-9, -14, -2, -24);
    ear.quadTo(2, -27, 5, -22);
    ear.quadTo(12, -8, 13, 6);
    ear.closeSubpath();
    p.setPen(Line(kOutline, 2.2));
    p.setBrush(kFur);
    p.drawPath(ear);
    QPainterPath inner;
    inner.moveTo(-7, 4);
    inner.quadTo(-5, -10, 0, -17);
    inner.quadTo(6, -8, 7, 4);
    inner.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kEar);
    p.drawPath(inner);
    p.restore();
}

// The root sits at (36, -16), inside the body, and DrawKitten draws the tail before the body so
// the body outline hides the join. The negated swing makes positive values turn the tail
// counterclockwise on screen around that root.
void DrawTail(QPainter& p, double swing) {
    p.save();
    p.translate(36, -16);
    p.rotate(-swing);
    QPainterPath tail;
    tail.moveTo(0, 0);
    tail.cubicTo(26, 4, 36, -18, 28, -38);
    tail.cubicTo(24, -48, 14, -46, 16, -38);
    // The path is stroked twice, once 13 wide in outline colour and then 9 wide in fur, which
    // leaves a 2-unit outline on each side without building a filled shape.
    QPen outer = Line(kOutline, 13);
    p.setPen(outer);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tail);
    p.setPen(Line(kFur, 9));
    p.drawPath(tail);
    // Rings of the tabby tail.
    p.setPen(Line(kStripe, 2.6));
    // angleAtPercent measures counterclockwise, so rotating by its negative lines local x up with
    // the tangent; the 7-unit stroke along local y then crosses the 9-unit fur as a ring.
    for (double t : {0.35, 0.55, 0.75}) {
        const QPointF at = tail.pointAtPercent(t);
        const double angle = tail.angleAtPercent(t);
        p.save();
        p.translate(at);
        p.rotate(-angle);
        p.drawLine(QPointF(0, -3.5), QPointF(0, 3.5));
        p.restore();
    }
    // With the round cap, an 8-wide point is a white dot of diameter 8 over the tail's end.
    p.setPen(Line(kWhite, 8));
    p.drawPoint(tail.pointAtPercent(1.0));
    p.restore();
}

// Raise blends linearly from rest to the raised point. For x = 16 and raise 0.5 without waving,
// rest (16, -7) and up (8.8, -40) give (12.4, -23.5). When waving, the target (51.2, -66) lies
// outside the body outline. Hanging drops the paw 4 units.
void DrawPaw(QPainter& p, double x, double raise, bool hanging, bool wave = false) {
    // Resting: a round paw on the ground in front of the belly. Raised: it
    // moves up toward the cheek, or, waving, out beside the head.
    const QPointF rest(x, -7);
    const QPointF up = wave ? QPointF(x * 3.2, -66) : QPointF(x * 0.55, -40);
    const QPointF at = rest + (up - rest) * raise;
    p.save();
    p.translate(at + QPointF(0, hanging ? 4 : 0));
    p.setPen(Line(kOutline, 2));
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(0, 0), 9.5, 7.5);
    p.setPen(Line(kFurDark, 1.2));
    p.drawLine(QPointF(-3, 3), QPointF(-3, 6.5));
    p.drawLine(QPointF(3, 3), QPointF(3, 6.5));
    p.restore();
}

// The eye centre is at (x, -56). Only Open and Wide move the pupils: lookX shifts them by up to
// 2.5 units and lookY by up to 2. Wide scales every part by 1.15.
void DrawEye(QPainter& p, double x, const Pose& s) {
    p.save();
    p.translate(x, -56);
    switch (s.eyes) {
    case Eyes::Open:
    case Eyes::Wide: {
        const double r = s.eyes == Eyes::Wide ? 1.15 : 1.0;
        const QPointF c(s.lookX * 2.5, s.lookY * 2);
        p.setPen(Qt::NoPen);
        p.setBrush(kEye);
        // The layers run from dark outer ellipse to the lower iris, the slit pupil and two
        // highlights; the highlights move with c, so they follow the gaze.
        p.drawEllipse(c, 7.0 * r, 8.2 * r);
        p.setBrush(kIris);
        p.drawEllipse(c + QPointF(0, 2.2), 4.6 * r, 4.2 * r);
        p.setBrush(kEye);
        p.drawEllipse(c + QPointF(0, 1.5), 2.0 * r, 4.2 * r);
        p.setBrush(Qt::white);
        p.drawEllipse(c + QPointF(2.4, -3.4), 2.6 * r, 2.6 * r);
        p.drawEllipse(c + QPointF(-2.6, 3.4), 1.1 * r, 1.1 * r);
        break;
    }
    case Eyes::Half:
        p.setPen(Qt::NoPen);
        p.setBrush(kEye);
        p.drawEllipse(QPointF(0, 2), 7.0, 3.4);
        break;
    // The control point lies below the ends, so a closed eye sags into a downward curve, while
    // Happy below uses a control point above to bow upward.
    case Eyes::Closed: {
        QPainterPath arc;
        arc.moveTo(-6.5, 0);
        arc.quadTo(0, 5.5, 6.5, 0);
        p.setPen(Line(kEye, 2.4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        break;
    }
    case Eyes::Happy: {
        QPainterPath arc;
        arc.moveTo(-6.5, 2);
        arc.quadTo(0, -6, 6.5, 2);
        p.setPen(Line(kEye, 2.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
        break;
    }
    }
    p.restore();
}

// The fish lies along x with its head at -12, where the eye is, and its tail at +15. The tail is
// filled first so the body covers the joint. The gradient is set in local units, so it turns and
// scales with the fish.
void DrawFish(QPainter& p, QPointF at, double scale, double angle) {
    p.save();
    p.translate(at);
    p.rotate(angle);
    p.scale(scale, scale);
    QPainterPath fish;
    fish.moveTo(-12, 0);
    fish.quadTo(-2, -8, 8, 0);
    fish.quadTo(-2, 8, -12, 0);
    QPainterPath tail;
    tail.moveTo(7, 0);
    tail.lineTo(15, -6);
    tail.lineTo(14, 6);
    tail.closeSubpath();
    p.setPen(Line(QColor(60, 110, 160), 1.4));
    QLinearGradient g(0, -6, 0, 6);
    g.setColorAt(0, QColor(140, 200, 240));
    g.setColorAt(1, QColor(80, 150, 214));
    p.setBrush(g);
    p.drawPath(tail);
    p.drawPath(fish);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 40, 60));
    p.drawEllipse(QPointF(-7.5, -1), 1.3, 1.3);
    p.restore();
}

// Drawn in frame coordinates before the kitten, so the plate stays still and behind her while she
// leans over it. With two fish, the second sits at (4, -7), tilted the other way.
void DrawPlate(QPainter& p, int fish) {
    p.save();
    p.translate(34, 146);
    p.setPen(Line(QColor(120, 140, 170), 1.6));
    p.setBrush(QColor(236, 242, 252));
    p.drawEllipse(QPointF(0, 0), 22, 6);
    p.setBrush(QColor(214, 226, 244));
    p.drawEllipse(QPointF(0, -1), 14, 3.5);
    for (int i = 0; i < fish && i < 2; ++i) {
        DrawFish(p, QPointF(-5 + i * 9, -5 - i * 2), 0.75, i == 0 ? -8 : 10);
    }
    p.restore();
}

// Moving to (0, -44) puts the nose just under the eyes at -56. The mouth hangs below the nose, so
// every shape after it uses small positive y.
void DrawMouth(QPainter& p, const Pose& s) {
    p.save();
    p.translate(0, -44);
    // Nose: a small rounded triangle.
    QPainterPath nose;
    nose.moveTo(-3.6, -2.4);
    nose.quadTo(0, -3.8, 3.6, -2.4);
    nose.quadTo(1, 1.6, 0, 1.6);
    nose.quadTo(-1, 1.6, -3.6, -2.4);
    p.setPen(Line(kNose.darker(125), 1));
    p.setBrush(kNose);
    p.drawPath(nose);

    p.setPen(Line(kOutline, 1.7));
    p.setBrush(Qt::NoBrush);
    if (s.mouth == Mouth::Cat) {
        QPainterPath w;
        w.moveTo(-6.5, 3.2);
        w.quadTo(-3, 6.6, 0, 2.6);
        w.quadTo(3, 6.6, 6.5, 3.2);
        p.drawPath(w);
    } else {
        // Open depth is 4.5 for Open, 8.5 for Wide and 4 for Tongue, so the lower lip reaches 4 +
        // open, for example 12.5 when Wide.
        const double open = s.mouth == Mouth::Open ? 4.5 : s.mouth == Mouth::Wide ? 8.5 : 4;
        QPainterPath m;
        m.moveTo(-5.5, 3);
        m.quadTo(0, 5, 5.5, 3);
        m.quadTo(5, 4 + open, 0, 4 + open);
        m.quadTo(-5, 4 + open, -5.5, 3);
        p.setBrush(kMouth);
        p.drawPath(m);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 130, 140));
        // The tongue ellipse runs down to 12.7, below the 8-unit lip of the Tongue mouth, so it
        // pokes out. Otherwise the tongue sits inside the mouth and grows with it: for Open it is
        // centred at 6.8 with a vertical radius of about 1.7.
        if (s.mouth == Mouth::Tongue) {
            p.drawEllipse(QPointF(0, 8.5), 3.4, 4.2);
        } else {
            p.drawEllipse(QPointF(0, 3 + open * 0.85), 3, open / 4 + 0.6);
        }
    }
    // Drawn last, the fish covers the mouth. Its position (2, 6) is local to the mouth, so it
    // lands at (2, -38) in kitten space.
    if (s.fishInMouth) {
        DrawFish(p, QPointF(2, 6), 0.95, 8);
    }
    p.restore();
}

// Sets the pen without save or restore. Each later drawing step in DrawKitten sets its own pen or
// restores the painter, so the leftover pen does not show.
void DrawWhiskers(QPainter& p) {
    p.setPen(Line(QColor(96, 104, 128, 200), 1.1));
    for (double side : {-1.0, 1.0}) {
        p.drawLine(QPointF(side * 20, -44), QPointF(side * 40, -48));
        p.drawLine(QPointF(side * 20, -41), QPointF(side * 41, -41));
        p.drawLine(QPointF(side * 20, -38), QPointF(side * 38, -33));
    }
}

// Translate, then rotate, then scale makes tilt and squash pivot on the feet point. Curling
// multiplies sy by a further 0.9; for example, sleep2 ends at 0.975 × 0.9 ≈ 0.88. Ears and tail
// come first so the body covers their roots.
void DrawKitten(QPainter& p, const Pose& s) {
    p.save();
    p.translate(kFeet + QPointF(s.dx, s.dy));
    p.rotate(s.tilt);
    p.scale(s.sx, s.sy * (s.curled ? 0.9 : 1.0));

    // Asleep, the tail lies up along the back, inside the frame.
    DrawTail(p, s.curled ? 48 : s.tail);
    DrawEar(p, -1, s.earL);
    DrawEar(p, 1, s.earR);

    // Body: one round shape, head and all, a little wider at the bottom.
    QPainterPath body;
    body.moveTo(0, -90);
    body.cubicTo(32, -90, 46, -70, 47, -48);
    body.cubicTo(49, -22, 34, -4, 0, -4);
    body.cubicTo(-34, -4, -49, -22, -47, -48);
    body.cubicTo(-46, -70, -32, -90, 0, -90);
    // The light centre sits up and left of the head, which, with the gloss spot drawn later, gives
    // the round body its lighting.
    QRadialGradient g(QPointF(-14, -68), 72);
    g.setColorAt(0, kFurLight);
    g.setColorAt(0.55, kFur);
    g.setColorAt(1, kFurDark);
    p.setPen(Line(kOutline, 2.4));
    p.setBrush(g);
    p.drawPath(body);

    // The clip keeps the muzzle, belly and stripes inside the outline, and the flank stripes start
    // past the edge so they seem to come out from it. The matching restore lifts the clip, so
    // cheeks, eyes and paws can go beyond the body, as the waving paw does.
    p.save();
    p.setClipPath(body);
    p.setPen(Qt::NoPen);
    // White muzzle and belly.
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(0, -22), 28, 22);
    p.drawEllipse(QPointF(-9, -43), 13, 10);
    p.drawEllipse(QPointF(9, -43), 13, 10);
    // Tabby marks on the forehead and the flanks.
    p.setPen(Line(kStripe, 3.2));
    p.drawLine(QPointF(0, -88), QPointF(0, -76));
    p.drawLine(QPointF(-9, -87), QPointF(-7, -78));
    p.drawLine(QPointF(9, -87), QPointF(7, -78));
    for (double side : {-1.0, 1.0}) {
        p.drawLine(QPointF(side * 48, -52), QPointF(side * 38, -50));
        p.drawLine(QPointF(side * 49, -40), QPointF(side * 39, -39));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 80));
    p.drawEllipse(QPointF(-18, -78), 11, 5);
    p.restore();

    p.setPen(Qt::NoPen);
    p.setBrush(kCheek);
    p.drawEllipse(QPointF(-30, -43), 7, 4.4);
    p.drawEllipse(QPointF(30, -43), 7, 4.4);
    DrawWhiskers(p);
    DrawEye(p, -17, s);
    DrawEye(p, 17, s);
    DrawMouth(p, s);
    // A curled kitten has no paws drawn at all, which is how they look tucked in.
    if (!s.curled) {
        DrawPaw(p, -16, s.pawL, s.feetUp);
        DrawPaw(p, 16, s.pawR, s.feetUp, s.wave);
    }
    if (s.sweat) {
        p.setPen(Line(QColor(90, 160, 230), 1.4));
        p.setBrush(QColor(170, 215, 255));
        QPainterPath drop;
        drop.moveTo(42, -82);
        drop.quadTo(48, -72, 42, -70);
        drop.quadTo(36, -72, 42, -82);
        p.drawPath(drop);
    }
    p.restore();
}

// The pen width is a quarter of the size, so larger Zs also look bolder.
void DrawZ(QPainter& p, QPointF at, double size, int alpha) {
    QPainterPath z;
    z.moveTo(at + QPointF(-size / 2, -size / 2));
    z.lineTo(at + QPointF(size / 2, -size / 2));
    z.lineTo(at + QPointF(-size / 2, size / 2));
    z.lineTo(at + QPointF(size / 2, size / 2));
    p.setPen(Line(QColor(120, 110, 210, alpha), size / 4));
    p.setBrush(Qt::NoBrush);
    p.drawPath(z);
}

// Two cubic lobes run from the bottom point at +0.35 size to the notch at -0.35 size.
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

// Putting each quad control point at the centre bends the four edges inward, which makes a
// four-pointed star.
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

void DrawYarn(QPainter& p, QPointF at) {
    const double r = 11;
    p.save();
    p.translate(at);
    p.setPen(Line(QColor(190, 60, 110), 1.8));
    p.setBrush(QColor(246, 120, 160));
    p.drawEllipse(QPointF(0, 0), r, r);
    p.setPen(Line(QColor(200, 76, 124), 1.2));
    p.setBrush(Qt::NoBrush);
    for (double a : {-30.0, 20.0, 70.0}) {
        p.save();
        p.rotate(a);
        // Qt arc angles are in sixteenths of a degree, so 180 × 16 is the top half of the ellipse.
        // Three turned half-ellipses suggest the wound thread.
        p.drawArc(QRectF(-r * 0.8, -r * 0.5, r * 1.6, r), 0, 180 * 16);
        p.restore();
    }
    // The loose end of the thread.
    QPainterPath thread;
    thread.moveTo(r * 0.7, r * 0.7);
    thread.cubicTo(r * 1.6, r * 1.2, r * 1.2, r * 2.0, r * 2.2, r * 1.9);
    p.setPen(Line(QColor(200, 76, 124), 1.4));
    p.drawPath(thread);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(-4, -4.5), 3.2, 2);
    p.restore();
}

// Drawn in frame coordinates around x = 80, not in kitten space. With phase 0 the waves stand at x
// 22 and 15 on the left and 138 and 145 on the right, and phase 1 moves each one 3 further out.
void DrawPurr(QPainter& p, int phase) {
    p.setPen(Line(QColor(236, 140, 170, 210), 1.6));
    p.setBrush(Qt::NoBrush);
    for (double side : {-1.0, 1.0}) {
        for (int k = 0; k < 2; ++k) {
            const double x = 80 + side * (58 + k * 7 + phase * 3);
            QPainterPath wave;
            wave.moveTo(x, 84);
            wave.quadTo(x + side * 4, 90, x, 96);
            wave.quadTo(x - side * 4, 102, x, 108);
            p.drawPath(wave);
        }
    }
}

// Drawing order sets the depth: shadow, plate, fish pile, then the kitten, then the yarn, Zs,
// heart, purr and sparkles on top, so the yarn always covers the kitten.
QImage Render(const Pose& s, int ratio) {
    QImage image(kSide * ratio, kSide * ratio, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before the unpainted areas can
    // come out transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(ratio, ratio);

    // Shadow on the ground, smaller while the kitten is in the air.
    const double lift = std::min(1.0, std::max(0.0, -s.dy / 60.0));
    const double shadow = s.shadow * (1.0 - 0.5 * lift);
    // The shadow follows dx but ignores dy, so it stays on the ground while the kitten jumps.
    const QPointF ground = kFeet + QPointF(s.dx, 0);
    QRadialGradient sg(ground, 40 * shadow);
    sg.setColorAt(0, QColor(60, 66, 90, 80));
    sg.setColorAt(1, QColor(60, 66, 90, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sg);
    p.save();
    p.translate(ground);
    // Scaling about the ground point flattens the circle and its gradient into an ellipse 0.18 as
    // tall, for example 80 by 14.4 at full size.
    p.scale(1, 0.18);
    p.translate(-ground);
    p.drawEllipse(ground, 40 * shadow, 40 * shadow);
    p.restore();

    if (s.fishLeft >= 0) {
        DrawPlate(p, s.fishLeft);
    }
    if (s.fishPile) {
        DrawFish(p, QPointF(128, 144), 0.9, -6);
        DrawFish(p, QPointF(136, 137), 0.8, 12);
    }
    DrawKitten(p, s);
    if (s.yarn) {
        DrawYarn(p, s.yarnAt);
    }
    if (s.zzz >= 0) {
        const int ph = s.zzz;
        // Each phase step moves the two smaller Zs 3 right and 4 up, and the largest, faintest Z
        // appears only from phase 1 on.
        DrawZ(p, QPointF(116 + ph * 3, 46 - ph * 4), 9, 230);
        DrawZ(p, QPointF(130 + ph * 3, 32 - ph * 4), 12, 200);
        if (ph > 0) {
            DrawZ(p, QPointF(146, 16), 15, 150);
        }
    }
    if (s.heart) {
        DrawHeart(p, QPointF(126, 40), 11);
    }
    if (s.purr >= 0) {
        DrawPurr(p, s.purr);
    }
    if (s.sparkle) {
        DrawSparkle(p, QPointF(26, 48), 7);
        DrawSparkle(p, QPointF(136, 62), 5);
        DrawSparkle(p, QPointF(122, 26), 4);
    }
    return image;
}

// Name becomes the PNG file stem, and pose edits a default Pose for that frame.
struct Frame {
    const char* name;
    std::function<void(Pose&)> pose;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kitten-draw OUTPUT_DIR [PIXEL_RATIO]\n");
        return 2;
    }
    // The platform variable must be set before QGuiApplication is built, or the application would
    // start with its usual platform instead of offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    // atoi returns 0 for text that is not a number, and the max turns that, or any value below 1,
    // into 1.
    const int ratio = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2;
    // The result of mkpath is not checked, so a directory that cannot be made shows up as the
    // first failed save below.
    QDir().mkpath(out);

    // Frames are written in this order, and a repeated name would overwrite the earlier file. Each
    // lambda sets several fields in one statement through the comma operator.
    const std::vector<Frame> frames = {
        {"idle", [](Pose&) {}},
        {"blink_half", [](Pose& s) { s.eyes = Eyes::Half; }},
        {"blink", [](Pose& s) { s.eyes = Eyes::Closed; }},
        {"breathe", [](Pose& s) { s.sx = 1.02, s.sy = 0.985, s.tail = 8; }},
        {"ear_twitch", [](Pose& s) { s.earR = 22, s.tail = -6; }},
        {"look_left", [](Pose& s) { s.lookX = -1, s.tilt = -4, s.earL = 8; }},
        {"look_right", [](Pose& s) { s.lookX = 1, s.tilt = 4, s.earR = 8; }},
        {"look_up", [](Pose& s) { s.lookY = -1, s.lookX = 0.4, s.earL = -4, s.earR = -4; }},
        {"speak_open", [](Pose& s) { s.mouth = Mouth::Open; }},
        {"speak_wide", [](Pose& s) { s.mouth = Mouth::Wide, s.eyes = Eyes::Happy; }},
        {"greet_up",
         [](Pose& s) {
             s.pawR = 1, s.wave = true, s.eyes = Eyes::Happy, s.mouth = Mouth::Open, s.tilt = -5,
             s.tail = 20;
         }},
        {"greet_mid",
         [](Pose& s) {
             s.pawR = 0.8, s.wave = true, s.eyes = Eyes::Happy, s.mouth = Mouth::Open, s.tilt = -2,
             s.tail = 5;
         }},
        {"squash", [](Pose& s) { s.sx = 1.1, s.sy = 0.88; }},
        {"hop",
         [](Pose& s) {
             s.dy = -16, s.sx = 0.95, s.sy = 1.06, s.feetUp = true, s.earL = -6, s.earR = -6;
         }},
        {"eat_look", [](Pose& s) { s.fishLeft = 2, s.lookX = -1, s.lookY = 1, s.tilt = -6; }},
        {"eat_bite",
         [](Pose& s) {
             // Over the eating sequence the plate goes 2, 2, 1, 1, 0, 0, so each bite frame is
             // followed by a chew frame with one fish fewer.
             s.fishLeft = 2, s.tilt = -22, s.dx = -4, s.eyes = Eyes::Closed, s.mouth = Mouth::Open;
         }},
        {"eat_chew",
         [](Pose& s) { s.fishLeft = 1, s.eyes = Eyes::Happy, s.mouth = Mouth::Cat, s.tilt = -3; }},
        {"eat_bite2",
         [](Pose& s) {
             s.fishLeft = 1, s.tilt = -22, s.dx = -4, s.eyes = Eyes::Closed, s.mouth = Mouth::Open;
         }},
        {"eat_chew2",
         [](Pose& s) { s.fishLeft = 0, s.eyes = Eyes::Happy, s.mouth = Mouth::Cat, s.tilt = -2; }},
        {"eat_lick",
         [](Pose& s) {
             s.fishLeft = 0, s.eyes = Eyes::Happy, s.mouth = Mouth::Tongue, s.heart = true;
         }},
        {"yawn",
         [](Pose& s) {
             s.eyes = Eyes::Closed, s.mouth = Mouth::Wide, s.sy = 1.04, s.earL = 14, s.earR = 14;
         }},
        {"sleep1",
         [](Pose& s) {
             // Curling hides the paws, turns the tail to 48 and flattens the body to 0.9, and the
             // Z phase rises 0, 1, 2 across the three sleep frames.
             s.eyes = Eyes::Closed, s.curled = true, s.zzz = 0, s.earL = 10, s.earR = 10;
         }},
        {"sleep2",
         [](Pose& s) {
             s.eyes = Eyes::Closed, s.curled = true, s.zzz = 1, s.sx = 1.03, s.sy = 0.975,
             s.earL = 10, s.earR = 10;
         }},
        {"sleep3",
         [](Pose& s) {
             s.eyes = Eyes::Closed, s.curled = true, s.zzz = 2, s.sx = 1.02, s.sy = 0.985,
             s.earL = 10, s.earR = 10;
         }},
        {"play_ready",
         [](Pose& s) {
             // Yarn positions are frame points, so the ball moves between play frames on its own
             // and is not carried by the kitten's dx.
             s.yarn = true, s.yarnAt = {128, 132}, s.lookX = 1, s.lookY = 1, s.sx = 1.06,
             s.sy = 0.92, s.tail = 24;
         }},
        {"play_bat",
         [](Pose& s) {
             s.yarn = true, s.yarnAt = {134, 128}, s.pawR = 0.55, s.eyes = Eyes::Wide, s.lookX = 1,
             s.lookY = 1, s.tilt = 6, s.tail = -10;
         }},
        {"play_pounce",
         [](Pose& s) {
             // With dy -18, Render shrinks the shadow to 0.85 of full size, while dx moves it 10
             // right along with the kitten.
             s.yarn = true, s.yarnAt = {122, 118}, s.dy = -18, s.dx = 10, s.tilt = 10,
             s.feetUp = true, s.pawL = 0.6, s.pawR = 0.6, s.eyes = Eyes::Wide, s.lookX = 1,
             s.lookY = 1, s.tail = 30;
         }},
        {"play_roll",
         [](Pose& s) {
             // This yarn point at (80, 30) lies above the kitten's head, which reaches up to about
             // y 58.
             s.yarn = true, s.yarnAt = {80, 30}, s.tilt = -14, s.pawL = 0.9, s.pawR = 0.9,
             s.eyes = Eyes::Happy, s.mouth = Mouth::Open, s.tail = 30;
         }},
        {"play_catch",
         [](Pose& s) {
             s.yarn = true, s.yarnAt = {80, 88}, s.pawL = 0.75, s.pawR = 0.75, s.eyes = Eyes::Happy,
             s.mouth = Mouth::Wide, s.sparkle = true, s.tail = 18;
         }},
        {"fetch_think",
         [](Pose& s) { s.lookX = 1, s.lookY = -1, s.tilt = 6, s.earR = 12, s.sweat = true; }},
        {"fetch_run1",
         [](Pose& s) {
             s.dx = -10, s.dy = -6, s.tilt = -10, s.feetUp = true, s.pawR = 0.3, s.tail = 30,
             s.lookX = -1;
         }},
        {"fetch_run2",
         [](Pose& s) {
             s.dx = -12, s.tilt = -6, s.sx = 1.06, s.sy = 0.94, s.tail = 10, s.lookX = -1;
         }},
        {"fetch_far",
         [](Pose& s) {
             // Here the pose's own shadow factor of 0.8 combines with the lift of dy -10, giving
             // 0.8 × (1 - 0.5/6) ≈ 0.73.
             s.dx = -16, s.dy = -10, s.tilt = -9, s.feetUp = true, s.pawL = 0.4, s.tail = 34,
             s.lookX = -1, s.shadow = 0.8;
         }},
        {"fetch_back1",
         [](Pose& s) {
             // The fish is drawn inside DrawMouth, so it follows the kitten's tilt and offset,
             // unlike the plate and the pile.
             s.dx = -14, s.dy = -6, s.tilt = 8, s.feetUp = true, s.fishInMouth = true, s.lookX = 1,
             s.tail = 20;
         }},
        {"fetch_back2",
         [](Pose& s) { s.dx = -4, s.tilt = 4, s.fishInMouth = true, s.lookX = 1, s.tail = 8; }},
        {"fetch_show",
         [](Pose& s) {
             // The pile is drawn at fixed points at the lower right, in front of where the kitten
             // sits, and does not move with her pose.
             s.fishPile = true, s.eyes = Eyes::Happy, s.mouth = Mouth::Open, s.pawR = 0.7,
             s.sparkle = true, s.tail = 24;
         }},
        {"wash1",
         [](Pose& s) {
             // Raising the paw fully sets raise to 1, which puts it at (-8.8, -40) beside the
             // muzzle, since the wave target applies only to the right paw.
             s.pawL = 1, s.eyes = Eyes::Closed, s.mouth = Mouth::Tongue, s.tilt = -8, s.earL = 10;
         }},
        {"wash2",
         [](Pose& s) { s.pawL = 0.85, s.eyes = Eyes::Closed, s.mouth = Mouth::Cat, s.tilt = -12; }},
        {"stretch",
         [](Pose& s) {
             // Sx 1.14 and sy 0.86 widen and lower the kitten about the feet point, so her base
             // stays on the ground.
             s.sx = 1.14, s.sy = 0.86, s.pawL = 0.2, s.pawR = 0.2, s.eyes = Eyes::Closed,
             s.mouth = Mouth::Open, s.tail = 36, s.earL = 12, s.earR = 12;
         }},
        {"tail1", [](Pose& s) { s.tail = 26, s.lookX = 0.8, s.lookY = 0.6; }},
        {"tail2", [](Pose& s) { s.tail = -18, s.lookX = 0.8, s.lookY = 0.6, s.tilt = 2; }},
        {"purr1", [](Pose& s) { s.eyes = Eyes::Happy, s.purr = 0, s.sx = 1.02, s.sy = 0.98; }},
        {"purr2", [](Pose& s) { s.eyes = Eyes::Happy, s.purr = 1, s.tail = 10; }},
    };

    // Each frame starts from a fresh default Pose, so nothing carries over between frames. The
    // first write that fails stops the run with exit code 1, and files already written stay in
    // place.
    for (const Frame& f : frames) {
        Pose pose;
        f.pose(pose);
        const QString path =
            out + QLatin1Char('/') + QLatin1String(f.name) + QStringLiteral(".png");
        if (!Render(pose, ratio).save(path, "PNG")) {
            std::fprintf(stderr, "kitten-draw: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
