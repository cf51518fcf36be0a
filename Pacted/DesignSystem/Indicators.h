#pragma once

#include "Pacted/DesignSystem/Motion.h"
#include "Pacted/DesignSystem/Palettes.h"

#include <QtWidgets/QWidget>

#include <functional>

namespace pacted::ds {

// "The assistant is working": sparkles and a short label with a soft
// highlight sweeping across its letters every 1.45 s; a changed label
// crossfades. Under reduce motion: no sweep, nothing animates.
class ThinkingIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ThinkingIndicator(const QString &label, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    bool isSweeping() const;
    // The band's geometry for a label width w at sweep phase 0...1:
    // width 0.55 w, left edge from -0.55 w to w.
    static std::pair<double, double> band(double labelWidth, double phase);
    double sweepPhase() const { return m_sweep.value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void startSweep();
    QRectF labelRect() const;

    QString m_label;
    QString m_previous;
    AnimatedValue m_sweep{0};
    AnimatedValue m_crossfade{1};
    bool m_sweeping = false;
};

// A tip attached to a control as a popover whose arrow stays on its bottom
// edge (the tip sits above the anchor). Closing it by any means reports
// dismissed() (the presenter's flag goes back to false).
class TipPopover : public QWidget
{
    Q_OBJECT
public:
    TipPopover(QWidget *content, QWidget *anchor);

    // Shows the tip above the anchor's rectangle.
    void present();
    static constexpr double arrowHeight = 8;

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_anchor;
};

// A slot that shows one of several contents and crossfades when its key
// changes; its height follows the incoming content, and the outgoing content
// below the new bottom edge fades over 24 px.
class SlotCrossfade : public QWidget
{
    Q_OBJECT
public:
    using Factory = std::function<QWidget *(const QString &key)>;
    static constexpr double fadeHeight = 24;

    SlotCrossfade(const QString &key, Factory factory, Motion animation, QWidget *parent = nullptr);

    QString key() const { return m_key; }
    void setKey(const QString &key);
    QWidget *current() const { return m_current; }
    QWidget *outgoing() const { return m_outgoing; }

    // The slot's height: the last layer whose key is current decides; none 0.
    static double heightFor(const std::vector<std::pair<QString, double>> &layers, const QString &current);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    QString m_key;
    Factory m_factory;
    Motion m_animation;
    QWidget *m_current = nullptr;
    QWidget *m_outgoing = nullptr;
    AnimatedValue m_mix{1};
};

// Draws up to three shadow layers of `path` (more are ignored), each of its
// colour, radius blur x 0.5 and offset.
void paintShadowLayers(QPainter &painter, const QPainterPath &path, const std::vector<ShadowLayer> &layers,
                       Appearance appearance);

} // namespace pacted::ds
