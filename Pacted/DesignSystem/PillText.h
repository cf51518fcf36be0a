#pragma once

#include "Pacted/DesignSystem/Motion.h"

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

namespace pacted::ds {

// The text inside pills and chips: at most 8 lines, shrinking down to 60 % of
// its size before the last line is cut; the width is what the container
// offers, the height grows to fit.
namespace PillTextPolicy {
inline constexpr int lineLimit = 8;
inline constexpr double minimumScaleFactor = 0.6;

struct Fit
{
    double scale = 1;   // of the font's size
    int lines = 0;      // lines drawn
    bool truncated = false;
    double height = 0;
};
Fit fit(const QString &text, const QFont &font, double width);
} // namespace PillTextPolicy

class PillText : public QWidget
{
    Q_OBJECT
public:
    PillText(const QString &text, const QFont &font, Qt::Alignment alignment = Qt::AlignLeft, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // The caller sets the colour (the palette's WindowText by default).
    void setColor(const QColor &color);
    PillTextPolicy::Fit currentFit() const { return PillTextPolicy::fit(m_text, font(), width()); }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Qt::Alignment m_alignment;
    std::optional<QColor> m_color;
};

// A faint "+1" that rises 11 px and fades each time its trigger changes;
// with reduce motion it keeps its place but is never seen.
namespace WhisperEnvelope {
inline constexpr double duration = 0.9;
inline constexpr double fadeInFraction = 0.3;
inline constexpr double peakOpacity = 0.55;
inline constexpr double rise = -11;
inline constexpr double fadeInDuration = duration * fadeInFraction;
inline constexpr double fadeOutDuration = duration - fadeInDuration;
struct State
{
    double opacity = 0;
    double y = 0;
};
// The state `seconds` after a bump.
State at(double seconds);
} // namespace WhisperEnvelope

class PlusOneWhisper : public QWidget
{
    Q_OBJECT
public:
    explicit PlusOneWhisper(QWidget *parent = nullptr);
    void setFire(int fire);
    WhisperEnvelope::State state() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_fire = 0;
    AnimatedValue m_time{WhisperEnvelope::duration};
};

} // namespace pacted::ds
