#include "Pacted/Shell/DisabledModules.h"

#include "Pacted/AppState/MacAppState.h"
#include "Pacted/DesignSystem/Colors.h"
#include "Pacted/DesignSystem/Components.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Symbols.h"
#include "Pacted/DesignSystem/TokenLabel.h"
#include "Pacted/Store/MacStore.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace pacted {

using ds::Token;

namespace MacDisabledModules {

const QList<MacDisabledModule> &all()
{
    static const QList<MacDisabledModule> modules{MacDisabledModule::calendar, MacDisabledModule::notes,
                                                  MacDisabledModule::tasks, MacDisabledModule::body,
                                                  MacDisabledModule::habits};
    return modules;
}

QString rawValue(MacDisabledModule module)
{
    switch (module) {
    case MacDisabledModule::calendar:
        return QStringLiteral("calendar");
    case MacDisabledModule::notes:
        return QStringLiteral("notes");
    case MacDisabledModule::tasks:
        return QStringLiteral("tasks");
    case MacDisabledModule::body:
        return QStringLiteral("body");
    case MacDisabledModule::habits:
        return QStringLiteral("habits");
    }
    return {};
}

std::optional<MacDisabledModule> fromRaw(const QString &raw)
{
    for (MacDisabledModule m : all())
        if (rawValue(m) == raw)
            return m;
    return std::nullopt;
}

QString symbol(MacDisabledModule module)
{
    switch (module) {
    case MacDisabledModule::calendar:
        return ds::sym("calendar.badge.exclamationmark");
    case MacDisabledModule::notes:
        return ds::sym("note.text.badge.plus");
    case MacDisabledModule::tasks:
        return ds::sym("checklist.unchecked");
    case MacDisabledModule::body:
        return ds::sym("bolt.slash");
    case MacDisabledModule::habits:
        return ds::sym("checkmark.circle.trianglebadge.exclamationmark");
    }
    return {};
}

QString title(MacDisabledModule module)
{
    switch (module) {
    case MacDisabledModule::calendar:
        return QStringLiteral("Calendar is off");
    case MacDisabledModule::notes:
        return QStringLiteral("Notes are off");
    case MacDisabledModule::tasks:
        return QStringLiteral("Tasks are off");
    case MacDisabledModule::body:
        return QStringLiteral("Track health is off");
    case MacDisabledModule::habits:
        return QStringLiteral("Habits are off");
    }
    return {};
}

QString body(MacDisabledModule module)
{
    switch (module) {
    case MacDisabledModule::calendar:
        return QStringLiteral("Your calendar stays tucked away while this is off. Nothing was deleted · turn it back on any time.");
    case MacDisabledModule::notes:
        return QStringLiteral("Your notes stay tucked away while this is off. Nothing was deleted · turn them back on any time.");
    case MacDisabledModule::tasks:
        return QStringLiteral("Your tasks stay tucked away while this is off. Nothing was deleted · turn them back on any time.");
    case MacDisabledModule::body:
        return QStringLiteral("Meals and workouts stay tucked away while this is off. Nothing was deleted · turn it back on any time.");
    case MacDisabledModule::habits:
        return QStringLiteral("Today's habit list stays tucked away while this is off. Nothing was deleted · turn it back on any time.");
    }
    return {};
}

QString turnOnLabel(MacDisabledModule module)
{
    switch (module) {
    case MacDisabledModule::calendar:
        return QStringLiteral("Turn on Calendar");
    case MacDisabledModule::notes:
        return QStringLiteral("Turn on Notes");
    case MacDisabledModule::tasks:
        return QStringLiteral("Turn on Tasks");
    case MacDisabledModule::body:
        return QStringLiteral("Turn on Track health");
    case MacDisabledModule::habits:
        return QStringLiteral("Turn on Habits");
    }
    return {};
}

ModuleGate gate(MacDisabledModule module)
{
    switch (module) {
    case MacDisabledModule::calendar:
        return ModuleGate::calendar;
    case MacDisabledModule::notes:
        return ModuleGate::notes;
    case MacDisabledModule::tasks:
        return ModuleGate::tasks;
    case MacDisabledModule::body:
        return ModuleGate::body;
    case MacDisabledModule::habits:
        return ModuleGate::habits;
    }
    return ModuleGate::notes;
}

QString explainerAccessibilityID(MacDisabledModule module)
{
    return QStringLiteral("mac.") + rawValue(module) + QStringLiteral("-disabled-explainer");
}

} // namespace MacDisabledModules

