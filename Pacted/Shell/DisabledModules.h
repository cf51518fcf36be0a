#pragma once

// A module the person switched off (its gate in the account's app
// configuration), and the small sheet shown instead of a route into it: what
// is off, that nothing was deleted, and the offer to turn it back on.

#include "PactedKit/Config/AppConfiguration.h"
#include "PactedKit/Config/SidebarModules.h"
#include "PactedKit/Records/Profile.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

namespace pacted {

enum class MacDisabledModule { calendar, notes, tasks, body, habits };

namespace MacDisabledModules {
const QList<MacDisabledModule> &all();
QString rawValue(MacDisabledModule module);
std::optional<MacDisabledModule> fromRaw(const QString &raw);
QString symbol(MacDisabledModule module);
QString title(MacDisabledModule module);
QString body(MacDisabledModule module);
QString turnOnLabel(MacDisabledModule module);
ModuleGate gate(MacDisabledModule module);
// "mac.<raw value>-disabled-explainer".
QString explainerAccessibilityID(MacDisabledModule module);
} // namespace MacDisabledModules

class MacAppState;
class MacStore;

// The account's optional sidebar modules: none known before the profile has
// loaded; then habits unless hidden, body when chosen or (no choice) in use.
std::optional<QSet<OptionalSidebarModule>> accountSidebarModules(const std::optional<Profile> &profile,
                                                                 const SidebarModuleUsage &usage);

// Keeps the app state's optional sidebar modules in step with the store's
// profile and habits: applied at once and on every change.
class MacSidebarModuleVisibilityDriver : public QObject
{
    Q_OBJECT
public:
    MacSidebarModuleVisibilityDriver(MacStore &store, MacAppState &appState, QObject *parent = nullptr);
    void apply();

private:
    MacStore &m_store;
    MacAppState &m_appState;
};

class MacModuleOffExplainer : public QWidget
{
    Q_OBJECT
public:
    static constexpr int width = 420;
    MacModuleOffExplainer(MacDisabledModule module, std::function<void()> onTurnOn, std::function<void()> onDismiss,
                          QWidget *parent = nullptr);
    MacDisabledModule module() const { return m_module; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MacDisabledModule m_module;
};

} // namespace pacted
