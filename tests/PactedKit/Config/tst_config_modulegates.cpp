#include "PactedKit/Config/ModuleGates.h"
#include "PactedKit/Support/Paths.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/FaultyFileSystem.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QtTest>

using namespace pacted;
using Snapshot = MacModuleGates::Snapshot;

namespace {
const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));
const QDateTime T0 = QDateTime::fromString(QStringLiteral("2026-03-02T14:05:09Z"), Qt::ISODate);

Snapshot gatesOf(const std::optional<QUuid> &owner, bool habits = true)
{
    AppConfiguration c;
    c.version = 3;
    c.modules = {{"habits", habits}, {"notes", true}};
    return MacModuleGates::moduleGatesSnapshot(c, owner, T0);
}

void plantValue(const nlohmann::json &json)
{
    MacModuleGates::appGroupDefaults()->set(MacModuleGates::key(), QByteArray::fromStdString(json.dump()));
}

void markDeleted(const QUuid &owner)
{
    QVERIFY(QDir().mkpath(Paths::appGroupContainer()));
    QFile marker(MacModuleGates::deletedOwnerMarkerPath(owner));
    QVERIFY(marker.open(QIODevice::WriteOnly));
}
} // namespace

class ModuleGatesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
    SettingsStore *group() { return MacModuleGates::appGroupDefaults(); }

