#include "Pacted/Shell/ToastHost.h"

#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Toast.h"
#include "Pacted/DesignSystem/TokenLabel.h"
#include "Pacted/Store/MacStore.h"
#include "Pacted/Ui/Announcer.h"

#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace pacted {

double toastExpiryWait(double windowSeconds, bool screenReaderRunning)
{
    const double window = std::max(windowSeconds, 0.0);
    return screenReaderRunning ? std::max(window, 12.0) : window;
}

MacToastUndoButton::MacToastUndoButton(const QString &label, const QString &toastText, QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("shell.toast.undo"));
    setText(label);
    setAccessibleName(label + QStringLiteral(" · ") + toastText);
    setFont(ds::sans(15, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize MacToastUndoButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(std::max(44, fm.horizontalAdvance(text()) + 8), 44);
}

void MacToastUndoButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(ds::color(ds::Token::ink, this));
    p.drawText(rect(), Qt::AlignCenter, text());
}

MacToastHost::MacToastHost(MacStore &store, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_clock(clock)
    , m_announcer(new ui::Announcer(this))
{
    setObjectName(QStringLiteral("shell.toast.host"));
    screenReaderRunning = [] { return QAccessible::isActive(); };
    connect(&store, &MacStore::toastChanged, this, [this] { rebuild(); });
    connect(&store, &MacStore::toastPresentationIDChanged, this, [this] { rebuild(); });
    if (parent)
        parent->installEventFilter(this);
    rebuild();
}

MacToastClockKey MacToastHost::clockKey() const { return {m_store.toastPresentationID(), m_visible, m_held}; }

void MacToastHost::setToastsVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    rebuild();
}

void MacToastHost::setHeld(bool held)
{
    if (m_held == held)
        return;
    m_held = held;
    restartClock();
}

void MacToastHost::rebuild()
{
    const bool shows = m_visible && m_store.toast().has_value();
    const auto id = m_store.toastPresentationID();
    if (!shows || m_cardID != id) {
        if (m_card) {
            m_card->removeEventFilter(this);
            ds::ToastMotion::dismiss(m_card);
            m_card = nullptr;
        }
        m_cardID.reset();
        m_held = false;
    }
    if (shows && !m_card) {
        const QString text = *m_store.toast();
        auto *message = new ds::TokenLabel(text, ds::sans(15), ds::Token::ink);
        message->setObjectName(QStringLiteral("shell.toast.message"));
        message->setWordWrap(true);
        const auto undo = m_store.activeToastUndo();
        QWidget *action = nullptr;
        if (undo) {
            auto *button = new MacToastUndoButton(undo->label, text);
            connect(button, &QAbstractButton::clicked, this, [this] { m_store.performToastUndo(); });
            button->installEventFilter(this);
            action = button;
        }
        auto *card = new ds::ToastPlate(false, message, action, this);
        card->setObjectName(QStringLiteral("shell.toast"));
        // Only a card with an undo takes the pointer (and can be held).
        if (!undo)
            card->setAttribute(Qt::WA_TransparentForMouseEvents);
        else
            card->installEventFilter(this);
        m_card = card;
        m_cardID = id;
        reposition();
        card->show();
        ds::ToastMotion::present(card);
        announceCurrent();
    }
    reposition();
    restartClock();
}

void MacToastHost::restartClock()
{
    MacToastClockKey key = clockKey();
    // A presentation without its text yet is still being set up by the store.
    if (!m_store.toast())
        key.id.reset();
    if (m_runningKey && *m_runningKey == key)
        return;
    m_run.cancel();
    m_runningKey = key;
    // From here on the host alone decides when the toast expires.
    m_store.cancelToastExpiration();
    if (!key.visible || key.held || !key.id)
        return;
    const auto owner = m_store.accountScope();
    const double wait = toastExpiryWait(m_store.latestToastWindowSeconds(), screenReaderRunning());
    QPointer<MacToastHost> self(this);
    const QUuid id = *key.id;
    m_run = m_clock.schedule(qint64(wait * 1000), this, [self, id, owner] {
        if (self)
            self->m_store.expireToast(id, owner);
    });
}

void MacToastHost::announceCurrent()
{
    const auto id = m_store.toastPresentationID();
    if (!id || id == m_announcedID)
        return;
    m_announcedID = id;
    if (!screenReaderRunning())
        return;
    QString text = m_store.toast().value_or(QString());
    if (const auto undo = m_store.activeToastUndo())
        text += QStringLiteral(". ") + undo->label;
    m_announcer->announce(text);
}

void MacToastHost::reposition()
{
    QWidget *area = parentWidget();
    if (!area)
        return;
    if (!m_card) {
        setGeometry(0, area->height(), 0, 0);
        return;
    }
    const QSize card = m_card->sizeHint().boundedTo(QSize(area->width(), area->height()));
    m_card->resize(card);
    m_card->move(0, 0);
    setGeometry((area->width() - card.width()) / 2, area->height() - bottomPadding - card.height(), card.width(),
                card.height());
    raise();
}

bool MacToastHost::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        reposition();
    auto *widget = qobject_cast<QWidget *>(watched);
    if (m_card && widget && (widget == m_card || m_card->isAncestorOf(widget))) {
        if (event->type() == QEvent::MouseButtonPress)
            setHeld(true);
        else if (event->type() == QEvent::MouseButtonRelease)
            setHeld(false);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace pacted
