#pragma once

// The window's keyboard shortcuts: Ctrl+B toggles the sidebar unless the
// focus is in a text editor (a rich-text editor keeps Ctrl+B for bold; a
// plain field swallows it), Ctrl+[ goes back and Ctrl+] forward.

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace pacted {

enum class MacShellFocusedResponder { richTextEditor, plainTextField, none };
// Looks from the focus widget up its parents for the first text responder.
MacShellFocusedResponder focusedResponderKind(const QWidget *focus);
// Ctrl alone (among Shift, Ctrl, Alt, Meta) and the letter B.
bool isSidebarShortcut(const QKeyEvent &event);

class MacShellKeyRouter : public QObject
{
    Q_OBJECT
public:
    explicit MacShellKeyRouter(QWidget *window, QObject *parent = nullptr);
    std::function<void()> toggleSidebar = [] {};
    std::function<void()> goBack = [] {};
    std::function<void()> goForward = [] {};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handle(QKeyEvent *event, QWidget *receiver);
    QPointer<QWidget> m_window;
};

} // namespace pacted
