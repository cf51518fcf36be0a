#include "Pacted/SyncStatus/MacSyncStatusHost.h"

#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Motion.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/Theme.h"
#include "Pacted/SyncStatus/MacSyncReviewSheet.h"
#include "Pacted/SyncStatus/MacSyncStatusModel.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace pacted {

namespace {

constexpr int iconPx = 11;
constexpr double textPx = 15;

QString symbolName(const QString &name)
{
    // Named through ds::sym so the symbol check finds every name drawn here.
    static const QStringList known{ds::sym("desktopcomputer"), ds::sym("arrow.triangle.2.circlepath"),
                                   ds::sym("arrow.triangle.2.circlepath.circle.fill"), ds::sym("exclamationmark.icloud"),
                                   ds::sym("exclamationmark.triangle.fill")};
    return known.contains(name) ? name : QString();
}

} // namespace

// --- row ------------------------------------------------------------------------------

MacSyncBannerRowView::MacSyncBannerRowView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shell.syncStatus.row"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 7, 16, 7);
    layout->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(iconPx + 2, iconPx + 2);
    m_icon->setAccessibleName(QString());
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("shell.syncStatus.text"));
    m_text->setWordWrap(true);
    m_text->setFont(ds::sans(textPx));
    m_text->setTextFormat(Qt::PlainText);
    m_action = new QPushButton(this);
    m_action->setFlat(true);
    m_action->setFont(ds::sans(textPx, QFont::DemiBold));
    m_action->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_text, 1, Qt::AlignVCenter);
    layout->addSpacing(12);
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_row.action == MacSyncBannerRow::Action::review)
            emit reviewPressed();
        else if (m_row.action == MacSyncBannerRow::Action::retry)
            emit retryPressed();
    });
}

void MacSyncBannerRowView::setRow(const MacSyncBannerRow &row)
{
    m_row = row;
    m_text->setText(row.text);
    m_text->setAccessibleName(row.text);
    switch (row.action) {
    case MacSyncBannerRow::Action::none:
        m_action->hide();
        break;
    case MacSyncBannerRow::Action::retry:
        m_action->setText(QStringLiteral("Retry"));
        m_action->setObjectName(QStringLiteral("shell.syncStatus.retry"));
        m_action->setAccessibleName(QStringLiteral("Retry"));
        m_action->show();
        break;
    case MacSyncBannerRow::Action::review:
        m_action->setText(QStringLiteral("Review"));
        m_action->setObjectName(QStringLiteral("shell.syncStatus.review"));
        m_action->setAccessibleName(QStringLiteral("Review changes that couldn't sync"));
        m_action->show();
        break;
    }
    refreshArt();
    update();
}

void MacSyncBannerRowView::refreshArt()
{
    const QString name = symbolName(m_row.symbol);
    const QColor tone = ds::color(m_row.tone, this);
    m_icon->setPixmap(name.isEmpty() ? QPixmap()
                                     : QPixmap::fromImage(ds::Symbols::image(name, iconPx, tone, ds::Symbols::Weight::bold,
                                                                              devicePixelRatioF())));
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, ds::color(ds::Token::slateInk, this));
    m_text->setPalette(p);
    QPalette b = m_action->palette();
    b.setColor(QPalette::ButtonText, ds::color(ds::Token::ink, this));
    b.setColor(QPalette::Disabled, QPalette::ButtonText, ds::color(ds::Token::ink, this, 0.4));
    m_action->setPalette(b);
}

void MacSyncBannerRowView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refreshArt();
}

void MacSyncBannerRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ds::color(m_row.tone, this, 0.09));
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), ds::color(m_row.tone, this, 0.25));
}

// --- host -----------------------------------------------------------------------------

