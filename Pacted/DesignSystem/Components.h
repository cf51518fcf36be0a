#pragma once

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Motion.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

#include <optional>

namespace pacted::ds {

// Small shared components of many surfaces. Colours come as tokens so they
// follow the widget's appearance.

// A ring: the track circle and, from twelve o'clock clockwise, the progress
// arc (clamped to 0...1). Progress changes ride an overshoot curve over
// 0.24 s (none under reduce motion). With increased contrast the track is
// ink at 25 %.
class RingProgress : public QWidget
{
    Q_OBJECT
public:
    RingProgress(double progress, double size, double lineWidth, Token tint, Token track, QWidget *parent = nullptr);
    void setProgress(double progress);
    double drawnProgress() const { return m_drawn.value(); }
    QColor trackColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size, m_lineWidth;
    Token m_tint, m_track;
    AnimatedValue m_drawn{0};
};

// A capsule bar: the track over the full width and the tint over
// width x progress (clamped). No animation.
class ProgressTrack : public QWidget
{
    Q_OBJECT
public:
    ProgressTrack(double progress, double height, Token tint, Token track, QWidget *parent = nullptr);
    void setProgress(double progress);
    double progress() const { return m_progress; }
    static double fillWidth(double width, double progress);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_progress, m_height;
    Token m_tint, m_track;
};

// An area's colour dot.
class AreaDot : public QWidget
{
    Q_OBJECT
public:
    AreaDot(const std::optional<QString> &area, double size, QWidget *parent = nullptr);
    QColor dotColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_area;
    double m_size;
};

// A tinted chip: 11.5 semibold text on its colour at 12 %.
class Chip : public QWidget
{
    Q_OBJECT
public:
    Chip(const QString &text, const QColor &color, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QColor m_color;
};

// A selectable filter pill (icon only, or an optional check mark and the
// title), pressable at 0.97.
class FilterPill : public QAbstractButton
{
    Q_OBJECT
public:
    FilterPill(const QString &title, const std::optional<QString> &symbol, bool iconOnly, bool showsSelectionMark,
               bool selected, QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The icon-only form needs a symbol; without one it shows the title.
    bool drawsIconOnly() const { return m_iconOnly && m_symbol.has_value(); }
    bool drawsSelectionMark() const { return m_showsMark && m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void updateAccessibility();
    std::optional<QString> m_symbol;
    bool m_iconOnly, m_showsMark, m_selected;
};

// A one-line hint for an empty place: a light symbol and muted text.
class EmptyHint : public QWidget
{
    Q_OBJECT
public:
    EmptyHint(const QString &symbol, const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol, m_text;
};

// The hover treatment of clickable rows: a rounded soft fill (60 %) behind
// the row while the pointer is over it, and the pointing hand when the row
// navigates. Attach once per row; the fill is a backdrop child under the
// row's content.
class RowHover : public QObject
{
    Q_OBJECT
public:
    static RowHover *attach(QWidget *row, bool navigates, double radius);
    bool isHovering() const { return m_hovering; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RowHover(QWidget *row, bool navigates, double radius);
    void setHovering(bool hovering);
    QWidget *m_row;
    QWidget *m_backdrop;
    bool m_navigates;
    double m_radius;
    bool m_hovering = false;
};

// The two call-to-action buttons: a filled ink button (15 semibold, ground
// text, 12/24 insets, radius 18) and a soft secondary one (14 semibold, ink
// text, 10/16 insets, radius 14); both pressable at 0.97.
class ActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { primary, secondary };
    ActionButton(Kind kind, const QString &title, const std::optional<QString> &symbol = std::nullopt,
                 bool fullWidth = false, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    Kind m_kind;
    std::optional<QString> m_symbol;
};

// Draws a shadow stack under a sibling widget, outside its rectangle: a
// widget behind the target, grown by the shadows' reach, following it.
class ShadowUnderlay : public QWidget
{
    Q_OBJECT
public:
    struct Layer
    {
        QColor color; // resolved per appearance by the caller's function
        double radius;
        double y;
    };
    using Layers = std::function<QList<Layer>(Appearance)>;
    ShadowUnderlay(QWidget *target, double cornerRadius, Layers layers);
    void setCornerRadius(double radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    QPointer<QWidget> m_target;
    double m_radius;
    Layers m_layers;
    int m_reach = 48;
    QList<QPointer<QWidget>> m_watched;
    bool m_pending = false;
};

// A surface container: padding, full width, card surface, rounded corners
// (28 when raised), a hairline (a 1 px ink line at 55 % with increased
// contrast) and two soft shadows.
class Card : public QWidget
{
    Q_OBJECT
public:
    Card(double padding, double radius, bool raised, QWidget *parent = nullptr);
    ~Card() override;
    // The content goes into this widget's layout.
    QWidget *body() const { return const_cast<Card *>(this); }
    double cornerRadius() const { return m_raised ? 28 : m_radius; }
    struct Shadow
    {
        QColor color;
        double radius, y;
    };
    static Shadow contactShadow(Appearance appearance, bool raised);
    static Shadow ambientShadow(Appearance appearance, bool raised);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_radius;
    bool m_raised;
    QPointer<ShadowUnderlay> m_shadow;
};

// A section heading row: the eyebrow title and, when both a title and an
// action are given, a small hoverable action button at the trailing end.
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    SectionHeader(const QString &title, const std::optional<QString> &actionTitle = std::nullopt,
                  std::function<void()> action = {}, QWidget *parent = nullptr);
    // Present only with both an action title and an action.
    QAbstractButton *actionButton() const { return m_action; }

private:
    QAbstractButton *m_action = nullptr;
};

} // namespace pacted::ds
