#include "PactedKit/Config/AppConfiguration.h"
#include "PactedKit/Config/RecommendationEngine.h"

#include <QtTest/QtTest>

using namespace pacted;

Q_DECLARE_METATYPE(pacted::GoalProfile)

namespace {

JSONObject parse(const char *json) { return JSONValue::fromJson(nlohmann::json::parse(json)).object(); }

QStringList tabNames(const AppConfiguration &c)
{
    QStringList out;
    for (auto t : c.tabs)
        out << rawValue(t);
    return out;
}

QStringList rationaleText(const AppConfiguration &c)
{
    QStringList out;
    for (const auto &e : c.rationale)
        out << (e.tab ? "tab:" + *e.tab : "module:" + e.module.value_or("?")) + "=" + e.key;
    return out;
}

GoalProfile profile() { return GoalProfile{}; }

} // namespace

class AppConfigurationTest : public QObject {
    Q_OBJECT
private slots:
    void parsing_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("accepted");
        const QString v1Mods = R"("modules":{"body":true,"calendar":true,"notes":true,"tasks":false})";
        const QString v2Mods = R"("modules":{"body":true,"calendar":true,"notes":true,"tasks":true,"habits":false,"windDown":false})";
        auto cfg = [](const QString &version, const QString &tabs, const QString &mods, const QString &extra = {}) {
            return QString(R"({"version":%1,"tabs":%2,%3,"source":"userCustomized"%4})").arg(version, tabs, mods, extra);
        };
        const QString legacyTabs = R"(["today","notes","capture","tasks","body"])";
        QTest::newRow("v1 four gates") << cfg("1", legacyTabs, v1Mods) << true;
        QTest::newRow("retired goals") << cfg("1", R"(["today","notes","capture","tasks","goals"])", v1Mods) << false;
        QTest::newRow("four tabs") << cfg("1", R"(["today","notes","capture","tasks"])", v1Mods) << false;
        QTest::newRow("six tabs") << cfg("1", R"(["today","notes","capture","tasks","body","calendar"])", v1Mods) << false;
        QTest::newRow("repeated") << cfg("1", R"(["today","notes","capture","notes","body"])", v1Mods) << false;
        QTest::newRow("settings at 2") << cfg("1", R"(["today","settings","capture","tasks","body"])", v1Mods) << false;
        QTest::newRow("capture not 3rd") << cfg("1", R"(["today","notes","tasks","capture","body"])", v1Mods) << false;
        QTest::newRow("v2 with four gates") << cfg("2", legacyTabs, v1Mods) << false;
        QTest::newRow("v2 six gates") << cfg("2", legacyTabs, v2Mods) << true;
        QTest::newRow("version 1.5") << cfg("1.5", legacyTabs, v1Mods) << false;
        QTest::newRow("version 3") << cfg("3", legacyTabs, v2Mods) << false;
        QTest::newRow("rec_version string") << cfg("1", legacyTabs, v1Mods, R"(,"rec_version":"7")") << true;
        QTest::newRow("rec_version 7.5") << cfg("1", legacyTabs, v1Mods, R"(,"rec_version":7.5)") << false;
        QTest::newRow("gate not bool") << cfg("1", legacyTabs, R"("modules":{"body":1,"calendar":true,"notes":true,"tasks":true})") << false;
        QTest::newRow("empty object") << "{}" << false;
        QTest::newRow("bad source") << R"({"version":1,"tabs":["today","notes","capture","tasks","body"],"modules":{"body":true,"calendar":true,"notes":true,"tasks":true},"source":"x"})" << false;
    }
    void parsing()
    {
        QFETCH(QString, json);
        QFETCH(bool, accepted);
        QCOMPARE(AppConfiguration::fromJsonObject(parse(json.toUtf8().constData())).has_value(), accepted);
    }

    void versionOneKeepsFourGates()
    {
        const auto c = AppConfiguration::fromJsonObject(parse(
            R"({"version":1,"tabs":["today","notes","capture","tasks","body"],"modules":{"body":true,"calendar":true,"notes":true,"tasks":true,"habits":false,"windDown":true},"source":"legacyDefault"})"));
        QVERIFY(c);
        QCOMPARE(c->modules.size(), size_t(4));
        QVERIFY(!c->recVersion);
    }

    void rationaleAndUpdatedAt()
    {
        const auto c = AppConfiguration::fromJsonObject(parse(
            R"({"version":2,"tabs":["today","notes","capture","tasks","settings"],"modules":{"body":false,"calendar":true,"notes":true,"tasks":true,"habits":false,"windDown":false},"source":"skippedMinimal",
                "rationale":[{"tab":"today","key":"a"},{"tab":"notes"},{"module":"body","key":"c","tab":5}],"updated_at":"2025-01-31T08:00:00.5Z"})"));
        QVERIFY(c);
        QCOMPARE(c->rationale.size(), 2);
        QCOMPARE(c->rationale[1].key, QString("c"));
        QVERIFY(!c->rationale[1].tab);
        QVERIFY(!c->updatedAt);
        const auto d = AppConfiguration::fromJsonObject(parse(
            R"({"version":2,"tabs":["today","notes","capture","tasks","settings"],"modules":{"body":false,"calendar":true,"notes":true,"tasks":true,"habits":false,"windDown":false},"source":"skippedMinimal","updated_at":"2025-01-31T08:00:00Z"})"));
        QCOMPARE(*d->updatedAt, QDateTime(QDate(2025, 1, 31), QTime(8, 0), Qt::UTC));
    }

    void writeAndReadBack()
    {
        AppConfiguration c;
        c.version = 2;
        c.tabs = {AppModule::today, AppModule::calendar, AppModule::capture, AppModule::notes, AppModule::settings};
        c.modules = {{"body", false}, {"calendar", true}, {"notes", true}, {"tasks", true}, {"habits", true}, {"windDown", false}};
        c.source = AppConfiguration::Source::userCustomized;
        const JSONObject o = c.jsonObject();
        QStringList keys;
        for (const auto &[k, v] : o)
            keys << k;
        QCOMPARE(keys, QStringList({"modules", "source", "tabs", "version"}));
        QCOMPARE(*AppConfiguration::fromJsonObject(o), c);
        auto full = AppConfiguration::skippedMinimal();
        full.recVersion = 3;
        full.updatedAt = QDateTime(QDate(2025, 2, 1), QTime(9, 30), Qt::UTC);
        QCOMPARE(*AppConfiguration::fromJsonObject(full.jsonObject()), full);
        QCOMPARE(*AppConfiguration::fromJson(full.toJson()), full);
    }

    void fingerprints_data()
    {
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<QString>("expected");
        QTest::newRow("legacy") << AppConfiguration::canonicalText(AppConfiguration::legacyDefault())
                                << "pacted.appconfig.v1|tabs=today,notes,capture,tasks,body|modules=body:1,calendar:1,notes:1,tasks:1";
        QTest::newRow("minimal") << AppConfiguration::canonicalText(AppConfiguration::skippedMinimal())
                                 << "pacted.appconfig.v2|tabs=today,notes,capture,tasks,settings|modules=body:0,calendar:1,habits:0,notes:1,tasks:1,windDown:0";
        auto missing = AppConfiguration::legacyDefault();
        missing.modules.erase("tasks");
        QTest::newRow("missing tasks is 0") << AppConfiguration::canonicalText(missing)
                                            << "pacted.appconfig.v1|tabs=today,notes,capture,tasks,body|modules=body:1,calendar:1,notes:1,tasks:0";
    }
    void fingerprints()
    {
        QFETCH(QString, canonical);
        QFETCH(QString, expected);
        QCOMPARE(canonical, expected);
    }

    void fingerprintIsSha256Prefix()
    {
        const QString fp = AppConfiguration::legacyDefault().fingerprint();
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash("pacted.appconfig.v1|tabs=today,notes,capture,tasks,body|modules=body:1,calendar:1,notes:1,tasks:1",
                                     QCryptographicHash::Sha256).toHex().left(16));
        QCOMPARE(fp, expected);
        QCOMPARE(fp.size(), 16);
    }

    void gatesDefaultOn()
    {
        for (auto g : allModuleGates())
            QVERIFY(isEnabled(g, {}));
        QVERIFY(!isEnabled(ModuleGate::habits, {{"habits", false}}));
    }

    void habitsOn()
    {
        const QDateTime at(QDate(2025, 3, 1), QTime(7, 0), Qt::UTC);
        const auto on = AppConfiguration::skippedMinimal().withHabitsOn(at);
        QVERIFY(on.modules.at("habits"));
        QCOMPARE(on.rationale.size(), 8);
        for (const auto &e : on.rationale)
            QVERIFY(e.module != QStringLiteral("habits"));
        QCOMPARE(*on.updatedAt, at);
        QCOMPARE(AppConfiguration::legacyDefault().withHabitsOn(at), AppConfiguration::legacyDefault());
        auto custom = AppConfiguration::skippedMinimal();
        custom.source = AppConfiguration::Source::userCustomized;
        QCOMPARE(custom.withHabitsOn(at), custom);
    }

    void aiAgentsFlagReading()
    {
        QVERIFY(ProductAvailability::readFlag(nlohmann::json("true")));
        QVERIFY(ProductAvailability::readFlag(nlohmann::json("yEs")));
        QVERIFY(ProductAvailability::readFlag(nlohmann::json("1")));
        QVERIFY(!ProductAvailability::readFlag(nlohmann::json("on")));
        QVERIFY(ProductAvailability::readFlag(nlohmann::json(true)));
        QVERIFY(!ProductAvailability::readFlag(std::nullopt));
        QVERIFY(!ProductAvailability::readFlag(nlohmann::json(1)));
    }

    void presentableActions()
    {
        QVERIFY(!isPresentableOnMac(AgentActionKind::connectHealth, std::nullopt));
        QVERIFY(!isPresentableOnMac(AgentActionKind::requestMetric, AgentSurface::today));
        QVERIFY(isPresentableOnMac(AgentActionKind::openSurface, AgentSurface::plan));
        QVERIFY(!isPresentableOnMac(AgentActionKind::openSurface, AgentSurface::fuel));
        QVERIFY(!isPresentableOnMac(AgentActionKind::openSurface, std::nullopt));
        QVERIFY(isPresentableOnMac(AgentActionKind::confirmHabit, std::nullopt));
    }

    void goalProfileCoding()
    {
        GoalProfile p;
        p.version = 2;
        p.selectedAreas = {AreaKey::bodyHealth, AreaKey::schoolStudy};
        p.primaryArea = AreaKey::bodyHealth;
        p.workstyle = {{GoalProfile::WorkstyleCard::plan, GoalProfile::CardState::off}};
        p.bodySignal = true;
        p.source = GoalProfile::Source::userEdited;
        const auto j = p.toJson();
        QVERIFY(!j.contains("goalArea"));
        QCOMPARE(*GoalProfile::fromJson(j), p);
        QCOMPARE(p.cardState(GoalProfile::WorkstyleCard::notes), GoalProfile::CardState::unset);
        QVERIFY(!GoalProfile::fromJson(nlohmann::json::parse(R"({"version":1})")));
    }

    // Recommendation engine, with the documented profiles.
    void recommendations_data()
    {
        using Card = GoalProfile::WorkstyleCard;
        using S = GoalProfile::CardState;
        QTest::addColumn<GoalProfile>("input");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<QStringList>("rationale");
        QTest::addColumn<QString>("modules");

        QTest::newRow("nothing: legacy") << profile() << QStringList{"today", "notes", "capture", "tasks", "body"}
                                         << QStringList{"tab:today=slot_legacy_default", "tab:notes=slot_legacy_default",
                                                        "tab:capture=slot_legacy_default", "tab:tasks=slot_legacy_default",
                                                        "tab:body=slot_legacy_default"}
                                         << "body=1 calendar=1 habits=1 notes=1 tasks=1 windDown=1";
        GoalProfile lowGoal;
        lowGoal.goalArea = AreaKey::relationships;
        QTest::newRow("low confidence goal only: legacy") << lowGoal << QStringList{"today", "notes", "capture", "tasks", "body"}
                                                          << QStringList{"tab:today=slot_legacy_default", "tab:notes=slot_legacy_default",
                                                                         "tab:capture=slot_legacy_default", "tab:tasks=slot_legacy_default",
                                                                         "tab:body=slot_legacy_default"}
                                                          << "body=1 calendar=1 habits=1 notes=1 tasks=1 windDown=1";
        GoalProfile allOff;
        allOff.workstyle = {{Card::plan, S::off}, {Card::notes, S::off}, {Card::tasks, S::off}, {Card::body, S::off}};
        QTest::newRow("all cards off") << allOff << QStringList{"today", "notes", "capture", "tasks", "settings"}
                                       << QStringList{"tab:today=slot_today_fixed", "tab:capture=slot_capture_fixed",
                                                      "tab:settings=slot_settings_reduced", "tab:notes=included_forced_fill",
                                                      "tab:tasks=included_forced_fill", "module:body=excluded_negated",
                                                      "module:calendar=excluded_negated"}
                                       << "body=0 calendar=0 habits=1 notes=1 tasks=1 windDown=0";
        GoalProfile areas;
        areas.selectedAreas = {AreaKey::schoolStudy, AreaKey::bodyHealth};
        areas.primaryArea = AreaKey::bodyHealth;
        QTest::newRow("areas with primary body") << areas << QStringList{"today", "notes", "capture", "tasks", "body"}
                                                 << QStringList{"tab:today=slot_today_fixed", "tab:capture=slot_capture_fixed",
                                                                "tab:body=included_area_selected", "tab:notes=included_area_selected",
                                                                "tab:tasks=included_area_selected"}
                                                 << "body=1 calendar=1 habits=1 notes=1 tasks=1 windDown=0";
        GoalProfile allOn;
        allOn.workstyle = {{Card::plan, S::on}, {Card::notes, S::on}, {Card::tasks, S::on}, {Card::body, S::on}};
        QTest::newRow("all cards on") << allOn << QStringList{"today", "notes", "capture", "tasks", "body"}
                                      << QStringList{"tab:today=slot_today_fixed", "tab:capture=slot_capture_fixed",
                                                     "tab:notes=included_explicit_card", "tab:tasks=included_explicit_card",
                                                     "tab:body=included_explicit_card", "module:calendar=excluded_slot_competition"}
                                      << "body=1 calendar=1 habits=1 notes=1 tasks=1 windDown=0";
        GoalProfile growth;
        growth.selectedAreas = {AreaKey::growthMind};
        growth.goalArea = AreaKey::relationships;
        growth.goalConfidence = GoalProfile::Confidence::low;
        QTest::newRow("growth with low goal") << growth << QStringList{"today", "notes", "capture", "tasks", "calendar"}
                                              << QStringList{"tab:today=slot_today_fixed", "tab:capture=slot_capture_fixed",
                                                             "tab:notes=included_area_selected", "tab:tasks=included_default_fill",
                                                             "tab:calendar=included_calendar_promoted", "module:body=excluded_no_signal_body"}
                                              << "body=0 calendar=1 habits=1 notes=1 tasks=1 windDown=0";
        GoalProfile tasksCard;
        tasksCard.workstyle = {{Card::tasks, S::on}};
        tasksCard.goalArea = AreaKey::bodyHealth;
        tasksCard.goalConfidence = GoalProfile::Confidence::high;
        tasksCard.bodySignal = true;
        QTest::newRow("tasks card and body signal") << tasksCard << QStringList{"today", "notes", "capture", "tasks", "body"}
                                                    << QStringList{"tab:today=slot_today_fixed", "tab:capture=slot_capture_fixed",
                                                                   "tab:tasks=included_explicit_card", "tab:body=included_body_signal",
                                                                   "tab:notes=included_default_fill"}
                                                    << "body=1 calendar=1 habits=1 notes=1 tasks=1 windDown=0";
        GoalProfile bodyOnly;
        bodyOnly.bodySignal = true;
        bodyOnly.habitsToggle = false;
        bodyOnly.windDownToggle = true;
        QTest::newRow("body signal only") << bodyOnly << QStringList{"today", "notes", "capture", "tasks", "body"}
                                          << QStringList{"tab:today=slot_today_fixed", "tab:capture=slot_capture_fixed",
                                                         "tab:body=included_body_signal", "tab:notes=included_default_fill",
                                                         "tab:tasks=included_default_fill"}
                                          << "body=1 calendar=1 habits=0 notes=1 tasks=1 windDown=1";
        GoalProfile strayPrimary;
        strayPrimary.selectedAreas = {AreaKey::schoolStudy, AreaKey::bodyHealth};
        strayPrimary.primaryArea = AreaKey::relationships;
        QTest::newRow("primary not selected") << strayPrimary << QStringList{"today", "notes", "capture", "tasks", "body"}
                                              << QStringList{"tab:today=slot_today_fixed", "tab:capture=slot_capture_fixed",
                                                             "tab:notes=included_area_selected", "tab:tasks=included_area_selected",
                                                             "tab:body=included_area_selected"}
                                              << "body=1 calendar=1 habits=1 notes=1 tasks=1 windDown=0";
    }
    void recommendations()
    {
        QFETCH(GoalProfile, input);
        QFETCH(QStringList, tabs);
        QFETCH(QStringList, rationale);
        QFETCH(QString, modules);
        const AppConfiguration c = RecommendationEngine::recommend(input);
        QCOMPARE(tabNames(c), tabs);
        QCOMPARE(rationaleText(c), rationale);
        QStringList mods;
        for (const auto &[k, v] : c.modules)
            mods << k + "=" + (v ? "1" : "0");
        QCOMPARE(mods.join(' '), modules);
        QCOMPARE(c.version, 2);
        QCOMPARE(*c.recVersion, 1);
        QVERIFY(AppConfiguration::isValidTabBar(c.tabs));
    }

    void rationaleKeys()
    {
        QCOMPARE(allRationaleKeys().size(), 18);
        for (auto k : allRationaleKeys())
            QCOMPARE(*rationaleKeyFromRaw(rawValue(k)), k);
        QVERIFY(!rationaleKeyFromRaw("nope"));
    }
};

QTEST_GUILESS_MAIN(AppConfigurationTest)
#include "tst_session_appconfiguration.moc"
