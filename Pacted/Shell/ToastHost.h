#pragma once

// Shows the store's current toast as a card at the foot of the main window:
// decides how long it stays, lets a pressed pointer hold it, offers its undo
// as a button and announces it once to a running screen reader. The toast
// itself (text, presentation id, owner, undo, dismissal) belongs to the
// store; the host never builds one.

#include "PactedKit/Support/Clock.h"

#include <QtCore/QPointer>
#include <QtCore/QUuid>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace pacted {

class MacStore;
namespace ui {
class Announcer;
}

// The identity of one run of the expiry clock.
struct MacToastClockKey {
    std::optional<QUuid> id;
    bool visible = false;
    bool held = false;
    friend bool operator==(const MacToastClockKey &, const MacToastClockKey &) = default;
};

// How long a toast stays: the store's window, at least 12 s while a screen
// reader runs; a negative window counts as 0.
double toastExpiryWait(double windowSeconds, bool screenReaderRunning);

class MacToastUndoButton : public QAbstractButton
{
    Q_OBJECT
public:
    MacToastUndoButton(const QString &label, const QString &toastText, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class MacToastHost : public QWidget
{
    Q_OBJECT
public:
    static constexpr int bottomPadding = 24;
    MacToastHost(MacStore &store, Clock &clock, QWidget *parent);

    // Whether the embedding view lets a toast show now.
    void setToastsVisible(bool visible);
    bool toastsVisible() const { return m_visible; }
    bool isHeld() const { return m_held; }
    QWidget *card() const { return m_card; }
    MacToastClockKey clockKey() const;
    std::optional<QUuid> announcedID() const { return m_announcedID; }

    std::function<bool()> screenReaderRunning;
    ui::Announcer *announcer() const { return m_announcer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void restartClock();
    void setHeld(bool held);
    void reposition();
    void announceCurrent();

    MacStore &m_store;
    Clock &m_clock;
    bool m_visible = true;
    bool m_held = false;
    QPointer<QWidget> m_card;
    std::optional<QUuid> m_cardID;
    std::optional<QUuid> m_announcedID;
    std::optional<MacToastClockKey> m_runningKey;
    TimerHandle m_run;
    ui::Announcer *m_announcer;
};

} // namespace pacted
