#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>

#include <optional>

class QVBoxLayout;

namespace pacted::ds {

// The title block of a surface: the title in the light title face at 34 px,
// tracked for display; a subtitle beside it (last baselines aligned, 12
// apart) when both fit the width, else under it (2 apart). Each text keeps
// one line at its ideal width.
class SurfaceTitleBlock : public QWidget
{
    Q_OBJECT
public:
    SurfaceTitleBlock(const QString &title, const std::optional<QString> &subtitle, QWidget *parent = nullptr);
    bool isStacked() const { return m_stacked; }
    // Beside when title + 12 + subtitle fit the width.
    static bool fitsBeside(double titleWidth, double subtitleWidth, double available);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double titleWidth() const;
    double subtitleWidth() const;
    QString m_title;
    std::optional<QString> m_subtitle;
    QFont m_titleFont;
    QFont m_subtitleFont;
    bool m_stacked = false;
};

// The shared page frame of the main window's surfaces: one vertically
// scrolling column, at most `maxWidth` wide at the leading side (32 px
// margins), starting with the title block (when there is a title) and going
// on with the caller's content, on the canvas, with the application's
// scroller. It can reveal the focused control and scroll to a named element.
class SurfaceScaffold : public QScrollArea
{
    Q_OBJECT
public:
    struct Options
    {
        std::optional<QString> title;
        std::optional<QString> subtitle;
        double firstCardClearance = 16;
        double maxWidth = 760;
        bool revealsKeyboardFocus = false;
    };
    explicit SurfaceScaffold(const Options &options, QWidget *parent = nullptr);

    // The column's layout; the caller adds its content here.
    QVBoxLayout *content() const { return m_content; }
    QWidget *column() const { return m_column; }
    // Scrolls the element whose objectName is `id` to the centre whenever a
    // value is given (also the first one); absent leaves the position.
    void setScrollTarget(const std::optional<QString> &id);
    SurfaceTitleBlock *titleBlock() const { return m_titleBlock; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void scrollToTarget();
    void layoutColumn();
    Options m_options;
    QWidget *m_page;
    QWidget *m_column;
    QVBoxLayout *m_content;
    SurfaceTitleBlock *m_titleBlock = nullptr;
    std::optional<QString> m_target;
};

// The canvas with a faint radial glow from the top trailing corner, behind
// full-window screens (sign-in, onboarding).
class SurfaceGlowBackground : public QWidget
{
    Q_OBJECT
public:
    explicit SurfaceGlowBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace pacted::ds
