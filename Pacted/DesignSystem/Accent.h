#pragma once

#include "Pacted/DesignSystem/Colors.h"

#include <QtCore/QObject>
#include <QtCore/QSet>

namespace pacted {
class SettingsStore;
}

namespace pacted::ds {

// The one colour a person may choose: the emphasis of focused fields and
// selected elements. Seven fixed accents; ink is the default for anything
// missing or unknown.
struct HeroAccent
{
    QString id;
    QString name;
    quint32 hex = 0;

    static const QList<HeroAccent> &all();
    static const HeroAccent &ink();
    // The earlier default ink (deep green); not an accent.
    static constexpr quint32 legacyInkHex = 0x2F5D4A;
    // Accents light enough to need dark text on top.
    static const QSet<QString> &contrastIDs();

    // Exact, case-sensitive id; anything else is ink.
    static HeroAccent fromId(const QString &id);
    // The stored form ("C2613D"), compared upper-cased; no match is ink.
    static HeroAccent fromHexString(const std::optional<QString> &text);

    // "%06X" of the hex: what the settings store keeps.
    QString persisted() const;
    bool isInk() const { return id == QLatin1String("ink"); }
    // Ink follows the appearance (inkColor); the others are fixed.
    QColor color(Appearance appearance) const;
    // Text and glyphs drawn on the accent.
    QColor onAccent(Appearance appearance) const;

    friend bool operator==(const HeroAccent &, const HeroAccent &) = default;
};

// Holds the chosen accent, persists it under "pacted.accent" and, once per
// settings store, moves a stored earlier default ink to the current ink.
class AccentController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *defaultsKey = "pacted.accent";
    static constexpr const char *migrationKey = "pacted.accent.migratedDefaultInk.v2";

    explicit AccentController(SettingsStore &defaults, QObject *parent = nullptr);

    const HeroAccent &accent() const { return m_accent; }
    // Memory only; notifies when the value changed.
    void setAccent(const HeroAccent &accent);
    // setAccent, then always writes the stored form.
    void select(const HeroAccent &accent);

    QColor color(Appearance appearance) const { return m_accent.color(appearance); }
    QColor onAccent(Appearance appearance) const { return m_accent.onAccent(appearance); }

    // The migration alone, for a store; runs at most once per store.
    static void migrateDefaultInk(SettingsStore &defaults);

signals:
    void accentChanged();

private:
    SettingsStore &m_defaults;
    HeroAccent m_accent;
};

} // namespace pacted::ds
