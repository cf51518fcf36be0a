#include "Pacted/Account/MacSetupInProgressView.h"

#include "Pacted/Account/MacAccountDeletionControl.h"
#include "Pacted/Account/MacSignOutDoor.h"
#include "Pacted/Account/SignInControls.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/TokenLabel.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

MacSetupInProgressView::MacSetupInProgressView(MacSignOutDoorHost *door, MacAccountDeletionControl *deletion,
                                               QWidget *parent)
    : QWidget(parent), m_door(door)
{
    setObjectName(QStringLiteral("access.setupInProgress"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(32, 0, 32, 0);
    outer->addStretch(1);
    auto *column = new QWidget(this);
    column->setMaximumWidth(420);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);

    auto *words = new QVBoxLayout;
    words->setSpacing(8);
    QFont titleFont = ds::title(34, ds::DisplayWeight::light);
    ds::applyDisplayTracking(titleFont, 34);
    auto *title = new ds::TokenLabel(QStringLiteral("Finish setup on your iPhone"), titleFont, ds::Token::ink, column);
    title->setObjectName(QStringLiteral("access.setupInProgress.title"));
    auto *body = new ds::TokenLabel(QStringLiteral("You started setting up Pacted on iPhone. Finish there, then come back "
                                                   "· Pacted will be ready the moment you do."),
                                    ds::sans(14), ds::Token::textMuted, column);
    for (QLabel *label : {static_cast<QLabel *>(title), static_cast<QLabel *>(body)}) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter);
        words->addWidget(label);
    }
    layout->addLayout(words);

    auto *ways = new QVBoxLayout;
    ways->setSpacing(8);
    auto *signOut = new SignInTextButton(QStringLiteral("Sign out"), ds::Token::ink, column);
    signOut->setObjectName(QStringLiteral("access.signOut"));
    ways->addWidget(signOut, 0, Qt::AlignHCenter);
    if (deletion) {
        deletion->setParent(column);
        ways->addWidget(deletion, 0, Qt::AlignHCenter);
    }
    layout->addLayout(ways);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    // Not drawn disabled: while the door is closed the click does nothing.
    connect(signOut, &QAbstractButton::clicked, this, [this] {
        if (!m_door)
            return;
        const MacSignOutAction action = m_door->action();
        if (action.isAvailable)
            action.run();
    });
}

void MacSetupInProgressView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ds::color(ds::Token::canvas, this));
}

} // namespace pacted
