#include "PactedKit/Intelligence/IntelligenceAccess.h"
#include "PactedKit/Intelligence/IntelligenceCatalog.h"
#include "PactedKit/Intelligence/IntelligenceSettingsModel.h"
#include "PactedKit/ServiceAPI/LiveIntelligenceSettingsClient.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

using namespace pacted;
using namespace pacted::sessiontest;
using pacted::test::HttpFixture;
using pacted::test::ScriptedResponse;
using Model = IntelligenceSettingsModel;
using SaveKind = IntelligenceSaveOutcome::Kind;

namespace {

const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));

AiSettings settingsOf(AiLevel level, qint64 revision = 1, std::optional<AiSwitchMap> switches = std::nullopt)
{
    return AiSettings{level, switches ? *switches : toggleMap(level), revision, "2025-01-01T00:00:00Z"};
}

int countOn(const AiSwitchMap &m)
{
    int n = 0;
    for (const auto &[f, on] : m)
        n += on ? 1 : 0;
    return n;
}

// A scripted settings client: answers from queues, records saves.
class ScriptedClient final : public IntelligenceSettingsClient {
public:
    QList<IntelligenceFetchOutcome> fetches;
    QList<IntelligenceSaveOutcome> saves;
    struct Save {
        AiLevel level;
        std::optional<AiSwitchMap> switches;
        qint64 expectedRevision;
    };
    QList<Save> saved;
    int fetchDelayMs = 0;
    QList<int> fetchDelays; // per call, before fetchDelayMs applies
    QCoro::Task<IntelligenceFetchOutcome> fetch() override
    {
        const int delay = fetchDelays.isEmpty() ? fetchDelayMs : fetchDelays.takeFirst();
        auto next = fetches.isEmpty() ? IntelligenceFetchOutcome::unavailable() : fetches.takeFirst();
        if (delay > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delay));
        co_return next;
    }
    QCoro::Task<IntelligenceSaveOutcome> save(AiLevel level, std::optional<AiSwitchMap> switches, AiSettingsSource,
                                              qint64 expectedRevision) override
    {
        saved.append({level, switches, expectedRevision});
        co_return saves.isEmpty() ? IntelligenceSaveOutcome::of(SaveKind::unavailable) : saves.takeFirst();
    }
};

QSet<AiFeature> allListed()
{
    const QList<AiFeature> all = allAiFeatures();
    return QSet<AiFeature>(all.begin(), all.end());
}

} // namespace

class IntelligenceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;

    std::unique_ptr<Model> model(std::shared_ptr<ScriptedClient> client, AiSettingsSource source, bool permission,
                                 IntelligenceAccess *access = nullptr, QSet<AiFeature> listed = allListed(),
                                 std::shared_ptr<bool> granted = nullptr)
    {
        auto m = std::make_unique<Model>(
            client, source, listed, access, [permission] { return permission; },
            [granted](double seconds) -> QCoro::Task<bool> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(int(seconds * 1000)));
                co_return granted && *granted;
            });
        m->setPermissionWaitSeconds(0.05);
        return m;
    }

