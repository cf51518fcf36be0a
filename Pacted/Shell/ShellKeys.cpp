#include "Pacted/Shell/ShellKeys.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

namespace pacted {

MacShellFocusedResponder focusedResponderKind(const QWidget *focus)
{
    for (const QWidget *w = focus; w; w = w->parentWidget()) {
        if (const auto *edit = qobject_cast<const QTextEdit *>(w))
            return edit->isReadOnly() || !edit->acceptRichText() ? MacShellFocusedResponder::plainTextField
                                                                 : MacShellFocusedResponder::richTextEditor;
        if (qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QLineEdit *>(w)
            || qobject_cast<const QAbstractSpinBox *>(w))
            return MacShellFocusedResponder::plainTextField;
        if (w->isWindow())
            break;
    }
    return MacShellFocusedResponder::none;
}

bool isSidebarShortcut(const QKeyEvent &event)
{
    const auto mods = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods == Qt::ControlModifier && event.key() == Qt::Key_B;
}

MacShellKeyRouter::MacShellKeyRouter(QWidget *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    qApp->installEventFilter(this);
}

bool MacShellKeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *receiver = qobject_cast<QWidget *>(watched);
    if (!receiver || !m_window || receiver->window() != m_window->window())
        return false;
    // Each key reaches the filter for every widget it travels through; act
    // only on its first receiver, the focus widget (or the window).
    if (receiver != QApplication::focusWidget() && receiver != m_window->window())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::ShortcutOverride)
        return false;
    return handle(key, receiver);
}

bool MacShellKeyRouter::handle(QKeyEvent *event, QWidget *receiver)
{
    if (isSidebarShortcut(*event)) {
        switch (focusedResponderKind(QApplication::focusWidget() ? QApplication::focusWidget() : receiver)) {
        case MacShellFocusedResponder::richTextEditor:
            return false; // bold
        case MacShellFocusedResponder::plainTextField:
            return true; // swallowed
        case MacShellFocusedResponder::none:
            toggleSidebar();
            return true;
        }
    }
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_BracketLeft) {
        goBack();
        return true;
    }
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_BracketRight) {
        goForward();
        return true;
    }
    return false;
}

} // namespace pacted