MacSyncStatusHost::MacSyncStatusHost(MacSyncStatusModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_row(new MacSyncBannerRowView(this))
{
    setObjectName(QStringLiteral("shell.syncStatus"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_row->hide();
    connect(m_row, &MacSyncBannerRowView::retryPressed, &m_model, &MacSyncStatusModel::retry);
    connect(m_row, &MacSyncBannerRowView::reviewPressed, &m_model, &MacSyncStatusModel::openReview);
    connect(&m_model, &MacSyncStatusModel::statusChanged, this, &MacSyncStatusHost::applyStatus);
    connect(&m_model, &MacSyncStatusModel::showReviewChanged, this, &MacSyncStatusHost::syncReviewSheet);
    connect(&m_model, &MacSyncStatusModel::retryEnabledChanged, this, &MacSyncStatusHost::syncRetryEnabled);
    m_slide = new QVariantAnimation(this);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    const ds::Curve glide = ds::Curve::glide(); // (0.22, 1.0), (0.36, 1.0)
    curve.addCubicBezierSegment(QPointF(glide.x1, glide.y1), QPointF(glide.x2, glide.y2), QPointF(1, 1));
    m_slide->setEasingCurve(curve);
    m_slide->setDuration(int(slideSeconds * 1000));
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setRevealed(v.toDouble()); });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        if (m_revealed <= 0 && !bannerRow(m_model.status()))
            m_row->hide();
    });
    applyStatus();
    if (m_slide->state() == QAbstractAnimation::Running) {
        m_slide->stop();
        setRevealed(m_rowVisible ? 1 : 0);
    }
}

MacSyncStatusHost::~MacSyncStatusHost()
{
    if (m_sheet)
        delete m_sheet.data();
}

bool MacSyncStatusHost::isAnimating() const { return m_slide->state() == QAbstractAnimation::Running; }

QSize MacSyncStatusHost::sizeHint() const
{
    const int w = width() > 0 ? width() : m_row->sizeHint().width();
    const int full = m_row->hasHeightForWidth() ? m_row->heightForWidth(w) : m_row->sizeHint().height();
    return QSize(m_row->sizeHint().width(), int(std::ceil(full * m_revealed)));
}

QSize MacSyncStatusHost::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void MacSyncStatusHost::setRevealed(double fraction)
{
    m_revealed = std::clamp(fraction, 0.0, 1.0);
    const int w = width();
    const int full = m_row->hasHeightForWidth() ? m_row->heightForWidth(std::max(1, w)) : m_row->sizeHint().height();
    // The row moves in from the top edge as the strip opens.
    m_row->setGeometry(0, int(std::round(-(1 - m_revealed) * full)), w, full);
    setFixedHeight(int(std::ceil(full * m_revealed)));
    updateGeometry();
}

void MacSyncStatusHost::applyStatus()
{
    const auto row = bannerRow(m_model.status());
    const bool wasVisible = m_rowVisible;
    m_rowVisible = row.has_value();
    if (row) {
        m_row->setRow(*row);
        syncRetryEnabled();
        m_row->show();
    }
    const double target = m_rowVisible ? 1 : 0;
    if (ds::reduceMotion() || wasVisible == m_rowVisible) {
        m_slide->stop();
        setRevealed(target);
        if (!m_rowVisible)
            m_row->hide();
        return;
    }
    m_slide->stop();
    m_slide->setStartValue(m_revealed);
    m_slide->setEndValue(target);
    m_slide->start();
}

void MacSyncStatusHost::syncRetryEnabled()
{
    if (m_row->row().action == MacSyncBannerRow::Action::retry)
        m_row->actionButton()->setEnabled(m_model.retryEnabled());
    else
        m_row->actionButton()->setEnabled(true);
}

void MacSyncStatusHost::syncReviewSheet()
{
    if (m_model.showReview()) {
        if (m_sheet)
            return;
        m_sheet = new MacSyncReviewSheet(m_model.store(), window());
        connect(m_sheet, &MacSyncReviewSheet::dismissed, this, [this] {
            m_model.setShowReview(false);
        });
        m_sheet->open();
        return;
    }
    if (m_sheet) {
        MacSyncReviewSheet *sheet = m_sheet;
        m_sheet = nullptr;
        sheet->disconnect(this);
        sheet->close();
        sheet->deleteLater();
    }
}

} // namespace pacted
