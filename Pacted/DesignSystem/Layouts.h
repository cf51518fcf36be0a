#pragma once

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtWidgets/QLayout>

#include <vector>

namespace pacted::ds {

// Children on one horizontal rail (progress 0) or wrapped into rows no wider
// than the wrap width (progress 1); in between they first move down into
// their rows, then sideways into their columns.
struct RailPlacement
{
    std::vector<QPointF> line;
    std::vector<QPointF> wrapped;
    QSizeF lineSize;
    QSizeF wrappedSize;

    static RailPlacement make(const std::vector<QSizeF> &sizes, double wrapWidth, double horizontalSpacing,
                              double verticalSpacing);
    QPointF position(size_t index, double progress) const;
    QSizeF size(double progress) const;
    int wrappedRowCount() const;
    // Vertical and horizontal phase factors of a progress.
    static double verticalFactor(double progress);
    static double horizontalFactor(double progress);
    friend bool operator==(const RailPlacement &, const RailPlacement &) = default;
};

// Items flowing left to right, wrapping onto new lines; a child wider than
// the container is narrowed to it and takes a line of its own.
struct WrapPlacement
{
    std::vector<QRectF> frames;
    QSizeF size;

    // `ideal` gives a child's ideal size; `narrowed(width)` its size when
    // offered that width. Width < 0 means an open width.
    static WrapPlacement make(size_t count, const std::function<QSizeF(size_t)> &ideal,
                              const std::function<QSizeF(size_t, double)> &narrowed, double width,
                              double horizontalSpacing, double verticalSpacing);
};

// A layout holding a plain list of items, in order.
class ItemListLayout : public QLayout
{
    Q_OBJECT
public:
    using QLayout::QLayout;
    ~ItemListLayout() override;
    void addItem(QLayoutItem *item) override { m_items.push_back(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

protected:
    std::vector<QLayoutItem *> m_items;
};

// The layouts over widgets. No caches: every pass measures every child once.
class DensifyingRailLayout : public ItemListLayout
{
    Q_OBJECT
public:
    DensifyingRailLayout(double wrapWidth, double horizontalSpacing, double verticalSpacing, QWidget *parent = nullptr);

    double progress() const { return m_progress; }
    void setProgress(double progress);

    QSize sizeHint() const override;
    QSize minimumSize() const override { return sizeHint(); }
    void setGeometry(const QRect &rect) override;

private:
    RailPlacement placement() const;
    double m_progress = 0;
    double m_wrapWidth, m_hs, m_vs;
};

// Shows its first child at full width and reports a height that grows with
// progress (0 nothing, 1 the child's full height). It does not clip.
class ProgressiveRevealLayout : public ItemListLayout
{
    Q_OBJECT
public:
    explicit ProgressiveRevealLayout(QWidget *parent = nullptr);

    double progress() const { return m_progress; }
    void setProgress(double progress);
    // Reported size for a child's size at a progress.
    static QSizeF revealedSize(const QSizeF &child, double progress);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    double m_progress = 0;
};

class WrapLayout : public ItemListLayout
{
    Q_OBJECT
public:
    WrapLayout(double horizontalSpacing, double verticalSpacing, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    WrapPlacement place(double width) const;
    double m_hs, m_vs;
};

// Geometry constants.
namespace Radius {
inline constexpr double xs = 8, sm = 11, md = 14, lg = 18, xl = 22, xxl = 28, sheet = 55, capsule = 999;
} // namespace Radius
namespace Space {
inline constexpr double xxs = 4, xs = 8, sm = 12, md = 16, lg = 24, xl = 32, xxl = 48, xxxl = 64;
} // namespace Space

namespace TodayCardLayout {
// floor((w - 48 - 16) / 3)
double columnWidth(double available);
// min(w - 72, 720)
double pageWidth(double available);
} // namespace TodayCardLayout

} // namespace pacted::ds