private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void settingsCoding()
    {
        auto empty = AiSettings::fromJson(nlohmann::json::parse(R"({"ai_level":"full","switches":{},"revision":4,"updated_at":"x"})"));
        QVERIFY(empty);
        QCOMPARE(empty->switches.size(), size_t(25));
        QCOMPARE(countOn(empty->switches), 0);
        auto partial = AiSettings::fromJson(nlohmann::json::parse(
            R"({"ai_level":"ask_first","switches":{"summaries":true,"bogus":true},"revision":1,"updated_at":"t"})"));
        QCOMPARE(countOn(partial->switches), 1);
        QVERIFY(partial->switches.at(AiFeature::summaries));
        QCOMPARE(partial->toJson()["switches"].size(), size_t(25));
        QVERIFY(!AiSettings::fromJson(nlohmann::json::parse(R"({"ai_level":"max","switches":{},"revision":1,"updated_at":"t"})")));
        QVERIFY(!AiSettings::fromJson(nlohmann::json::parse(R"({"ai_level":"full","switches":{},"updated_at":"t"})")));
        QVERIFY(!AiSettings::fromJson(nlohmann::json::parse(R"({"ai_level":"full","switches":{"do":"yes"},"revision":1,"updated_at":"t"})")));
        auto a = settingsOf(AiLevel::full);
        auto b = a;
        b.updatedAt = "2025-01-01T00:00:00.000Z";
        QVERIFY(!(a == b));
        const SetAiSettings set{AiLevel::askFirst, std::nullopt, AiSettingsSource::settings, 3};
        QCOMPARE(set.toJson(), nlohmann::json({{"ai_level", "ask_first"}, {"source", "settings"}, {"expected_revision", 3}}));
        QCOMPARE(rawValue(AiFeature::do_), QString("do"));
        QCOMPARE(*aiFeatureFromRaw("area_details"), AiFeature::areaDetails);
    }

    void defaultMaps()
    {
        QCOMPARE(countOn(toggleMap(AiLevel::askFirst)), 12);
        QCOMPARE(countOn(toggleMap(AiLevel::full)), 25);
        QCOMPARE(countOn(toggleMap(AiLevel::onDevice)), 0);
        auto s = settingsOf(AiLevel::askFirst);
        QVERIFY(!s.isCustomized());
        s.switches[AiFeature::cloudAgents] = true; // a switch no screen lists still counts here
        QVERIFY(s.isCustomized());
    }

    void levelRules()
    {
        int askFirst = 0;
        for (auto f : allAiFeatures())
            askFirst += IntelligenceLevelRules::requiredLevel(f) == AiLevel::askFirst ? 1 : 0;
        QCOMPARE(askFirst, 12);
        const auto [level, map] = IntelligenceLevelRules::toggle(AiFeature::morningReport, true, toggleMap(AiLevel::askFirst), allListed());
        QCOMPARE(level, AiLevel::full);
        QCOMPARE(countOn(map), 13);
        const auto listed = IntelligenceFeatureCatalog::features(false, false);
        const auto [l2, m2] = IntelligenceLevelRules::toggle(AiFeature::morningReport, true, toggleMap(AiLevel::askFirst), listed);
        QCOMPARE(l2, AiLevel::full);
        QVERIFY(m2.at(AiFeature::cloudAgents)); // unlisted takes the full default
        QVERIFY(m2.at(AiFeature::mealAnalysis));
        auto withReport = toggleMap(AiLevel::askFirst);
        withReport[AiFeature::morningReport] = true;
        QCOMPARE(IntelligenceLevelRules::toggle(AiFeature::morningReport, false, withReport, allListed()).first, AiLevel::askFirst);
        AiSwitchMap one = toggleMap(AiLevel::onDevice);
        one[AiFeature::summaries] = true;
        QCOMPARE(IntelligenceLevelRules::toggle(AiFeature::summaries, false, one, allListed()).first, AiLevel::onDevice);
        auto custom = toggleMap(AiLevel::askFirst);
        custom[AiFeature::cloudAgents] = true;
        QVERIFY(!IntelligenceLevelRules::isCustomized(AiLevel::askFirst, custom, listed));
        QVERIFY(IntelligenceLevelRules::isCustomized(AiLevel::askFirst, custom, allListed()));
    }

    void catalog()
    {
        const auto groups = IntelligenceFeatureCatalog::groups(false, false);
        QStringList titles;
        for (const auto &g : groups)
            titles << g.title;
        QCOMPARE(titles, QStringList({"Notes", "Today", "Capture", "Goals", "Questions and memory", "Setup and health"}));
        QCOMPARE(groups[4].rows.size(), 1); // memory search only
        QCOMPARE(groups[5].rows.size(), 1); // setup plan only
        QCOMPARE(IntelligenceFeatureCatalog::features(true, true).size(), 25);
        QCOMPARE(IntelligenceFeatureCatalog::features(false, false).size(), 20);
        QCOMPARE(IntelligenceFeatureCatalog::title(AiFeature::cloudPlanner), QString("Top 3 planning"));
        QCOMPARE(groups[0].rows[0].detail, QString("New notes find their place in your folders, even overnight."));
    }

    void copyTexts()
    {
        QCOMPARE(IntelligenceCopy::levelLabel(AiLevel::askFirst, true), QString::fromUtf8("Ask first \u00b7 Customized"));
        QCOMPARE(IntelligenceCopy::levelLabel(AiLevel::full, false), QString("Full"));
        QCOMPARE(IntelligenceCopy::useDefaults(AiLevel::onDevice), QString("Use On this device defaults"));
        QCOMPARE(IntelligenceCopy::needs(AiLevel::full), QString("Needs Full"));
        QCOMPARE(IntelligenceCopy::notice(IntelligenceNotice::permissionNotConfirmed),
                 QString("Your Cloud AI permission has not reached your account yet. Your previous setting is still on."));
        QCOMPARE(IntelligenceCopy::levelSummary(AiLevel::onDevice),
                 QString("Only on-device models run, so nothing you write leaves your device for AI."));
    }

    void gate_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("feature");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("background");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("full background") << int(AiLevel::full) << int(AiFeature::summaries) << true << true << true;
        QTest::newRow("ask first background") << int(AiLevel::askFirst) << int(AiFeature::summaries) << true << true << false;
        QTest::newRow("ask first overnight") << int(AiLevel::askFirst) << int(AiFeature::overnightIntelligence) << true << false << false;
        QTest::newRow("ask first organization") << int(AiLevel::askFirst) << int(AiFeature::noteOrganization) << true << false << true;
        QTest::newRow("on device") << int(AiLevel::onDevice) << int(AiFeature::summaries) << true << false << false;
        QTest::newRow("switched off") << int(AiLevel::full) << int(AiFeature::summaries) << false << false << false;
    }
    void gate()
    {
        QFETCH(int, level);
        QFETCH(int, feature);
        QFETCH(bool, on);
        QFETCH(bool, background);
        QFETCH(bool, allowed);
        AiSettings s = settingsOf(AiLevel(level));
        s.switches[AiFeature(feature)] = on;
        QCOMPARE(IntelligenceGate::allows(AiFeature(feature), background ? AiRequestOrigin::background : AiRequestOrigin::request, s), allowed);
    }

    void refusals()
    {
        const QByteArray denied = R"({"code":"ai_feature_denied"})";
        QCOMPARE(intelligenceFeatureErrorFromResponse(denied, 403), std::optional(IntelligenceFeatureError::denied));
        QVERIFY(!intelligenceFeatureErrorFromResponse(denied, 400));
        QCOMPARE(intelligenceFeatureErrorFromResponse(R"({"code":"ai_feature_denied","status":403})", std::nullopt),
                 std::optional(IntelligenceFeatureError::denied));
        QCOMPARE(intelligenceFeatureErrorFromResponse(R"({"code":"other","reasonCode":"ai_feature_unavailable"})", std::nullopt),
                 std::optional(IntelligenceFeatureError::unavailable));
        QByteArray big = "{\"code\":\"ai_feature_denied\",\"pad\":\"" + QByteArray(16385, 'x') + "\"}";
        QVERIFY(!intelligenceFeatureErrorFromResponse(big, 403));
        QByteArray exact = "{\"code\":\"ai_feature_denied\",\"pad\":\"";
        exact += QByteArray(16384 - exact.size() - 2, 'x') + "\"}";
        QCOMPARE(exact.size(), 16384);
        QVERIFY(intelligenceFeatureErrorFromResponse(exact, 403));
        QCOMPARE(message(IntelligenceFeatureError::denied), QString("Off in Intelligence"));
        QCOMPARE(title(recoveryAction(IntelligenceFeatureError::unavailable)), QString("Try again"));
        QVERIFY(isRetryable(IntelligenceFeatureError::unavailable));
        QCOMPARE(intelligenceFeatureErrorFrom(NoteOrganizationErrorCase::denied), std::optional(IntelligenceFeatureError::denied));
        QVERIFY(!intelligenceFeatureErrorFrom(NoteOrganizationErrorCase::stale));
    }

    void accessBindingAndGenerations()
    {
        auto client = std::make_shared<ScriptedClient>();
        IntelligenceAccess access(client);
        QCOMPARE(access.state().kind, IntelligenceAccess::State::Kind::unknown);
        QVERIFY(access.allowsNoteOrganization(true));
        QVERIFY(!access.allowsNoteOrganization(false));
        QSignalSpy spy(&access, &IntelligenceAccess::stateChanged);
        const qint64 g1 = access.bind(A);
        QCOMPARE(access.bind(A), g1);
        QCOMPARE(spy.count(), 0);
        access.apply(IntelligenceFetchOutcome::settings(settingsOf(AiLevel::onDevice)), g1);
        QCOMPARE(spy.count(), 1);
        QVERIFY(!access.allowsNoteOrganization(true));
        access.apply(IntelligenceFetchOutcome::unavailable(), g1);
        QCOMPARE(access.state().kind, IntelligenceAccess::State::Kind::settings);
        const qint64 g2 = access.bind(B);
        QCOMPARE(g2, g1 + 1);
        QCOMPARE(access.state().kind, IntelligenceAccess::State::Kind::unknown);
        access.apply(IntelligenceFetchOutcome::settings(settingsOf(AiLevel::full)), g1); // stale
        QCOMPARE(access.state().kind, IntelligenceAccess::State::Kind::unknown);
        // a slow read for A lands after the binding moved to B: dropped
        client->fetchDelayMs = 50;
        client->fetches = {IntelligenceFetchOutcome::settings(settingsOf(AiLevel::full))};
        auto slow = access.refresh(A);
        access.bind(B);
        runTask(std::move(slow));
        QCOMPARE(access.state().kind, IntelligenceAccess::State::Kind::unknown);
        client->fetchDelayMs = 0;
        client->fetches = {IntelligenceFetchOutcome::settings(settingsOf(AiLevel::full))};
        runTask(access.refresh(B));
        QCOMPARE(access.state().kind, IntelligenceAccess::State::Kind::settings);
        runTask(access.refresh(std::nullopt)); // clears without a read
        QCOMPARE(access.state().kind, IntelligenceAccess::State::Kind::unknown);
        QVERIFY(client->fetches.isEmpty());
    }

    void liveClientAgainstTheService()
    {
        HttpFixture fixture;
        QVERIFY(fixture.listen());
        auto secrets = std::make_shared<InMemorySecretStore>();
        configureFor(fixture, secrets, fixture.url("/svc"));
        LiveIntelligenceSettingsClient client;
        QCOMPARE(runTask(client.fetch()).kind, IntelligenceFetchOutcome::Kind::signedOut);
        QCOMPARE(runTask(client.save(AiLevel::full, std::nullopt, AiSettingsSource::settings, 1)).kind, SaveKind::signedOut);
        QCOMPARE(fixture.requestCount(), 0);
        plantSession(*secrets, sessionJson(A, 600));
        fixture.enqueue("GET", "/svc/api/intelligence",
                        ScriptedResponse::json(200, {{"ai_level", "full"}, {"switches", nlohmann::json::object()}, {"revision", 4}, {"updated_at", "t"}}));
        const auto read = runTask(client.fetch());
        QCOMPARE(read.kind, IntelligenceFetchOutcome::Kind::settings);
        QCOMPARE(read.value->revision, 4);
        QCOMPARE(fixture.lastRequest().method, QByteArray("GET"));
        fixture.enqueue("GET", "/svc/api/intelligence", ScriptedResponse::text(200, "<html>"));
        QCOMPARE(runTask(client.fetch()).kind, IntelligenceFetchOutcome::Kind::unavailable);
        fixture.enqueue("GET", "/svc/api/intelligence", ScriptedResponse::json(404, nlohmann::json::object()));
        QCOMPARE(runTask(client.fetch()).kind, IntelligenceFetchOutcome::Kind::notOffered);
        const QList<QPair<int, SaveKind>> table{{409, SaveKind::conflict}, {400, SaveKind::rejected}, {404, SaveKind::notOffered}, {500, SaveKind::unavailable}};
        for (const auto &[status, kind] : table) {
            fixture.enqueue("PUT", "/svc/api/intelligence", ScriptedResponse::json(status, nlohmann::json::object()));
            QCOMPARE(runTask(client.save(AiLevel::full, std::nullopt, AiSettingsSource::settings, 1)).kind, kind);
        }
        fixture.enqueue("PUT", "/svc/api/intelligence", ScriptedResponse::json(403, {{"code", "cloud_ai_consent_required"}}));
        QCOMPARE(runTask(client.save(AiLevel::full, std::nullopt, AiSettingsSource::settings, 2)).kind, SaveKind::consentRequired);
        QCOMPARE(fixture.lastRequest().json(), nlohmann::json({{"ai_level", "full"}, {"source", "settings"}, {"expected_revision", 2}}));
        fixture.enqueue("PUT", "/svc/api/intelligence", ScriptedResponse::json(403, {{"code", "other"}}));
        QCOMPARE(runTask(client.save(AiLevel::full, std::nullopt, AiSettingsSource::settings, 2)).kind, SaveKind::unavailable);
        fixture.on("PUT", "/svc/api/intelligence", ScriptedResponse::json(401, nlohmann::json::object()));
        fixture.on("POST", "/auth/v1/token", ScriptedResponse::json(200, sessionJson(A, 600, "renewed")));
        QCOMPARE(runTask(client.save(AiLevel::onDevice, toggleMap(AiLevel::onDevice), AiSettingsSource::onboarding, 2)).kind,
                 SaveKind::signedOut);
        QCOMPARE(fixture.requests("PUT", "/svc/api/intelligence").last().json()["switches"].size(), size_t(25));
        Supa::resetForTesting();
    }

    void modelTogglesAndDefaults()
    {
        auto client = std::make_shared<ScriptedClient>();
        client->fetches = {IntelligenceFetchOutcome::settings(settingsOf(AiLevel::askFirst, 5))};
        const auto listed = IntelligenceFeatureCatalog::features(false, false);
        auto m = model(client, AiSettingsSource::settings, true, nullptr, listed);
        runTask(m->refresh(A));
        QVERIFY(m->isEditable());
        m->chooseLevel(AiLevel::askFirst); // current level, not customized: nothing is sent
        QVERIFY(client->saved.isEmpty());
        auto expectedFull = toggleMap(AiLevel::askFirst);
        expectedFull[AiFeature::morningReport] = true;
        for (auto f : allAiFeatures()) {
            if (!listed.contains(f))
                expectedFull[f] = true;
        }
        client->saves = {IntelligenceSaveOutcome::saved(settingsOf(AiLevel::full, 6, expectedFull))};
        m->setFeature(AiFeature::morningReport, true);
        QCOMPARE(*m->displayedLevel(), AiLevel::full); // shown at once while saving
        QTRY_COMPARE(m->writeState(), Model::WriteState::idle);
        QCOMPARE(client->saved.size(), 1);
        QCOMPARE(client->saved[0].level, AiLevel::full);
        QCOMPARE(*client->saved[0].switches, expectedFull);
        QCOMPARE(client->saved[0].expectedRevision, 5);
        QCOMPARE(m->confirmed()->revision, 6);
        // A toggle that ends on the level's defaults sends no switches.
        client->saves = {IntelligenceSaveOutcome::saved(settingsOf(AiLevel::askFirst, 7))};
        m->setFeature(AiFeature::morningReport, false);
        QTRY_COMPARE(m->writeState(), Model::WriteState::idle);
        QCOMPARE(client->saved[1].level, AiLevel::askFirst);
        QVERIFY(!client->saved[1].switches);
    }

    void modelPermissionFlow()
    {
        auto client = std::make_shared<ScriptedClient>();
        client->fetches = {IntelligenceFetchOutcome::settings(settingsOf(AiLevel::onDevice, 1))};
        auto granted = std::make_shared<bool>(false);
        auto m = model(client, AiSettingsSource::settings, false, nullptr, allListed(), granted);
        runTask(m->refresh(A));
        QVERIFY(!m->showsPermissionOff()); // on device needs no permission
        m->chooseLevel(AiLevel::full);
        QCOMPARE(m->writeState(), Model::WriteState::needsPermission);
        QVERIFY(m->permissionPromptPresented());
        QCOMPARE(*m->displayedLevel(), AiLevel::onDevice);
        m->cancelPermissionPrompt();
        QCOMPARE(m->writeState(), Model::WriteState::idle);
        QVERIFY(client->saved.isEmpty());
        m->chooseLevel(AiLevel::full);
        m->confirmPermissionPrompt();
        QCOMPARE(m->writeState(), Model::WriteState::awaitingPermission);
        QCOMPARE(*m->displayedLevel(), AiLevel::full);
        QTRY_COMPARE(m->writeState(), Model::WriteState::idle);
        QCOMPARE(*m->notice(), IntelligenceNotice::permissionNotConfirmed);
        QCOMPARE(*m->displayedLevel(), AiLevel::onDevice);
        QVERIFY(client->saved.isEmpty());
        m->retry();
        QVERIFY(m->permissionPromptPresented());
        *granted = true;
        client->saves = {IntelligenceSaveOutcome::saved(settingsOf(AiLevel::full, 2))};
        m->confirmPermissionPrompt();
        QTRY_COMPARE(m->writeState(), Model::WriteState::idle);
        QCOMPARE(m->confirmed()->aiLevel, AiLevel::full);
        // Turning off the last switched-on feature gives on-device, which saves without asking.
        auto onlyOne = toggleMap(AiLevel::onDevice);
        onlyOne[AiFeature::summaries] = true;
        client->fetches = {IntelligenceFetchOutcome::settings(settingsOf(AiLevel::askFirst, 3, onlyOne))};
        runTask(m->refresh(A));
        client->saves = {IntelligenceSaveOutcome::saved(settingsOf(AiLevel::onDevice, 4))};
        m->setFeature(AiFeature::summaries, false);
        QTRY_COMPARE(m->writeState(), Model::WriteState::idle);
        QCOMPARE(client->saved.last().level, AiLevel::onDevice);
    }

    void modelConflicts()
    {
        auto client = std::make_shared<ScriptedClient>();
        client->fetches = {IntelligenceFetchOutcome::settings(settingsOf(AiLevel::askFirst, 1)),
                           IntelligenceFetchOutcome::settings(settingsOf(AiLevel::full, 9))};
        client->saves = {IntelligenceSaveOutcome::of(SaveKind::conflict)};
        auto settings = model(client, AiSettingsSource::settings, true);
        runTask(settings->refresh(A));
        settings->chooseLevel(AiLevel::onDevice);
        QTRY_COMPARE(settings->notice(), std::optional(IntelligenceNotice::refreshedFromAnotherDevice));
        QCOMPARE(settings->confirmed()->revision, 9);
        QCOMPARE(client->saved.size(), 1);

        auto onboarding = std::make_shared<ScriptedClient>();
        onboarding->fetches = {IntelligenceFetchOutcome::settings(settingsOf(AiLevel::askFirst, 1)),
                               IntelligenceFetchOutcome::settings(settingsOf(AiLevel::askFirst, 2)),
                               IntelligenceFetchOutcome::settings(settingsOf(AiLevel::askFirst, 3))};
        onboarding->saves = {IntelligenceSaveOutcome::of(SaveKind::conflict), IntelligenceSaveOutcome::of(SaveKind::conflict)};
        auto o = model(onboarding, AiSettingsSource::onboarding, true);
        runTask(o->refresh(A));
        runTask(o->applyOnboardingChoice(AiLevel::full));
        QCOMPARE(onboarding->saved.size(), 2);
        QCOMPARE(onboarding->saved[1].expectedRevision, 2);
        QCOMPARE(*o->notice(), IntelligenceNotice::refreshedFromAnotherDevice);
    }

    void modelFailuresAndAccounts()
    {
        auto client = std::make_shared<ScriptedClient>();
        auto access = std::make_unique<IntelligenceAccess>(client);
        client->fetches = {IntelligenceFetchOutcome::unavailable()};
        auto m = model(client, AiSettingsSource::settings, true, access.get());
        runTask(m->refresh(A));
        QCOMPARE(*m->notice(), IntelligenceNotice::couldNotLoad);
        QCOMPARE(m->availability(), Model::Availability::unknown);
        client->fetches = {IntelligenceFetchOutcome::settings(settingsOf(AiLevel::askFirst, 1))};
        m->retry();
        QTRY_VERIFY(m->confirmed().has_value());
        QVERIFY(!m->notice());
        QCOMPARE(access->state().kind, IntelligenceAccess::State::Kind::settings);
        client->saves = {IntelligenceSaveOutcome::of(SaveKind::signedOut)};
        m->chooseLevel(AiLevel::full);
        QTRY_COMPARE(m->notice(), std::optional(IntelligenceNotice::couldNotSave));
        QCOMPARE(*m->account(), A); // a save answered signed-out does not rebind
        client->fetches = {IntelligenceFetchOutcome::signedOut()};
        runTask(m->refresh(A));
        QVERIFY(!m->account());
        QCOMPARE(access->state().kind, IntelligenceAccess::State::Kind::unknown);
        client->fetches = {IntelligenceFetchOutcome::notOffered()};
        runTask(m->refresh(B));
        QCOMPARE(m->availability(), Model::Availability::notOffered);
        QVERIFY(!m->isEditable());
        QCOMPARE(access->state().kind, IntelligenceAccess::State::Kind::notOffered);
    }

    void refreshForAnotherAccountDropsTheFirst()
    {
        auto client = std::make_shared<ScriptedClient>();
        client->fetchDelays = {40, 300};
        client->fetches = {IntelligenceFetchOutcome::settings(settingsOf(AiLevel::full, 1)),
                           IntelligenceFetchOutcome::settings(settingsOf(AiLevel::askFirst, 2))};
        auto m = model(client, AiSettingsSource::settings, true);
        auto forA = m->refresh(A);
        auto forB = m->refresh(B);
        runTask(std::move(forA));
        QVERIFY(!m->confirmed());
        runTask(std::move(forB));
        QCOMPARE(m->confirmed()->revision, 2);
    }

    void onboardingStep()
    {
        using AV = Model::Availability;
        QVERIFY(Model::showsOnboardingStep(QString("cloudAI"), QString("intelligence"), true, AV::offered));
        QVERIFY(!Model::showsOnboardingStep(QString("cloudAI"), QString("cloudAI"), true, AV::offered));
        QVERIFY(!Model::showsOnboardingStep(QString("cloudAI"), QString("x"), true, AV::unknown));
        QVERIFY(!Model::showsOnboardingStep(std::nullopt, QString("x"), true, AV::offered));
    }
};

QTEST_GUILESS_MAIN(IntelligenceTest)
#include "tst_session_intelligence.moc"
