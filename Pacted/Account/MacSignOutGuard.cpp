#include "Pacted/Account/MacSignOutGuard.h"

#include "Pacted/Account/SignOutGuardText.h"
#include "Pacted/DesignSystem/Components.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Painting.h"
#include "Pacted/DesignSystem/ShellPolicies.h"
#include "Pacted/DesignSystem/TokenLabel.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

MacSignOutGuard::MacSignOutGuard(const QString &title, const QString &message, const QString &destructive,
                                 const std::optional<QString> &cancel, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(10);
    auto *heading = new ds::TokenLabel(title, ds::semibold(17), ds::Token::ink, this);
    heading->setObjectName(QStringLiteral("access.signOut.title"));
    heading->setWordWrap(true);
    auto *body = new ds::TokenLabel(message, ds::sans(13), ds::Token::textMuted, this);
    body->setObjectName(QStringLiteral("access.signOut.message"));
    body->setWordWrap(true);
    body->setMinimumWidth(320);
    column->addWidget(heading);
    column->addWidget(body);
    column->addSpacing(8);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    if (cancel) {
        auto *keep = new ds::ActionButton(ds::ActionButton::Kind::secondary, *cancel, std::nullopt, false, this);
        keep->setObjectName(QStringLiteral("access.signOut.cancel"));
        buttons->addWidget(keep);
        connect(keep, &QAbstractButton::clicked, this, [this] {
            emit keptChanges();
            reject();
        });
    }
    auto *go = new ds::ActionButton(ds::ActionButton::Kind::primary, destructive, std::nullopt, false, this);
    go->setObjectName(QStringLiteral("access.signOut.confirm"));
    buttons->addWidget(go);
    connect(go, &QAbstractButton::clicked, this, [this] {
        emit confirmed();
        accept();
    });
    column->addLayout(buttons);
}

void MacSignOutGuard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ds::color(ds::Token::surface, this));
}

MacSignOutDoorPresenter::MacSignOutDoorPresenter(MacSignOutDoorHost &door, QWidget *window)
    : QObject(window), m_door(door), m_window(window)
{
    connect(&m_door, &MacSignOutDoorHost::questionChanged, this, &MacSignOutDoorPresenter::followQuestion);
    connect(&m_door, &MacSignOutDoorHost::signOutFailedChanged, this, &MacSignOutDoorPresenter::followFailure);
}

void MacSignOutDoorPresenter::followQuestion()
{
    if (!m_door.isAsking()) {
        if (m_confirmation) {
            m_confirmation->disconnect(this);
            m_confirmation->close();
            m_confirmation->deleteLater();
        }
        return;
    }
    if (m_confirmation) {
        m_confirmation->disconnect(this);
        m_confirmation->close();
        m_confirmation->deleteLater();
    }
    const auto question = m_door.question();
    const int n = question->unsynced;
    const int r = question->rejected;
    const bool vanished = m_door.store().hasVanishedNoteWords();
    m_confirmation = new MacSignOutGuard(SignOutGuardText::title(n), SignOutGuardText::message(n, r, vanished),
                                         SignOutGuardText::confirmLabel(n), SignOutGuardText::cancelLabel(n, r, vanished),
                                         m_window);
    m_confirmation->setObjectName(QStringLiteral("access.signOut.guard"));
    connect(m_confirmation, &MacSignOutGuard::confirmed, this, [this, question] { m_door.confirm(question); });
    connect(m_confirmation, &MacSignOutGuard::keptChanges, this, [this] { m_door.keepChanges(); });
    connect(m_confirmation, &QDialog::finished, this, [this] { m_door.dismissQuestion(); });
    m_confirmation->open();
}

void MacSignOutDoorPresenter::followFailure()
{
    if (!m_door.signOutFailed()) {
        if (m_failure)
            m_failure->close();
        return;
    }
    m_failure = new MacSignOutGuard(QString::fromLatin1(SignOutGuardText::failureTitle),
                                    ds::ShellSignOutPolicy::refusedMessage(), QStringLiteral("OK"), std::nullopt,
                                    m_window);
    m_failure->setObjectName(QStringLiteral("access.signOut.failure"));
    m_failure->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_failure, &QDialog::finished, this, [this] { m_door.dismissFailure(); });
    m_failure->open();
}

} // namespace pacted
