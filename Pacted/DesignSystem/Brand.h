#pragma once

#include "Pacted/DesignSystem/Motion.h"

#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

namespace pacted::ds {

// The product's identity, drawn by us as vector artwork in the design's
// proportions: the seal (flat, or dimensional from 36 px up), the wordmark
// (ink, navy or white; automatic follows the appearance), the lockup of seal
// and name, and the lockup's entrance.
namespace Brand {
enum class SealStyle { automatic, flat, dimensional };
enum class WordmarkTone { automatic, ink, navy, white };

// The artwork named as the asset names of the design.
QString sealAsset(SealStyle style, double size);
QString wordmarkAsset(WordmarkTone tone, bool darkAppearance);
QString lockupAsset(bool reversed);
// Where the wordmark's baselines sit, as a fraction of its drawn height.
double wordmarkBaselineRatio(const QString &asset);
// Width : height of the wordmark and of the lockup artwork.
double wordmarkAspect();
double lockupAspect();

void paintSeal(QPainter &painter, const QRectF &rect, bool dimensional);
void paintWordmark(QPainter &painter, const QRectF &rect, const QColor &color);
void paintLockup(QPainter &painter, const QRectF &rect, bool reversed);
} // namespace Brand

class BrandMark : public QWidget
{
    Q_OBJECT
public:
    BrandMark(double size, Brand::SealStyle style, QWidget *parent = nullptr);
    QString asset() const { return Brand::sealAsset(m_style, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_size;
    Brand::SealStyle m_style;
};

class BrandWordmark : public QWidget
{
    Q_OBJECT
public:
    BrandWordmark(double width, Brand::WordmarkTone tone, QWidget *parent = nullptr);
    QString asset() const;
    // Baseline from the top, for rows aligned on text baselines.
    double baseline() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Brand::WordmarkTone m_tone;
};

class BrandLockup : public QWidget
{
    Q_OBJECT
public:
    BrandLockup(double width, bool reversed, QWidget *parent = nullptr);
    void setReversed(bool reversed);
    QString asset() const { return Brand::lockupAsset(m_reversed); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_reversed;
};

// The lockup fading in while growing from 96 % on first appearance (a spring
// of response 0.56, critically damped); with reduce motion it shows at once.
class BrandReveal : public QWidget
{
    Q_OBJECT
public:
    explicit BrandReveal(double width, QWidget *parent = nullptr);
    bool isVisibleState() const { return m_visible; }
    double drawnOpacity() const { return m_progress.value(); }
    double drawnScale() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_visible = false;
    bool m_reducedAtReveal = false;
    AnimatedValue m_progress{0};
};

} // namespace pacted::ds
