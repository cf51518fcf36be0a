#pragma once

// The signed-in person's avatar in the sidebar's account row, with a small badge
// whenever syncing needs attention; it speaks the sync state to accessibility clients
// ("Your account", valued "Offline", "2 changes couldn't sync" ...). Without a model
// (no store) it draws nothing. The avatar is a person symbol in the rounded frame until
// the profile's own avatar view exists.

#include "Pacted/DesignSystem/Copy.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace pacted {

class MacSyncStatusModel;

class MacSyncNavigationIdentity : public QWidget {
    Q_OBJECT
public:
    static constexpr int avatarSize = 28;
    static constexpr double avatarCorner = 10;
    static constexpr double badgeSize = 7;
    static constexpr double badgeRing = 1.5;
    static constexpr int trailingSpace = 8;

    explicit MacSyncNavigationIdentity(MacSyncStatusModel *model, QWidget *parent = nullptr);

    ds::SyncNavigationState state() const;
    bool showsBadge() const;
    QString accessibilityValue() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QRectF avatarRect() const;

    QPointer<MacSyncStatusModel> m_model;
};

} // namespace pacted
