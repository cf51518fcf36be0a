#include "PactedKit/Config/Avatars.h"
#include "PactedKit/Config/PushDeviceBinding.h"
#include "PactedKit/Config/SidebarModules.h"
#include "PactedKit/Support/Settings.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

using namespace pacted;
using PushKind = PushDeviceBindingError::Kind;

namespace {
JSONObject obj(const char *json) { return JSONValue::fromJson(nlohmann::json::parse(json)).object(); }
Habit habit(bool active, std::optional<QString> createdAt = std::nullopt)
{
    Habit h;
    h.active = active;
    h.createdAt = createdAt;
    return h;
}
} // namespace

class ModulesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
    SettingsStore &defaults() { return SettingsStore::suite("modules-test"); }
private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void sidebarVisibility()
    {
        const auto usageNone = SidebarModuleUsage::derive({}, false, 0, 0, 0, 0, 0);
        const auto usageWeight = SidebarModuleUsage::derive({habit(true)}, false, 0, 0, 1, 0, 0);
        QVERIFY(usageWeight.usesBody && usageWeight.hasEnabledHabit);
        auto none = SidebarModulePreferences::parse(std::nullopt);
        QCOMPARE(SidebarModuleVisibility::modules(none, usageNone), QSet<OptionalSidebarModule>{OptionalSidebarModule::habits});
        QCOMPARE(SidebarModuleVisibility::modules(none, usageWeight).size(), 2);
        QVERIFY(SidebarModulePreferences::parse(obj(R"({"sidebar_modules":5})")).choices.empty());
        const auto stringHabits = SidebarModulePreferences::parse(obj(R"({"sidebar_modules":{"habits":"no"}})"));
        QVERIFY(SidebarModuleVisibility::isVisible(OptionalSidebarModule::habits, stringHabits, usageNone));
        const auto explicitChoices = SidebarModulePreferences::parse(obj(R"({"sidebar_modules":{"habits":false,"body":true}})"));
        QVERIFY(!SidebarModuleVisibility::isVisible(OptionalSidebarModule::habits, explicitChoices, usageWeight));
        QVERIFY(SidebarModuleVisibility::isVisible(OptionalSidebarModule::body, explicitChoices, usageNone));
        const auto set = none.setting(OptionalSidebarModule::body, true);
        QCOMPARE(set.jsonObject(), obj(R"({"body":true})"));
        QCOMPARE(set.setting(OptionalSidebarModule::body, true), set);
    }

    void noticeDue_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<bool>("due");
        QTest::newRow("day before") << "2026-08-06T10:00:00Z" << true;
        QTest::newRow("cutoff day") << "2026-08-07T00:00:00Z" << false;
        QTest::newRow("slashes") << "2026/08/01" << false;
        QTest::newRow("short") << "2026-08" << false;
    }
    void noticeDue()
    {
        QFETCH(QString, createdAt);
        QFETCH(bool, due);
        QCOMPARE(HabitsMovedNoticePolicy::isDue({habit(true, createdAt)}, {}), due);
    }

    void noticeLedger()
    {
        HabitsMovedNoticeLedger ledger(defaults());
        QVERIFY(ledger.hasShown(std::nullopt));
        QVERIFY(!ledger.consume(std::nullopt, {habit(true, QString("2026-01-01"))}, {}));
        QVERIFY(!defaults().contains(HabitsMovedNoticeLedger::key));
        QList<QUuid> ids;
        for (int i = 0; i < 51; ++i) {
            ids << QUuid::createUuid();
            ledger.markShown(ids.last());
        }
        QVERIFY(!ledger.hasShown(ids.first()));
        QVERIFY(ledger.hasShown(ids.last()));
        ledger.markShown(ids[5]);
        const auto stored = *defaults().array(HabitsMovedNoticeLedger::key);
        QCOMPARE(stored.size(), size_t(50));
        QCOMPARE(QString::fromStdString(stored.back()), ids[5].toString(QUuid::WithoutBraces).toLower());
        const QUuid fresh = QUuid::createUuid();
        HabitLog log;
        log.date = "2026-07-01";
        QVERIFY(ledger.consume(fresh, {}, {log}));
        QVERIFY(!ledger.consume(fresh, {}, {log}));
    }

    void assistantMessages()
    {
        using AA = std::optional<QString>;
        const QList<ModuleGate> none;
        QCOMPARE(AssistantAvailability::blockedMessage(false, 2, true, none), AA("Cloud AI is off. Turn it on in Settings to ask Pacted."));
        QCOMPARE(AssistantAvailability::blockedMessage(false, std::nullopt, true, none), AA("Cloud AI is off. Turn it on in Settings to ask Pacted."));
        QCOMPARE(AssistantAvailability::blockedMessage(true, 1, false, {ModuleGate::notes}),
                 AA("Cloud AI is off on this device. Turn off On-device only in Settings to ask Pacted."));
        QCOMPARE(AssistantAvailability::blockedMessage(false, 1, false, {ModuleGate::notes, ModuleGate::tasks, ModuleGate::habits}),
                 AA("Turn on Notes, Tasks and Habits to ask Pacted."));
        QCOMPARE(AssistantAvailability::blockedMessage(false, 1, true, {ModuleGate::calendar, ModuleGate::habits}),
                 AA("Turn on Calendar and Habits to ask Pacted."));
        QCOMPARE(AssistantAvailability::blockedMessage(false, 1, false, none), AA("Connect to the internet to ask Pacted."));
        QCOMPARE(AssistantAvailability::blockedMessage(false, 1, true, none), AA());
        QCOMPARE(AssistantAvailability::requiredModules(false),
                 (QList<ModuleGate>{ModuleGate::calendar, ModuleGate::notes, ModuleGate::tasks, ModuleGate::habits}));
        QCOMPARE(AssistantAvailability::requiredModules(true).size(), 5);
        QCOMPARE(AssistantAvailability::moduleList({}), QString());
        QCOMPARE(CoachPresentation::primaryActionTitle(std::nullopt), QString("Build a goal"));
        QCOMPARE(CoachPresentation::primaryActionTitle(QString()), QString("Check in"));
    }

    void pushVersions()
    {
        const qint64 clock = 1760000000000;
        std::optional<qint64> clockAnswer = clock;
        PushDeviceBindingVersionStore store(defaults(), "push.key", [&] { return clockAnswer; });
        QCOMPARE(*store.reserveNextVersion(), clock);
        QCOMPARE(*defaults().string("push.key"), QString::number(clock));
        QCOMPARE(*store.reserveNextVersion(), clock + 1); // same millisecond
        clockAnswer = clock - 3600000; // set back an hour
        QCOMPARE(*store.reserveNextVersion(), clock + 2);
        clockAnswer = std::nullopt;
        QCOMPARE(store.reserveNextVersion().error().kind, PushKind::invalidClock);
        clockAnswer = 9007199254740992LL;
        QCOMPARE(store.reserveNextVersion().error().kind, PushKind::versionExhausted);
    }

    void pushStoredValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("kind");
        for (const char *bad : {"007", "+5", "-1", "12a", ""})
            QTest::newRow(bad[0] ? bad : "empty") << QString(bad) << int(PushKind::corruptedReservation);
        QTest::newRow("max") << "9007199254740991" << int(PushKind::versionExhausted);
        QTest::newRow("beyond") << "9007199254740992" << int(PushKind::corruptedReservation);
    }
    void pushStoredValues()
    {
        QFETCH(QString, stored);
        QFETCH(int, kind);
        defaults().set("push.key", stored);
        PushDeviceBindingVersionStore store(defaults(), "push.key", [] { return std::optional<qint64>(5); });
        QCOMPARE(int(store.reserveNextVersion().error().kind), kind);
        QCOMPARE(*defaults().string("push.key"), stored); // nothing written
    }

    void pushNumberAndDroppedWrite()
    {
        defaults().set("push.key", qint64(5));
        PushDeviceBindingVersionStore store(defaults(), "push.key", [] { return std::optional<qint64>(9); });
        QCOMPARE(store.reserveNextVersion().error().kind, PushKind::corruptedReservation);
        PushDeviceBindingVersionStore dropping([](const QString &) { return std::optional<nlohmann::json>(); },
                                               [](const QString &, const QString &) {}, "k",
                                               [] { return std::optional<qint64>(9); });
        const auto r = dropping.reserveNextVersion();
        QCOMPARE(r.error().kind, PushKind::persistenceFailed);
        QCOMPARE(r.error().description(), QString("The push binding version could not be saved."));
        defaults().remove("push.key");
        const auto request = PushDeviceBindingRequest::make("tok", "mac", PushDeviceEnvironment::production, store);
        QCOMPARE(request->toJson(), nlohmann::json({{"token", "tok"}, {"platform", "mac"}, {"environment", "production"}, {"binding_version", 9}}));
    }

    void pushResponses()
    {
        QVERIFY(PushDeviceBindingResponse::validate(R"({"ok":true,"applied":true,"x":1})"));
        QCOMPARE(PushDeviceBindingResponse::validate(R"({"ok":true,"applied":false})").error().description(),
                 QString("A newer push binding request has already been applied."));
        QCOMPARE(PushDeviceBindingResponse::validate(R"({"ok":false,"applied":true})").error().kind, PushKind::invalidResponse);
        QCOMPARE(PushDeviceBindingResponse::validate(R"({"ok":true})").error().kind, PushKind::invalidResponse);
    }

    void avatars()
    {
        QCOMPARE(PactedAvatars::automaticPreset(QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000000"))), 1);
        QCOMPARE(PactedAvatars::automaticPreset(QUuid::fromString(QStringLiteral("ffffffff-ffff-ffff-ffff-ffffffffffff"))), 9);
        QCOMPARE(PactedAvatars::automaticPreset(std::nullopt), 1);
        QCOMPARE(PactedAvatars::imageName(0), QString("PactedAvatar01"));
        QCOMPARE(PactedAvatars::imageName(7), QString("PactedAvatar07"));
        QCOMPARE(PactedAvatars::imageName(99), QString("PactedAvatar20"));
        QCOMPARE(PactedAvatars::sourceLinks().size(), 20);
        const QUuid user = QUuid::fromString(QStringLiteral("abcdef12-3456-4789-8abc-def123456789"));
        QCOMPARE(PactedAvatars::key(user), QString("pacted.avatar.preset.ABCDEF12-3456-4789-8ABC-DEF123456789"));
        for (int bad : {0, 21, -3}) {
            defaults().set(PactedAvatars::key(user), bad);
            QVERIFY(!PactedAvatars::preset(user, true, defaults()));
            QCOMPARE(PactedAvatars::preset(user, defaults()), PactedAvatars::automaticPreset(user));
        }
        PactedAvatars::setPreset(14, user, defaults());
        QCOMPARE(PactedAvatars::preset(user, defaults()), 14);
        PactedAvatars::setPreset(25, user, defaults());
        QVERIFY(!defaults().contains(PactedAvatars::key(user)));
        using P = AvatarPixelSource;
        QCOMPARE(AvatarPresentation::pixelSource(QString("p"), true, false, true), P::pending);
        QCOMPARE(AvatarPresentation::pixelSource(QString(""), false, false, false), P::standing);
        QCOMPARE(AvatarPresentation::pixelSource(QString("p"), false, false, false), P::placeholder);
        QCOMPARE(AvatarPresentation::pixelSource(std::nullopt, false, false, true), P::cached);
    }
};

QTEST_GUILESS_MAIN(ModulesTest)
#include "tst_session_modules.moc"
