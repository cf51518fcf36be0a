#include "Pacted/Shell/OverlayKeyOwnership.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <algorithm>

namespace pacted {

namespace {

QTextCursor cursorOf(QWidget *w)
{
    if (auto *edit = qobject_cast<QTextEdit *>(w))
        return edit->textCursor();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        return plain->textCursor();
    return {};
}

int textLength(QWidget *w)
{
    if (auto *line = qobject_cast<QLineEdit *>(w))
        return int(line->text().size());
    QTextCursor c = cursorOf(w);
    c.movePosition(QTextCursor::End);
    return c.position();
}

} // namespace

MacOverlayKeyOwnership::MacOverlayKeyOwnership(QObject *parent)
    : QObject(parent)
{
}

MacOverlayKeyOwnership::~MacOverlayKeyOwnership()
{
    // Going away while owning drops the monitor but does not restore focus.
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

std::optional<MacOverlayKeyOwnership::PriorFocus> MacOverlayKeyOwnership::capture(QWidget *focus)
{
    if (!focus || focus->isWindow())
        return std::nullopt;
    PriorFocus prior;
    prior.widget = focus;
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        const int start = int(line->selectionStart());
        if (start >= 0)
            prior.textSelection = std::make_pair(start, start + int(line->selectedText().size()));
        else
            prior.textSelection = std::make_pair(line->cursorPosition(), line->cursorPosition());
    } else if (qobject_cast<QTextEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus)) {
        const QTextCursor c = cursorOf(focus);
        prior.textSelection = std::make_pair(c.anchor(), c.position());
    } else if (auto *view = qobject_cast<QAbstractItemView *>(focus); view && view->selectionModel()) {
        QList<int> rows;
        for (const QModelIndex &index : view->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        prior.rowSelection = rows;
    }
    return prior;
}

bool MacOverlayKeyOwnership::take(QWidget *owner)
{
    if (!owner)
        return false;
    QWidget *window = owner->window();
    if (!(m_window == window && m_owner))
        m_prior = capture(window->focusWidget());
    if (window->focusWidget() != owner) {
        owner->setFocus(Qt::OtherFocusReason);
        if (window->focusWidget() != owner)
            return false;
    }
    m_window = window;
    m_owner = owner;
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
    return true;
}

bool MacOverlayKeyOwnership::ownerHoldsFocus() const
{
    QWidget *focus = m_window->focusWidget();
    if (!focus || focus == m_window)
        return true;
    return focus == m_owner || m_owner->isAncestorOf(focus);
}

bool MacOverlayKeyOwnership::release()
{
    if (!m_window || !m_owner) {
        end();
        return false;
    }
    if (!ownerHoldsFocus()) {
        end();
        return false;
    }
    const auto prior = m_prior;
    if (!prior || !prior->widget || prior->widget->window() != m_window) {
        end();
        return false;
    }
    prior->widget->setFocus(Qt::OtherFocusReason);
    const bool restored = m_window->focusWidget() == prior->widget;
    if (restored)
        restoreSelection(*prior);
    end();
    return restored;
}

void MacOverlayKeyOwnership::restoreSelection(const PriorFocus &prior)
{
    QWidget *w = prior.widget;
    if (prior.textSelection) {
        const auto [anchor, position] = *prior.textSelection;
        // Only a selection that still fits the text is put back.
        if (std::max(anchor, position) > textLength(w))
            return;
        if (auto *line = qobject_cast<QLineEdit *>(w)) {
            if (anchor == position)
                line->setCursorPosition(position);
            else
                line->setSelection(anchor, position - anchor);
        } else {
            QTextCursor c = cursorOf(w);
            c.setPosition(anchor);
            c.setPosition(position, QTextCursor::KeepAnchor);
            if (auto *edit = qobject_cast<QTextEdit *>(w))
                edit->setTextCursor(c);
            else if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
                plain->setTextCursor(c);
        }
    }
    if (prior.rowSelection) {
        auto *view = qobject_cast<QAbstractItemView *>(w);
        if (!view || !view->model() || !view->selectionModel())
            return;
        const int count = view->model()->rowCount(view->rootIndex());
        for (int row : *prior.rowSelection)
            if (row >= count)
                return; // a selection that no longer fits is not applied at all
        QItemSelection selection;
        for (int row : *prior.rowSelection) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            selection.select(index, index);
        }
        view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

void MacOverlayKeyOwnership::releaseLater()
{
    QTimer::singleShot(0, this, [this] {
        release();
        keyInterceptor = {};
    });
}

void MacOverlayKeyOwnership::end()
{
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    m_owner = nullptr;
    m_window = nullptr;
    m_prior.reset();
}

bool MacOverlayKeyOwnership::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || !m_window || !m_owner || widget->window() != m_window)
        return false;
    // Act once per key: on the focus widget (or the window when nothing has focus).
    if (widget != m_window->focusWidget() && widget != m_window)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::ShortcutOverride)
        return false;
    if (keyInterceptor && keyInterceptor(key))
        return true;
    const auto mods = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (containsTab && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && mods == Qt::NoModifier)
        return true;
    return false;
}

} // namespace pacted
