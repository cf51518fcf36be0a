#include "Pacted/Account/MacAccountRoot.h"

#include "Pacted/Account/MacSignInServices.h"
#include "Pacted/Account/MacSignInView.h"
#include "Pacted/Account/SignInControls.h"
#include "Pacted/Account/MacSignOutDoor.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/TokenLabel.h"
#include "PactedKit/Account/AuthManager.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

#include <QtWidgets/QStackedLayout>

namespace pacted {

MacAccountRoot::MacAccountRoot(AuthManager &auth, MacSignInServices &services, MacDistributionChannel channel,
                               ContentFactory signedIn, QWidget *parent)
    : QWidget(parent), m_auth(auth), m_services(services), m_channel(channel), m_factory(std::move(signedIn)),
      m_stack(new QStackedLayout(this))
{
    setObjectName(QStringLiteral("mac.root"));
    m_loading = new TokenPane(ds::Token::canvas, this);
    m_loading->setObjectName(QStringLiteral("mac.root.loading"));
    m_stack->addWidget(m_loading);
    connect(&m_auth, &AuthManager::phaseChanged, this, &MacAccountRoot::follow);
    follow();
}

QWidget *MacAccountRoot::signedInPane(QWidget *parent)
{
    auto *pane = new TokenPane(ds::Token::canvas, parent);
    pane->setObjectName(QStringLiteral("mac.root.signedIn"));
    return pane;
}

QWidget *MacAccountRoot::signedInPlaceholder(AuthManager &auth, MacSignOutDoorHost *door, QWidget *parent)
{
    QWidget *pane = signedInPane(parent);
    auto *column = new QVBoxLayout(pane);
    column->setSpacing(12);
    column->addStretch(1);
    auto *who = new ds::TokenLabel(QStringLiteral("Signed in as ") + auth.accountEmail().value_or(QString()),
                                   ds::sans(16), ds::Token::ink, pane);
    who->setObjectName(QStringLiteral("mac.root.signedIn.account"));
    who->setAlignment(Qt::AlignHCenter);
    column->addWidget(who);
    auto *signOut = new SignInTextButton(QStringLiteral("Sign out"), ds::Token::ink, pane);
    signOut->setObjectName(QStringLiteral("access.signOut"));
    column->addWidget(signOut, 0, Qt::AlignHCenter);
    column->addStretch(1);
    QPointer<MacSignOutDoorHost> guard(door);
    QObject::connect(signOut, &QAbstractButton::clicked, pane, [guard] {
        if (!guard)
            return;
        const MacSignOutAction action = guard->action();
        if (action.isAvailable)
            action.run();
    });
    return pane;
}

void MacAccountRoot::follow()
{
    const auto phase = m_auth.phase();
    if (phase != AuthManager::Phase::signedOut && m_signIn) {
        m_signIn->hide();
        m_signIn->deleteLater();
        m_signIn = nullptr;
    }
    if (phase != AuthManager::Phase::signedIn && m_signedIn) {
        m_signedIn->hide();
        m_signedIn->deleteLater();
        m_signedIn = nullptr;
    }
    switch (phase) {
    case AuthManager::Phase::loading:
        m_stack->setCurrentWidget(m_loading);
        break;
    case AuthManager::Phase::signedOut:
        if (!m_signIn) {
            m_signIn = new MacSignInView(m_auth, m_channel, m_services.providers(), this);
            m_stack->addWidget(m_signIn);
        }
        m_stack->setCurrentWidget(m_signIn);
        break;
    case AuthManager::Phase::signedIn:
        if (!m_signedIn) {
            m_signedIn = m_factory ? m_factory(this) : signedInPane(this);
            m_stack->addWidget(m_signedIn);
        }
        m_stack->setCurrentWidget(m_signedIn);
        break;
    }
}

} // namespace pacted
