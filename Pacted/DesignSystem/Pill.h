#pragma once

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Motion.h"

#include <QtWidgets/QAbstractButton>

class QPainterPath;

namespace pacted::ds {

// A small secondary action drawn as a capsule with a short semibold label.
class PillButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Tone { tone, outline, quiet };
    enum class Size { regular, small };

    PillButton(const QString &text, Tone tone, Size size, QWidget *parent = nullptr);

    Tone tone() const { return m_tone; }
    Size pillSize() const { return m_size; }
    void setSymbol(const QString &symbol);
    bool isHovering() const { return m_hovering; }
    // The tone's wash over the surface (0.08, 0.13 while hovering).
    double washOpacity() const { return m_wash.value(); }

    struct Insets
    {
        double fontPx, horizontal, vertical;
    };
    static Insets insets(Tone tone, Size size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    QRectF labelRect(const QRectF &content) const;
    int labelHeight(int textWidth) const;
    void setHovering(bool hovering);

    Tone m_tone;
    Size m_size;
    QString m_symbol;
    bool m_hovering = false;
    AnimatedValue m_wash{0.08};
};

// One look for every settings switch: the label, then the switch tinted with
// inkAccentColor when on. The adaptive form stacks the switch under the label
// (8 apart) for accessibility text sizes, else sits beside it (12 apart); the
// whole row is the tap target and assistive technology meets one switch.
class SwitchToggle : public QAbstractButton
{
    Q_OBJECT
public:
    explicit SwitchToggle(const QString &label, QWidget *parent = nullptr);

    void setStacked(bool stacked);
    bool isStacked() const { return m_stacked; }
    // The switch's own rectangle inside the row.
    QRectF switchRect() const;
    double knobPosition() const { return m_knob.value(); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    bool m_stacked = false;
    AnimatedValue m_knob{0.0};
};

// The system glass material has no counterpart on Linux desktops: a glass
// surface is drawn as the translucent glass fill with a highlight edge, and
// the interactive variant brightens while hovered or pressed.
enum class GlassStyle { regular, interactive };
void paintGlass(QPainter &painter, const QPainterPath &shape, GlassStyle style, Appearance appearance,
                bool hovered = false, bool pressed = false);

// A plain widget that paints itself as glass in a capsule or rounded shape.
class GlassSurface : public QWidget
{
    Q_OBJECT
public:
    explicit GlassSurface(GlassStyle style, double radius = 999, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    GlassStyle m_style;
    double m_radius;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The quiet and strong glyph colours that small icon buttons step between.
namespace HoverStep {
inline QColor rest(Appearance a) { return color(Token::textSubtle, a); }
inline QColor hover(Appearance a) { return color(Token::colorInk, a); }
} // namespace HoverStep

} // namespace pacted::ds
