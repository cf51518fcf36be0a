#include "Pacted/App/MacMenuBar.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace pacted {

MacMenuBar::MacMenuBar(QMenuBar *bar, MacCommandModels models, std::function<MacFocusedCommands()> focused,
                       QObject *parent)
    : QObject(parent), m_bar(bar), m_models(std::move(models)), m_focused(std::move(focused))
{
    if (m_models.appState)
        connect(m_models.appState, &MacAppState::changed, this, &MacMenuBar::scheduleRebuild);
    rebuild();
}

void MacMenuBar::scheduleRebuild()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void MacMenuBar::fill(QMenu *menu, const QList<MacCommandItem> &items)
{
    for (const MacCommandItem &item : items) {
        switch (item.kind) {
        case MacCommandItem::Kind::separator:
            menu->addSeparator();
            break;
        case MacCommandItem::Kind::submenu:
            fill(menu->addMenu(item.title), item.items);
            break;
        case MacCommandItem::Kind::action:
        case MacCommandItem::Kind::toggle: {
            QAction *action = menu->addAction(item.title);
            action->setShortcut(item.shortcut);
            action->setShortcutContext(Qt::ApplicationShortcut);
            action->setEnabled(item.enabled);
            if (item.kind == MacCommandItem::Kind::toggle) {
                action->setCheckable(true);
                action->setChecked(item.checked);
            }
            QObject::connect(action, &QAction::triggered, action, [run = item.action] {
                if (run)
                    run();
            });
            break;
        }
        }
    }
}

void MacMenuBar::rebuild()
{
    m_scheduled = false;
    if (!m_bar || !m_models.appState)
        return;
    ++m_rebuilds;
    const MacFocusedCommands focused = m_focused ? m_focused() : MacFocusedCommands{};
    const QList<MacCommandMenu> menus = MacCommands::menus(m_models, focused);
    // Replaced menus are deleted later: one of their actions may be running now.
    for (QAction *old : m_bar->actions()) {
        m_bar->removeAction(old);
        if (QMenu *menu = old->menu())
            menu->deleteLater();
    }
    for (const MacCommandMenu &menu : menus) {
        QMenu *qmenu = m_bar->addMenu(menu.title);
        fill(qmenu, menu.items);
    }
}

} // namespace pacted
