#include "Pacted/SyncStatus/MacSyncNavigationIdentity.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/SyncStatus/MacSyncStatusModel.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace pacted {

MacSyncNavigationIdentity::MacSyncNavigationIdentity(MacSyncStatusModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("mac.sidebar.account"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (model)
        connect(model, &MacSyncStatusModel::navigationStateChanged, this, &MacSyncNavigationIdentity::refresh);
    refresh();
}

ds::SyncNavigationState MacSyncNavigationIdentity::state() const
{
    return m_model ? m_model->navigationState() : ds::SyncNavigationState{};
}

bool MacSyncNavigationIdentity::showsBadge() const { return m_model && state().hasStatus(); }

QString MacSyncNavigationIdentity::accessibilityValue() const
{
    return m_model ? ds::SyncPresentation::label(state()) : QString();
}

QSize MacSyncNavigationIdentity::sizeHint() const
{
    return m_model ? QSize(avatarSize + trailingSpace, avatarSize) : QSize(0, 0);
}

QRectF MacSyncNavigationIdentity::avatarRect() const
{
    return QRectF(0, (height() - avatarSize) / 2.0, avatarSize, avatarSize);
}

void MacSyncNavigationIdentity::refresh()
{
    setVisible(bool(m_model));
    if (m_model) {
        setAccessibleName(QStringLiteral("Your account"));
        setAccessibleDescription(accessibilityValue());
    }
    updateGeometry();
    update();
}

void MacSyncNavigationIdentity::paintEvent(QPaintEvent *)
{
    if (!m_model)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = avatarRect();
    QPainterPath clip;
    clip.addRoundedRect(frame, avatarCorner, avatarCorner);
    p.fillPath(clip, ds::color(ds::Token::ink, this, 0.08));
    ds::Symbols::paint(p, frame.adjusted(4, 4, -4, -4), ds::sym("person.crop.circle"), ds::color(ds::Token::ink, this));
    if (!showsBadge())
        return;
    // Over the avatar's bottom-trailing corner, ringed in the canvas so it stands out.
    const QRectF badge(frame.right() - badgeSize, frame.bottom() - badgeSize, badgeSize, badgeSize);
    p.setPen(Qt::NoPen);
    p.setBrush(ds::color(ds::Token::terracotta, this));
    p.drawEllipse(badge);
    QPen ring(ds::color(ds::Token::canvas, this), badgeRing);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(badge.adjusted(badgeRing / 2, badgeRing / 2, -badgeRing / 2, -badgeRing / 2));
}

} // namespace pacted