namespace {

class IconTile : public QWidget
{
public:
    IconTile(QString symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 14, 14);
        p.fillPath(tile, ds::color(Token::paperShade, this));
        ds::Symbols::paint(p, QRectF(12, 12, 20, 20), m_symbol, ds::color(Token::textMuted, this),
                           ds::Symbols::Weight::bold);
    }

private:
    QString m_symbol;
};

// A plain button: its title in 14 semibold muted text, centred across the width.
class PlainButton : public QAbstractButton
{
public:
    PlainButton(const QString &title, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setFont(ds::sans(14, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 16, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(ds::color(Token::textMuted, this));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

QLabel *text(const QString &t, const QFont &font, Token token, QWidget *parent)
{
    auto *label = new ds::TokenLabel(t, font, token, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

std::optional<QSet<OptionalSidebarModule>> accountSidebarModules(const std::optional<Profile> &profile,
                                                                 const SidebarModuleUsage &usage)
{
    if (!profile)
        return std::nullopt;
    return SidebarModuleVisibility::modules(SidebarModulePreferences::parse(profile->cadencePrefs), usage);
}

MacSidebarModuleVisibilityDriver::MacSidebarModuleVisibilityDriver(MacStore &store, MacAppState &appState,
                                                                   QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_appState(appState)
{
    connect(&store, &MacStore::profileChanged, this, &MacSidebarModuleVisibilityDriver::apply);
    connect(&store, &MacStore::habitsChanged, this, &MacSidebarModuleVisibilityDriver::apply);
    apply();
}

void MacSidebarModuleVisibilityDriver::apply()
{
    // Body records (meals, workouts) are not in the store yet: body counts as in use only by choice.
    const QList<Habit> habits(m_store.habits().begin(), m_store.habits().end());
    const SidebarModuleUsage usage = SidebarModuleUsage::derive(habits, false, 0, 0, 0, 0, 0);
    m_appState.setAccountSidebarModules(accountSidebarModules(m_store.profile(), usage));
}

MacModuleOffExplainer::MacModuleOffExplainer(MacDisabledModule module, std::function<void()> onTurnOn,
                                             std::function<void()> onDismiss, QWidget *parent)
    : QWidget(parent)
    , m_module(module)
{
    setObjectName(MacDisabledModules::explainerAccessibilityID(module));
    setFixedWidth(width);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(new IconTile(MacDisabledModules::symbol(module), this));
    layout->addWidget(text(MacDisabledModules::title(module), ds::sans(20, QFont::DemiBold), Token::ink, this));
    layout->addWidget(text(MacDisabledModules::body(module), ds::sans(14), Token::textMuted, this));
    auto *turnOn = new ds::ActionButton(ds::ActionButton::Kind::primary, MacDisabledModules::turnOnLabel(module), std::nullopt, true, this);
    turnOn->setObjectName(objectName() + QStringLiteral(".turnOn"));
    connect(turnOn, &QAbstractButton::clicked, this, [onTurnOn] { onTurnOn(); });
    layout->addWidget(turnOn);
    auto *notNow = new PlainButton(QStringLiteral("Not now"), this);
    notNow->setObjectName(objectName() + QStringLiteral(".notNow"));
    connect(notNow, &QAbstractButton::clicked, this, [onDismiss] { onDismiss(); });
    layout->addWidget(notNow);
}

void MacModuleOffExplainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ds::color(Token::paper, this));
}

} // namespace pacted
