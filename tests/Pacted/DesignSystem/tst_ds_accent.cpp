#include "Pacted/DesignSystem/Accent.h"

#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::ds;

namespace {
const QString accentKey = QString::fromLatin1(AccentController::defaultsKey);
const QString flagKey = QString::fromLatin1(AccentController::migrationKey);
} // namespace

class TestAccent : public QObject
{
    Q_OBJECT
private slots:
    void storedTextFindsItsAccent_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("id");
        const auto text = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
        QTest::newRow("upper") << text("C2613D") << "clay";
        QTest::newRow("lower") << text("c2613d") << "clay";
        QTest::newRow("with hash") << text("#C2613D") << "ink";
        QTest::newRow("leading space") << text(" C2613D") << "ink";
        QTest::newRow("legacy ink is no accent") << text("2F5D4A") << "ink";
        QTest::newRow("rose") << text("B0567A") << "rose";
        QTest::newRow("absent") << std::optional<QString>() << "ink";
    }

    void storedTextFindsItsAccent()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, id);
        QCOMPARE(HeroAccent::fromHexString(stored).id, id);
    }

    void idsAreCaseSensitive()
    {
        QCOMPARE(HeroAccent::fromId(QStringLiteral("Ink")), HeroAccent::ink());
        QCOMPARE(HeroAccent::fromId(QStringLiteral("teal")).hex, 0x2E8079u);
        QCOMPARE(HeroAccent::fromId(QStringLiteral("Teal")).id, QStringLiteral("ink"));
        QCOMPARE(HeroAccent::fromId(QStringLiteral("clay")).persisted(), QStringLiteral("C2613D"));
    }

    void coloursOnAndOfTheAccent_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QColor>("lightColor");
        QTest::addColumn<QColor>("darkColor");
        QTest::addColumn<QColor>("lightOn");
        QTest::addColumn<QColor>("darkOn");
        const QColor paper(0xFA, 0xFB, 0xF6), ink(0x17, 0x33, 0x62), night(0x0E, 0x10, 0x15);
        QTest::newRow("ink follows the appearance") << "ink" << ink << paper << paper << ink;
        QTest::newRow("gold needs dark text") << "gold" << QColor(0xB0, 0x84, 0x3A) << QColor(0xB0, 0x84, 0x3A) << night << night;
        QTest::newRow("clay needs dark text") << "clay" << QColor(0xC2, 0x61, 0x3D) << QColor(0xC2, 0x61, 0x3D) << night << night;
        QTest::newRow("teal takes white") << "teal" << QColor(0x2E, 0x80, 0x79) << QColor(0x2E, 0x80, 0x79) << QColor(Qt::white) << QColor(Qt::white);
        QTest::newRow("rose is fixed") << "rose" << QColor(0xB0, 0x56, 0x7A) << QColor(0xB0, 0x56, 0x7A) << QColor(Qt::white) << QColor(Qt::white);
    }

    void coloursOnAndOfTheAccent()
    {
        QFETCH(QString, id);
        QFETCH(QColor, lightColor);
        QFETCH(QColor, darkColor);
        QFETCH(QColor, lightOn);
        QFETCH(QColor, darkOn);
        const HeroAccent a = HeroAccent::fromId(id);
        QCOMPARE(a.color(Appearance::Light), lightColor);
        QCOMPARE(a.color(Appearance::Dark), darkColor);
        QCOMPARE(a.onAccent(Appearance::Light), lightOn);
        QCOMPARE(a.onAccent(Appearance::Dark), darkOn);
    }

    void migrationOfTheEarlierDefaultInk_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("flagBefore");
        QTest::addColumn<std::optional<QString>>("storedAfter");
        QTest::addColumn<QString>("accent");
        const auto text = [](const char *s) { return std::optional<QString>(QString::fromLatin1(s)); };
        QTest::newRow("lower-case legacy moves to ink") << text("2f5d4a") << false << text("173362") << "ink";
        QTest::newRow("already migrated: untouched") << text("2F5D4A") << true << text("2F5D4A") << "ink";
        QTest::newRow("another accent stays") << text("C2613D") << false << text("C2613D") << "clay";
        QTest::newRow("nothing stored: only the flag") << std::optional<QString>() << false << std::optional<QString>() << "ink";
        QTest::newRow("junk stays until a choice") << text("nonsense") << false << text("nonsense") << "ink";
    }

    void migrationOfTheEarlierDefaultInk()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, flagBefore);
        QFETCH(std::optional<QString>, storedAfter);
        QFETCH(QString, accent);
        test::TempHome home;
        SettingsStore &defaults = SettingsStore::standard();
        if (stored)
            defaults.set(accentKey, *stored);
        if (flagBefore)
            defaults.set(flagKey, true);
        AccentController controller(defaults);
        QCOMPARE(controller.accent().id, accent);
        QCOMPARE(defaults.string(accentKey), storedAfter);
        QCOMPARE(defaults.boolValue(flagKey), std::optional(true));
    }

    void migrationRunsOncePerStore()
    {
        test::TempHome home;
        SettingsStore &defaults = SettingsStore::standard();
        defaults.set(accentKey, QStringLiteral("2F5D4A"));
        { AccentController first(defaults); }
        defaults.set(accentKey, QStringLiteral("2F5D4A")); // stored again by an older build
        AccentController second(defaults);
        QCOMPARE(defaults.string(accentKey), std::optional(QStringLiteral("2F5D4A")));
        QCOMPARE(second.accent(), HeroAccent::ink());
    }

    void selectWritesAlwaysAndAssignmentNeverWrites()
    {
        test::TempHome home;
        SettingsStore &defaults = SettingsStore::standard();
        AccentController controller(defaults);
        QSignalSpy spy(&controller, &AccentController::accentChanged);

        controller.select(HeroAccent::ink()); // the current one: written, not announced
        QCOMPARE(spy.count(), 0);
        QCOMPARE(defaults.string(accentKey), std::optional(QStringLiteral("173362")));

        controller.setAccent(HeroAccent::fromId(QStringLiteral("pine")));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(defaults.string(accentKey), std::optional(QStringLiteral("173362")));

        controller.select(HeroAccent::fromId(QStringLiteral("pine")));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(defaults.string(accentKey), std::optional(QStringLiteral("3F7A5E")));
    }
};

QTEST_MAIN(TestAccent)
#include "tst_ds_accent.moc"
