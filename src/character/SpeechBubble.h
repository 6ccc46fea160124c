#pragma once
// What the character says, in a bubble beside it. It stays longer for a
// longer text, closes on a click and follows the figure when it is dragged.

#include <QPainterPath>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QTimer>
#include <QWidget>

namespace zuzu::character {

class SpeechBubble : public QWidget {
    Q_OBJECT
public:
    SpeechBubble();

    // Shows the text with its tail at the anchor (screen coordinates).
    void Say(const QString& text, QPoint anchor);
    // Keeps the tail on the anchor while the figure moves.
    void Follow(QPoint anchor);
    const QString& Text() const { return text_; }
    // How long a text stays, in milliseconds.
    static int DisplayMs(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void Layout(QPoint anchor);

    QString text_;
    QStringList lines_;
    QSize textSize_;
    QPainterPath shape_; // body and tail, in window coordinates
    QRect textRect_;
    QTimer hideTimer_;
};

} // namespace zuzu::character
