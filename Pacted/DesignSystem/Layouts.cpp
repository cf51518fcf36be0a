#include "Pacted/DesignSystem/Layouts.h"

#include <QtWidgets/QWidget>

#include <cmath>
#include <limits>
#include <set>

namespace pacted::ds {

RailPlacement RailPlacement::make(const std::vector<QSizeF> &sizes, double wrapWidth, double hs, double vs)
{
    RailPlacement p;
    double x = 0, tallest = 0;
    for (const QSizeF &s : sizes) {
        p.line.emplace_back(x, 0);
        x += s.width() + hs;
        tallest = std::max(tallest, s.height());
    }
    p.lineSize = QSizeF(std::max(0.0, x - hs), tallest);

    const double limit = wrapWidth > 0 ? wrapWidth : std::numeric_limits<double>::infinity();
    double wx = 0, rowTop = 0, rowHeight = 0, right = 0;
    for (const QSizeF &s : sizes) {
        if (wx > 0 && wx + s.width() > limit) {
            rowTop += rowHeight + vs;
            wx = 0;
            rowHeight = 0;
        }
        p.wrapped.emplace_back(wx, rowTop);
        right = std::max(right, wx + s.width());
        wx += s.width() + hs;
        rowHeight = std::max(rowHeight, s.height());
    }
    p.wrappedSize = sizes.empty() ? QSizeF(0, 0) : QSizeF(right, rowTop + rowHeight);
    return p;
}

namespace {
double clampedProgress(double p) { return std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0); }
} // namespace

double RailPlacement::verticalFactor(double progress) { return std::min(1.0, 2 * clampedProgress(progress)); }

double RailPlacement::horizontalFactor(double progress)
{
    return std::clamp(2 * (clampedProgress(progress) - 0.5), 0.0, 1.0);
}

QPointF RailPlacement::position(size_t i, double progress) const
{
    const double v = verticalFactor(progress), h = horizontalFactor(progress);
    return QPointF(line[i].x() + h * (wrapped[i].x() - line[i].x()), line[i].y() + v * (wrapped[i].y() - line[i].y()));
}

QSizeF RailPlacement::size(double progress) const
{
    const double v = verticalFactor(progress), h = horizontalFactor(progress);
    return QSizeF(lineSize.width() + h * (wrappedSize.width() - lineSize.width()),
                  lineSize.height() + v * (wrappedSize.height() - lineSize.height()));
}

int RailPlacement::wrappedRowCount() const
{
    std::set<double> rows;
    for (const QPointF &p : wrapped)
        rows.insert(p.y());
    return int(rows.size());
}

WrapPlacement WrapPlacement::make(size_t count, const std::function<QSizeF(size_t)> &ideal,
                                  const std::function<QSizeF(size_t, double)> &narrowed, double width, double hs, double vs)
{
    const double L = width >= 0 ? width : std::numeric_limits<double>::infinity();
    WrapPlacement out;
    double lineWidth = 0, lineHeight = 0, widest = 0, total = 0;
    double x = 0, y = 0;
    for (size_t i = 0; i < count; ++i) {
        QSizeF s = ideal(i);
        if (std::isfinite(L) && s.width() > L) {
            const QSizeF again = narrowed(i, L);
            s = QSizeF(std::min(again.width(), L), again.height());
        }
        if (lineWidth > 0 && lineWidth + s.width() > L) {
            widest = std::max(widest, lineWidth - hs);
            total += lineHeight + vs;
            y += lineHeight + vs;
            lineWidth = 0;
            lineHeight = 0;
            x = 0;
        }
        out.frames.emplace_back(QPointF(x, y), s);
        lineWidth += s.width() + hs;
        x += s.width() + hs;
        lineHeight = std::max(lineHeight, s.height());
    }
    total += lineHeight;
    widest = std::max(widest, lineWidth - hs);
    out.size = QSizeF(std::isfinite(L) ? L : (widest > 0 ? widest : 0), total);
    return out;
}

ItemListLayout::~ItemListLayout()
{
    for (QLayoutItem *item : m_items)
        delete item;
}

QLayoutItem *ItemListLayout::itemAt(int i) const { return i >= 0 && i < count() ? m_items[size_t(i)] : nullptr; }

