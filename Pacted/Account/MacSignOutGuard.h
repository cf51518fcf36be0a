#pragma once

// The sign-out confirmation and the "Couldn't sign out" alert, shown over a
// window for its door. The confirmation always asks, also for an account with
// nothing to sync; closing it in any way clears the door's question.

#include "Pacted/Account/MacSignOutDoor.h"

#include <QtCore/QPointer>
#include <QtWidgets/QDialog>

class QLabel;

namespace pacted {

class MacSignOutGuard : public QDialog
{
    Q_OBJECT
public:
    MacSignOutGuard(const QString &title, const QString &message, const QString &destructive,
                    const std::optional<QString> &cancel, QWidget *parent);

signals:
    void confirmed();
    void keptChanges();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Follows one door: shows the confirmation while it asks the signed-in account
// and the alert while a sign-out failed.
class MacSignOutDoorPresenter : public QObject
{
    Q_OBJECT
public:
    MacSignOutDoorPresenter(MacSignOutDoorHost &door, QWidget *window);

    MacSignOutGuard *confirmation() const { return m_confirmation; }
    MacSignOutGuard *failure() const { return m_failure; }

private:
    void followQuestion();
    void followFailure();

    MacSignOutDoorHost &m_door;
    QPointer<QWidget> m_window;
    QPointer<MacSignOutGuard> m_confirmation;
    QPointer<MacSignOutGuard> m_failure;
};

} // namespace pacted
