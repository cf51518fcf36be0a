#pragma once

// Fills a QMenuBar from the command set and rebuilds it whenever the app
// state changes, so titles, shortcuts and enabled states always follow the
// models.

#include "Pacted/AppState/MacCommands.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QMenu;
class QMenuBar;

namespace pacted {

class MacMenuBar : public QObject {
    Q_OBJECT
public:
    // `focused` is asked at every rebuild for what the focused views offer.
    MacMenuBar(QMenuBar *bar, MacCommandModels models, std::function<MacFocusedCommands()> focused = {},
               QObject *parent = nullptr);

    void rebuild();
    int rebuilds() const { return m_rebuilds; }
    // Rebuilds on the next turn of the event loop (many changes, one rebuild).
    void scheduleRebuild();

    static void fill(QMenu *menu, const QList<MacCommandItem> &items);

private:
    QPointer<QMenuBar> m_bar;
    MacCommandModels m_models;
    std::function<MacFocusedCommands()> m_focused;
    bool m_scheduled = false;
    int m_rebuilds = 0;
};

} // namespace pacted