private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void theStoredFormIsTheSharedDocument()
    {
        QVERIFY(MacModuleGates::write(gatesOf(A), group()));
        const auto json = nlohmann::json::parse(group()->data(MacModuleGates::key())->toStdString());
        QCOMPARE(json["updatedAt"], "2026-03-02T14:05:09Z");
        QCOMPARE(json["configVersion"], 3);
        QCOMPARE(json["extensionContentOwnerUserID"], "AAAAAAAA-AAAA-4AAA-8AAA-AAAAAAAAAAAA");
        QCOMPARE(json["extensionContentAllowed"], true);
        QCOMPARE(json["enabledModules"], (nlohmann::json{{"habits", true}, {"notes", true}}));
        QCOMPARE(MacModuleGates::read(group()), gatesOf(A));
        const auto closed = MacModuleGates::closedModuleGatesSnapshot(false, T0);
        QVERIFY(MacModuleGates::write(closed, group()));
        const auto closedJson = nlohmann::json::parse(group()->data(MacModuleGates::key())->toStdString());
        QVERIFY(!closedJson.contains("extensionContentOwnerUserID"));
    }

    void undecodableValuesReadAsNone_data()
    {
        QTest::addColumn<QByteArray>("value");
        const auto base = nlohmann::json{{"enabledModules", {{"habits", false}}},
                                         {"configVersion", 1},
                                         {"updatedAt", "2026-03-02T14:05:09Z"},
                                         {"extensionContentAllowed", false}};
        auto fractional = base;
        fractional["updatedAt"] = "2026-03-02T14:05:09.500Z";
        auto noVersion = base;
        noVersion.erase("configVersion");
        auto textVersion = base;
        textVersion["configVersion"] = "1";
        auto moduleNotBool = base;
        moduleNotBool["enabledModules"]["habits"] = 0;
        auto badOwner = base;
        badOwner["extensionContentOwnerUserID"] = "someone";
        auto offset = base;
        offset["updatedAt"] = "2026-03-02T14:05:09+01:00";
        QTest::newRow("fractional seconds") << QByteArray::fromStdString(fractional.dump());
        QTest::newRow("no version") << QByteArray::fromStdString(noVersion.dump());
        QTest::newRow("version as text") << QByteArray::fromStdString(textVersion.dump());
        QTest::newRow("module not a Boolean") << QByteArray::fromStdString(moduleNotBool.dump());
        QTest::newRow("owner not a UUID") << QByteArray::fromStdString(badOwner.dump());
        QTest::newRow("date with an offset") << QByteArray::fromStdString(offset.dump());
        QTest::newRow("not JSON") << QByteArray("{\"enabledModules\":");
    }
    void undecodableValuesReadAsNone()
    {
        QFETCH(QByteArray, value);
        group()->set(MacModuleGates::key(), value);
        QCOMPARE(MacModuleGates::read(group()), std::nullopt);
        QVERIFY(MacModuleGates::isExtensionContentAllowed());
        QVERIFY(MacModuleGates::isModuleEnabled(QStringLiteral("habits")));
        QCOMPARE(MacModuleGates::storedExtensionContentOwner(), std::nullopt);
        QVERIFY(!MacModuleGates::hasSameContent(gatesOf(A), group()));
        QVERIFY(group()->contains(MacModuleGates::key())); // reading leaves it
        QVERIFY(MacModuleGates::replaceIfOwned(A, MacModuleGates::closedModuleGatesSnapshot(false, T0), group()));
        QVERIFY(!group()->contains(MacModuleGates::key()));
    }

    void readersDefaults()
    {
        plantValue({{"enabledModules", {{"habits", true}}}, {"configVersion", 1}, {"updatedAt", "2026-03-02T14:05:09Z"},
                    {"extensionContentAllowed", nullptr}, {"unknown", 1}});
        QVERIFY(MacModuleGates::isExtensionContentAllowed());
        QVERIFY(MacModuleGates::isModuleEnabled(QStringLiteral("windDown"))); // not listed: open
        QVERIFY(MacModuleGates::write(MacModuleGates::closedModuleGatesSnapshot(false, T0), group()));
        QVERIFY(!MacModuleGates::isExtensionContentAllowed());
        QVERIFY(!MacModuleGates::isModuleEnabled(QStringLiteral("habits")));
        QVERIFY(MacModuleGates::isModuleEnabled(QStringLiteral("somethingElse")));
    }

    void closedGateIsAllFalseAtVersionMinusOne()
    {
        const auto closed = MacModuleGates::closedModuleGatesSnapshot(false, T0);
        QCOMPARE(closed.enabledModules.size(), size_t(6));
        for (const auto &[name, on] : closed.enabledModules)
            QVERIFY2(!on, qPrintable(name));
        QCOMPARE(closed.configVersion, qint64(-1));
        QCOMPARE(closed.extensionContentAllowed, std::optional<bool>(false));
        QCOMPARE(closed.extensionContentOwnerUserID, std::nullopt);
        const auto open = MacModuleGates::closedModuleGatesSnapshot(true, T0);
        for (const auto &[name, on] : open.enabledModules)
            QVERIFY2(on, qPrintable(name));
        QCOMPARE(open.configVersion, qint64(0));
        QCOMPARE(open.extensionContentAllowed, std::optional<bool>(true));
        QCOMPARE(open.extensionContentOwnerUserID, std::nullopt);
    }

    void publishingTwiceUnchangedWritesOnce()
    {
        bool wrote = false;
        QVERIFY(MacModuleGates::publish(gatesOf(A), group(), &wrote));
        QVERIFY(wrote);
        QCOMPARE(group()->integer(MacModuleGates::reloadStampKey()), std::optional<qint64>(1));
        auto later = gatesOf(A);
        later.updatedAt = T0.addSecs(3600);
        QVERIFY(MacModuleGates::publish(later, group(), &wrote));
        QVERIFY(!wrote);
        QCOMPARE(group()->integer(MacModuleGates::reloadStampKey()), std::optional<qint64>(1));
        QCOMPARE(MacModuleGates::read(group())->updatedAt, T0); // the older time stays
        QVERIFY(MacModuleGates::publish(gatesOf(A, false), group(), &wrote));
        QVERIFY(wrote);
        QCOMPARE(group()->integer(MacModuleGates::reloadStampKey()), std::optional<qint64>(2));
    }

    void aDeletedOwnersGatesAreNeverWritten()
    {
        QVERIFY(MacModuleGates::write(gatesOf(B), group()));
        markDeleted(A);
        QVERIFY(!MacModuleGates::write(gatesOf(A), group()));
        QCOMPARE(MacModuleGates::storedExtensionContentOwner(), std::optional<QUuid>(B));
        QVERIFY(MacModuleGates::write(MacModuleGates::closedModuleGatesSnapshot(false, T0), group())); // no owner
        QVERIFY(!MacModuleGates::write(gatesOf(A), nullptr));
    }

    void aFailedSaveIsReported()
    {
        auto fs = test::FaultyFileSystem::install();
        (*fs)->failAll(test::FaultyFileSystem::Op::Rename);
        QVERIFY(!MacModuleGates::write(gatesOf(A), group()));
    }

    void replaceOnlyTheDepartingOwnersGates()
    {
        const auto closed = MacModuleGates::closedModuleGatesSnapshot(false, T0);
        QVERIFY(MacModuleGates::replaceIfOwned(A, closed, group())); // nothing stored
        QVERIFY(!group()->contains(MacModuleGates::key()));
        QVERIFY(MacModuleGates::write(gatesOf(B), group()));
        QVERIFY(MacModuleGates::replaceIfOwned(A, closed, group())); // another account's: left alone
        QCOMPARE(MacModuleGates::storedExtensionContentOwner(), std::optional<QUuid>(B));
        QVERIFY(MacModuleGates::replaceIfOwned(B, closed, group()));
        QCOMPARE(MacModuleGates::read(group()), closed);
        QVERIFY(MacModuleGates::replaceIfOwned(B, gatesOf(A), group())); // stored has no owner: no write
        QCOMPARE(MacModuleGates::read(group()), closed);
        QVERIFY(MacModuleGates::write(gatesOf(A), group()));
        markDeleted(A);
        QVERIFY(!MacModuleGates::replaceIfOwned(A, gatesOf(A), group())); // the replacement is refused
    }

    void widgetShowsOnlyItsGateOwnersContent_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("widgetOwner"); // 0 none, 1 A, 2 B, 3 preview
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("gateOwner"); // 0 none, 1 A, 2 B
        QTest::addColumn<bool>("shows");
        QTest::newRow("same owner") << true << 1 << true << 1 << true;
        QTest::newRow("another account's gates") << true << 1 << true << 2 << false;
        QTest::newRow("gates without owner") << true << 1 << true << 0 << false;
        QTest::newRow("content not allowed") << true << 1 << false << 1 << false;
        QTest::newRow("preview, whatever the gates") << true << 3 << false << 0 << true;
        QTest::newRow("signed out preview") << false << 3 << true << 0 << false;
        QTest::newRow("signed out") << false << 1 << true << 1 << false;
        QTest::newRow("widget without owner") << true << 0 << true << 1 << false;
    }
    void widgetShowsOnlyItsGateOwnersContent()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, widgetOwner);
        QFETCH(bool, allowed);
        QFETCH(int, gateOwner);
        QFETCH(bool, shows);
        const QList<std::optional<QUuid>> ids{std::nullopt, A, B, MacModuleGates::previewOwner()};
        QCOMPARE(MacModuleGates::allowsSnapshotContent({signedIn, ids[widgetOwner]}, allowed, ids[gateOwner]), shows);
    }

    void resolution_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("dynamicTabs");
        QTest::addColumn<bool>("configured");
        QTest::newRow("configured") << true << true << true << true;
        QTest::newRow("dynamicTabs off") << true << true << false << false;
        QTest::newRow("nothing stored") << false << true << true << false;
        QTest::newRow("does not decode") << true << false << true << false;
    }
    void resolution()
    {
        QFETCH(bool, stored);
        QFETCH(bool, decodes);
        QFETCH(bool, dynamicTabs);
        QFETCH(bool, configured);
        AppConfiguration c = AppConfiguration::legacyDefault(); // no habits or windDown entries
        c.modules["notes"] = false;
        std::optional<JSONObject> value;
        if (stored)
            value = decodes ? c.jsonObject() : JSONObject{{"version", JSONValue::fromJson("three")}};
        const auto r = resolveStoredAppConfiguration(value, dynamicTabs);
        QCOMPARE(r.has_value(), configured);
        if (r) {
            QVERIFY(!isEnabled(ModuleGate::notes, r->modules));
            QVERIFY(isEnabled(ModuleGate::windDown, r->modules)); // missing from the map: open
        }
        const auto gates = MacModuleGates::moduleGatesSnapshot(r, A, T0);
        QCOMPARE(gates.configVersion, configured ? c.version : qint64(0));
        QCOMPARE(gates.enabledModules.size(), configured ? size_t(4) : size_t(6));
        QCOMPARE(gates.enabledModules.at("notes"), !configured);
        QCOMPARE(gates.extensionContentOwnerUserID, std::optional<QUuid>(A));
    }
};

QTEST_GUILESS_MAIN(ModuleGatesTest)
#include "tst_config_modulegates.moc"
