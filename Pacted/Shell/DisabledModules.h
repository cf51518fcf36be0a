#pragma once

// A module the person switched off (its gate in the account's app
// configuration), and the small sheet shown instead of a route into it: what
// is off, that nothing was deleted, and the offer to turn it back on.

#include "PactedKit/Config/AppConfiguration.h"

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
