#include "Pacted/Store/MacStore.h"
#include "PactedKit/Config/EffectiveFlagCache.h"
#include "PactedKit/Config/ModuleGates.h"
#include "PactedKit/Storage/DiskCache.h"
#include "PactedKit/Support/Settings.h"
#include "PactedKit/Support/UuidText.h"
#include "tests/support/TempHome.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QtTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {

const QUuid A = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));
const QUuid B = QUuid::fromString(QStringLiteral("bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb"));

// Every purge of the other parts, each answering as scripted and counting its calls.
struct Script {
    std::map<QString, int> calls;
    std::map<QString, std::function<bool(int call)>> answers; // default: true
    QStringList order;

    MacAccountPurgeSteps::Step step(const QString &name)
    {
        return [this, name](QUuid) -> QCoro::Task<bool> {
            const int call = ++calls[name];
            order.append(name);
            auto it = answers.find(name);
            co_return it == answers.end() ? true : it->second(call);
        };
    }
    MacAccountPurgeSteps::Action action(const QString &name)
    {
        return [this, name](QUuid) -> QCoro::Task<void> {
            ++calls[name];
            order.append(name);
            co_return;
        };
    }
    MacAccountPurgeSteps steps()
    {
        MacAccountPurgeSteps s;
        s.removeOwnReminders = action("ownReminders");
        s.removeOtherReminders = action("otherReminders");
        s.captureInbox = step("captureInbox");
        s.captureHandoff = step("captureHandoff");
        s.noteCustody = step("noteCustody");
        s.retainedDrafts = step("retainedDrafts");
        s.discardedProjections = step("discardedProjections");
        s.collaboration = action("collaboration");
        s.focusSession = step("focusSession");
        s.meetingImport = step("meetingImport");
        s.modelImprovementConsent = step("consent");
        s.pushSettings = step("pushSettings");
        s.pushCleanup = step("pushCleanup");
        s.privacyState = [this](QUuid, bool) -> QCoro::Task<bool> {
            ++calls["privacy"];
            order.append("privacy");
            co_return true;
        };
        s.sessionSignal = step("sessionSignal");
        s.widget = step("widget");
        s.deactivateSearch = [this] {
            ++calls["deactivateSearch"];
            order.append("deactivateSearch");
        };
        s.deleteSearchIndex = step("searchIndex");
        s.goalBuilderDrafts = step("goalBuilderDrafts");
        return s;
    }
};

void plantCacheFile(const QString &name)
{
    QVERIFY(QDir().mkpath(DiskCache::root()));
    QFile file(QDir(DiskCache::root()).filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("{}");
}

bool cacheFileExists(const QString &name) { return QFile::exists(QDir(DiskCache::root()).filePath(name)); }

} // namespace

class StorePurgeTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<MacStore> store;
    Script script;

    MacAccountPurgeReport purge(const QUuid &user, bool drafts)
    {
        return QCoro::waitFor(store->purgeDeletedAccountData(user, drafts, script.steps()));
    }

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        DiskCache::setRoot(std::nullopt);
        script = Script();
        store = std::make_unique<MacStore>(nullptr, MacStore::Reads{});
    }
    void cleanup()
    {
        DiskCache::setUndeletableNames({});
        store.reset();
        m_home.reset();
    }

    void everyFieldIsReportedInOrder()
    {
        const auto report = purge(A, true);
        QVERIFY(report.isComplete());
        const std::vector<bool> fields{report.captureInboxPurged, report.captureHandoffPurged, report.writeQueuePurged,
                                       report.noteCustodyPurged, report.retainedDraftsPurged,
                                       report.discardedProjectionsPurged, report.includedRetainedDrafts,
                                       report.focusSessionPurged, report.privacyStatePurged, report.flagCachesPurged,
                                       report.sessionSignalPurged, report.appleCalendarPreferenceCleared,
                                       report.meetingImportStatePurged, report.widgetWithdrawn, report.diskCachePurged,
                                       report.programmeCachesPurged, report.searchIndexDeleted,
                                       report.goalBuilderDraftsPurged};
        for (size_t i = 0; i < fields.size(); ++i)
            QVERIFY2(fields[i], qPrintable(QString::number(i)));
        const QStringList expected{"otherReminders", "captureInbox", "captureHandoff", "noteCustody",
                                   "retainedDrafts", "discardedProjections", "collaboration", "focusSession",
                                   "meetingImport", "consent", "pushSettings", "pushCleanup", "privacy",
                                   "sessionSignal", "widget", "deactivateSearch", "searchIndex", "goalBuilderDrafts"};
        QCOMPARE(script.order, expected);
    }

    void withoutDraftsTheirStoresAreLeftAndTheReportCanBeComplete()
    {
        const auto report = purge(A, false);
        QVERIFY(!report.includedRetainedDrafts);
        QVERIFY(!report.retainedDraftsPurged);
        QVERIFY(!report.discardedProjectionsPurged);
        QCOMPARE(script.calls.count("retainedDrafts"), size_t(0));
        QCOMPARE(script.calls.count("discardedProjections"), size_t(0));
        QVERIFY(report.isComplete());
    }

    void aFailedFileStepRunsOnceMore_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<int>("failures"); // how many calls fail
        QTest::addColumn<int>("fileCalls");
        QTest::addColumn<bool>("complete");
        QTest::newRow("inbox fails once") << "captureInbox" << 1 << 2 << true;
        QTest::newRow("inbox fails twice") << "captureInbox" << 2 << 2 << false;
        QTest::newRow("goal drafts fail always") << "goalBuilderDrafts" << 9 << 2 << false;
        QTest::newRow("widget fails: no retry") << "widget" << 9 << 1 << false;
        QTest::newRow("session signal fails: no retry") << "sessionSignal" << 9 << 1 << false;
    }
    void aFailedFileStepRunsOnceMore()
    {
        QFETCH(QString, failing);
        QFETCH(int, failures);
        QFETCH(int, fileCalls);
        QFETCH(bool, complete);
        script.answers[failing] = [failures](int call) { return call > failures; };
        const auto report = purge(A, true);
        QCOMPARE(report.isComplete(), complete);
        for (const char *name : {"captureInbox", "captureHandoff", "noteCustody", "retainedDrafts",
                                 "discardedProjections", "focusSession", "searchIndex", "goalBuilderDrafts"})
            QCOMPARE(script.calls[name], fileCalls);
        for (const char *name : {"otherReminders", "collaboration", "meetingImport", "consent", "pushSettings",
                                 "pushCleanup", "privacy", "sessionSignal", "widget", "deactivateSearch"})
            QCOMPARE(script.calls[name], 1); // never repeated
    }

    void aFailingDiskCacheRemovalRunsTheFileStepsAgain()
    {
        const QString mine = QStringLiteral("tasks_") + uuidUpper(A) + QStringLiteral(".json");
        plantCacheFile(mine);
        DiskCache::setUndeletableNames({mine});
        // The failure clears before the second pass reaches the cache.
        script.answers["captureInbox"] = [](int call) {
            if (call == 2)
                DiskCache::setUndeletableNames({});
            return true;
        };
        const auto report = purge(A, false);
        QCOMPARE(script.calls["captureInbox"], 2);
        QVERIFY(report.diskCachePurged);
        QVERIFY(!cacheFileExists(mine));
        QVERIFY(report.isComplete());
    }

    void aStepNobodyRegisteredIsNotProven()
    {
        MacAccountPurgeSteps steps = script.steps();
        steps.focusSession = {};
        const auto report = QCoro::waitFor(store->purgeDeletedAccountData(A, false, steps));
        QVERIFY(!report.focusSessionPurged);
        QVERIFY(!report.isComplete());
        QCOMPARE(script.calls["captureInbox"], 2);
    }

    void aFailedPushCleanupKeepsThePrivacySettings()
    {
        script.answers["pushCleanup"] = [](int) { return false; };
        const auto report = purge(A, false);
        QCOMPARE(script.calls.count("privacy"), size_t(0));
        QVERIFY(!report.privacyStatePurged);
        QVERIFY(!report.isComplete());
        QCOMPARE(script.calls["captureInbox"], 1); // not a file step
    }

    void onlyThisAccountsLocalDataGoes()
    {
        SettingsStore &d = SettingsStore::standard();
        for (const QUuid &user : {A, B}) {
            d.set(QStringLiteral("calendar.appleEnabled.") + uuidLower(user), true);
            d.set(QStringLiteral("today.blocksShape.") + uuidLower(user), QStringLiteral("x"));
            plantCacheFile(QStringLiteral("tasks_") + uuidUpper(user) + QStringLiteral(".json"));
        }
        storeMacEffectiveFlags({{"record", true, 100}}, true, B, FeatureFlagProfileAuthority::read(std::nullopt),
                               std::nullopt, std::nullopt, d, false);
        plantCacheFile(QStringLiteral("founding_status.json"));
        MacAccountPurgeSteps steps = script.steps();
        steps.widget = {}; // the default withdrawal: the account's module gates
        const auto gatesOfA = MacModuleGates::moduleGatesSnapshot(std::nullopt, A,
                                                                  QDateTime::currentDateTimeUtc());
        QVERIFY(MacModuleGates::write(gatesOfA, MacModuleGates::appGroupDefaults()));

        const auto report = QCoro::waitFor(store->purgeDeletedAccountData(A, false, steps));
        QVERIFY(report.isComplete());
        QVERIFY(!d.contains(QStringLiteral("calendar.appleEnabled.") + uuidLower(A)));
        QVERIFY(!d.contains(QStringLiteral("today.blocksShape.") + uuidLower(A)));
        QVERIFY(!cacheFileExists(QStringLiteral("tasks_") + uuidUpper(A) + QStringLiteral(".json")));
        QVERIFY(!cacheFileExists(QStringLiteral("founding_status.json")));
        QVERIFY(!MacModuleGates::storedExtensionContentOwner());
        QVERIFY(!MacModuleGates::isExtensionContentAllowed());

        QVERIFY(d.contains(QStringLiteral("calendar.appleEnabled.") + uuidLower(B)));
        QVERIFY(d.contains(QStringLiteral("today.blocksShape.") + uuidLower(B)));
        QVERIFY(cacheFileExists(QStringLiteral("tasks_") + uuidUpper(B) + QStringLiteral(".json")));
        QVERIFY(macEffectiveFlagEnabled(FeatureFlag::record, B, d)); // another owner's flag cache stays
    }

    void anotherAccountsRemindersGoStraightToTheCentre()
    {
        purge(B, false);
        QCOMPARE(script.calls["otherReminders"], 1);
        QCOMPARE(script.calls.count("ownReminders"), size_t(0));
    }
};

QTEST_MAIN(StorePurgeTest)
#include "tst_store_purge.moc"
