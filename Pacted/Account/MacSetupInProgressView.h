#pragma once

// The whole-window screen for an account whose setup started on an iPhone and
// is not finished: finish there, or leave this waiting state by signing out
// (through the window's sign-out door) or by deleting the account.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace pacted {

class MacAccountDeletionControl;
class MacSignOutDoorHost;

class MacSetupInProgressView : public QWidget
{
    Q_OBJECT
public:
    // `door` may be none (outside a door's window): "Sign out" then does nothing.
    MacSetupInProgressView(MacSignOutDoorHost *door, MacAccountDeletionControl *deletion, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<MacSignOutDoorHost> m_door;
};

} // namespace pacted