QLayoutItem *ItemListLayout::takeAt(int i)
{
    if (i < 0 || i >= count())
        return nullptr;
    QLayoutItem *item = m_items[size_t(i)];
    m_items.erase(m_items.begin() + i);
    return item;
}

namespace {

QSizeF idealOf(QLayoutItem *item)
{
    const QSize s = item->sizeHint();
    return QSizeF(s);
}

} // namespace

DensifyingRailLayout::DensifyingRailLayout(double wrapWidth, double hs, double vs, QWidget *parent)
    : ItemListLayout(parent)
    , m_wrapWidth(wrapWidth)
    , m_hs(hs)
    , m_vs(vs)
{
    setContentsMargins(0, 0, 0, 0);
}

void DensifyingRailLayout::setProgress(double progress)
{
    m_progress = progress;
    invalidate();
    if (QWidget *w = parentWidget())
        w->updateGeometry();
}


RailPlacement DensifyingRailLayout::placement() const
{
    std::vector<QSizeF> sizes;
    for (QLayoutItem *item : m_items)
        sizes.push_back(idealOf(item));
    return RailPlacement::make(sizes, m_wrapWidth, m_hs, m_vs);
}

QSize DensifyingRailLayout::sizeHint() const { return placement().size(m_progress).toSize(); }

void DensifyingRailLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const RailPlacement p = placement();
    for (size_t i = 0; i < m_items.size(); ++i) {
        const QPointF at = p.position(i, m_progress);
        m_items[i]->setGeometry(QRect(rect.topLeft() + at.toPoint(), m_items[i]->sizeHint()));
    }
}

ProgressiveRevealLayout::ProgressiveRevealLayout(QWidget *parent)
    : ItemListLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

void ProgressiveRevealLayout::setProgress(double progress)
{
    m_progress = progress;
    invalidate();
    if (QWidget *w = parentWidget())
        w->updateGeometry();
}

QSizeF ProgressiveRevealLayout::revealedSize(const QSizeF &child, double progress)
{
    return QSizeF(child.width(), child.height() * clampedProgress(progress));
}


QSize ProgressiveRevealLayout::sizeHint() const
{
    if (m_items.empty())
        return QSize(0, 0);
    return revealedSize(idealOf(m_items.front()), m_progress).toSize();
}

int ProgressiveRevealLayout::heightForWidth(int width) const
{
    if (m_items.empty())
        return 0;
    QLayoutItem *first = m_items.front();
    const int h = first->hasHeightForWidth() ? first->heightForWidth(width) : first->sizeHint().height();
    return int(std::round(h * clampedProgress(m_progress)));
}

void ProgressiveRevealLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (m_items.empty())
        return;
    QLayoutItem *first = m_items.front();
    const int h = first->hasHeightForWidth() ? first->heightForWidth(rect.width()) : first->sizeHint().height();
    first->setGeometry(QRect(rect.topLeft(), QSize(rect.width(), h)));
}

WrapLayout::WrapLayout(double hs, double vs, QWidget *parent)
    : ItemListLayout(parent)
    , m_hs(hs)
    , m_vs(vs)
{
    setContentsMargins(0, 0, 0, 0);
}


WrapPlacement WrapLayout::place(double width) const
{
    return WrapPlacement::make(
        m_items.size(), [this](size_t i) { return idealOf(m_items[i]); },
        [this](size_t i, double w) {
            QLayoutItem *item = m_items[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(int(w)) : item->sizeHint().height();
            return QSizeF(w, h);
        },
        width, m_hs, m_vs);
}

QSize WrapLayout::sizeHint() const { return place(-1).size.toSize(); }

QSize WrapLayout::minimumSize() const
{
    QSize s;
    for (QLayoutItem *item : m_items)
        s = s.expandedTo(item->minimumSize());
    return s;
}

int WrapLayout::heightForWidth(int width) const { return int(std::ceil(place(width).size.height())); }

void WrapLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const WrapPlacement p = place(rect.width());
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setGeometry(p.frames[i].translated(rect.topLeft()).toRect());
}

namespace TodayCardLayout {
double columnWidth(double w) { return std::floor((w - 48 - 16) / 3); }
double pageWidth(double w) { return std::min(w - 72, 720.0); }
} // namespace TodayCardLayout

} // namespace pacted::ds
