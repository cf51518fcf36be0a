// The store's mutations against the local service: each family's row arrives
// as the store wrote it locally.
#include "Pacted/Store/MacStore.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "Platform/Keychain/SecretStore.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QtTest>

#include <QCoro/QCoroTask>

using namespace pacted;
using nlohmann::json;
using pacted::test::LocalServiceFixture;

namespace {

std::string lower(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower().toStdString();
}

// The service's row of `table` with this id, or null.
json rowOf(LocalServiceFixture &service, const QString &table, const QUuid &id)
{
    for (const json &row : service.control().rows(table))
        if (QString::fromStdString(row.value("id", std::string())).compare(QString::fromStdString(lower(id)),
                                                                           Qt::CaseInsensitive)
            == 0)
            return row;
    return nullptr;
}

} // namespace

class StoreMutationsEndToEnd : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;
    std::unique_ptr<MacStore> store;
    QUuid user;

    bool drained()
    {
        return store->queue().pending().empty();
    }

private slots:
    void initTestCase() { qputenv("PACTED_TEST_ALLOW_LIVE_WRITES", "1"); }
    void init()
    {
        home = std::make_unique<test::TempHome>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(true);
        auto secrets = std::make_shared<InMemorySecretStore>();
        Supa::setSecretStoreForTesting(secrets);
        const auto session = service->control().signIn("ada@example.com");
        json stored = session.raw;
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() + 3600;
        secrets->put(Supa::storageKey(), QByteArray::fromStdString(stored.dump()));
        user = QUuid::fromString(session.userId);
        service->control().seed({{"profiles", {{{"id", lower(user)}, {"timezone", "UTC"}}}}});
        store = std::make_unique<MacStore>();
        auto activating = store->activateAccount(user);
        QTRY_VERIFY_WITH_TIMEOUT(store->profile() && !store->syncing(), 10000);
    }
    void cleanup()
    {
        store.reset();
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
    }

    void taskCompletionSnoozeAndGoalTasks()
    {
        const QUuid taskID = QUuid::createUuid();
        const QUuid goalID = QUuid::createUuid();
        service->control().seed({{"tasks", {{{"id", lower(taskID)}, {"user_id", lower(user)}, {"title", "Renew passport"}}}},
                                 {"goals", {{{"id", lower(goalID)}, {"user_id", lower(user)}, {"title", "Run a 10k"}}}}});
        auto refreshing = store->refreshTables({QStringLiteral("tasks"), QStringLiteral("goals")});
        QTRY_COMPARE_WITH_TIMEOUT(store->tasks().size(), size_t(1), 10000);
        QTRY_COMPARE(store->goals().size(), size_t(1));

        store->setTaskDone(taskID, true);
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        json row = rowOf(*service, "tasks", taskID);
        QCOMPARE(row["done"], json(true));
        QCOMPARE(QString::fromStdString(row["completed_at"].get<std::string>()).left(19),
                 store->tasks().front().completedAt->left(19));
        QCOMPARE(row["completed_day"], json(wire::toUtf8(*store->tasks().front().completedDay)));
        QCOMPARE(row["completed_via"], json("client"));

        store->setTaskDone(taskID, false, false);
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        row = rowOf(*service, "tasks", taskID);
        QCOMPARE(row["done"], json(false));
        QVERIFY(row["completed_at"].is_null() && row["completed_day"].is_null() && row["completed_via"].is_null());

        const auto back = store->snoozeTaskNotToday(taskID);
        QVERIFY(back);
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        QVERIFY(QString::fromStdString(rowOf(*service, "tasks", taskID)["plan_snooze_until"].get<std::string>())
                    .startsWith(*back));

        const auto added = store->addGoalTask(QStringLiteral("Buy shoes"), goalID, *store->accountScope());
        QVERIFY(added);
        QVERIFY(store->archiveGoal(goalID, *store->accountScope()));
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        row = rowOf(*service, "tasks", added->id);
        QCOMPARE(row["title"], json("Buy shoes"));
        QCOMPARE(QString::fromStdString(row["goal_id"].get<std::string>()).toLower(), QString::fromStdString(lower(goalID)));
        QCOMPARE(rowOf(*service, "goals", goalID)["archived"], json(true));
        QVERIFY(store->queue().rejected().empty());
    }

    void habitCheckInsAndLogs()
    {
        const QUuid habitID = QUuid::createUuid();
        service->control().seed(
            {{"habits", {{{"id", lower(habitID)}, {"user_id", lower(user)}, {"label", "Stretch"}, {"category", "Morning"}, {"position", 0}, {"active", true}}}}});
        auto refreshing = store->refreshTables({QStringLiteral("habits")});
        QTRY_COMPARE_WITH_TIMEOUT(store->habits().size(), size_t(1), 10000);
        const Habit habit = store->habits().front();

        store->setHabitLogged(habit);
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        json logs = service->control().rows("habit_logs");
        QCOMPARE(logs.size(), 1u);
        QCOMPARE(logs[0]["done"], json(true));
        QCOMPARE(logs[0]["marked_via"], json("client"));
        QVERIFY(QString::fromStdString(logs[0]["date"].get<std::string>()).startsWith(store->habitLogs().front().date));
        // A second check-in the same day from elsewhere would hit the same row: the upsert keys on habit and day.
        store->setHabitLogged(habit);
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        QCOMPARE(service->control().rows("habit_logs").size(), 0u);

        const QUuid session = QUuid::createUuid();
        const QDateTime end = QDateTime::currentDateTimeUtc();
        auto first = store->saveFocusSession(session, *store->accountScope(), end, 25, QStringLiteral("focus"), {}, {},
                                             QStringLiteral("Deep work"), false);
        QVERIFY(QCoro::waitFor(std::move(first)));
        auto second = store->saveFocusSession(session, *store->accountScope(), end, 25, QStringLiteral("focus"), {}, {},
                                              QStringLiteral("Deep work"), true);
        QVERIFY(QCoro::waitFor(std::move(second)));
        const auto workout = store->logWorkout(QStringLiteral("Run"), {}, QStringLiteral("5 km"), 31.5, {},
                                               store->accountScope());
        QVERIFY(workout);
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        const json sessions = service->control().rows("focus_sessions");
        QCOMPARE(sessions.size(), 1u);
        QCOMPARE(sessions[0]["completed"], json(true));
        QCOMPARE(sessions[0]["minutes"], json(25));
        const json run = rowOf(*service, "workouts", workout->id);
        QCOMPARE(run["status"], json("done"));
        QCOMPARE(run["duration_min"], json(31.5));
        QVERIFY(store->queue().rejected().empty());
    }

    void notesUpdateAndHeldDeletion()
    {
        const QUuid noteID = QUuid::createUuid();
        const QUuid childID = QUuid::createUuid();
        service->control().seed({{"notes",
                                  {{{"id", lower(noteID)}, {"user_id", lower(user)}, {"title", "Trip"}},
                                   {{"id", lower(childID)}, {"user_id", lower(user)}, {"title", "Packing"},
                                    {"parent_note_id", lower(noteID)}}}}});
        auto refreshing = store->refreshTables({QStringLiteral("notes")});
        QTRY_COMPARE_WITH_TIMEOUT(store->notes().size(), size_t(2), 10000);

        PactedDocBlocks blocks;
        blocks.emplace_back(QStringLiteral("blk_1"), QStringLiteral("paragraph"),
                            PactedDocTextRuns{PactedDocTextRun(QStringLiteral("Passports"))});
        QVERIFY(store->updateNote(noteID, PactedDocContent::fromBlocks(blocks), QStringLiteral("<p>Passports</p>"),
                                  QStringLiteral("travel"), *store->accountScope()));
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        json row = rowOf(*service, "notes", noteID);
        QCOMPARE(row["body"], json("<p>Passports</p>"));
        QCOMPARE(row["context"], json("travel"));
        QVERIFY(row["content"].is_object());

        store->deleteNote(noteID);
        QCOMPARE(store->notes().size(), size_t(1));
        QCoreApplication::processEvents();
        QVERIFY(!rowOf(*service, "notes", noteID).is_null()); // held while the toast shows
        store->showToast(QStringLiteral("Something else.")); // the replaced toast commits the delete
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(*service, "notes", noteID).is_null(), 10000);
        QVERIFY(!rowOf(*service, "notes", childID).is_null());
    }

    void mealAnalysisLoggingAndHealthReads()
    {
        // Without cloud AI consent nothing is sent to the analysis.
        service->control().clearJournal();
        auto refused = QCoro::waitFor(store->analyzeMealText(QStringLiteral("2 eggs")));
        QVERIFY(!refused);
        QCOMPARE(service->control().journal("/api/meal/analyze").size(), 0u);

        service->control().seed({{"profiles",
                                  {{{"id", lower(user)},
                                    {"cloud_ai_consent_version", 1},
                                    {"cloud_ai_consented_at", "2026-01-01T00:00:00Z"},
                                    {"on_device_only", false}}}}});
        auto rereading = store->refreshTables({QStringLiteral("profiles")});
        QTRY_VERIFY_WITH_TIMEOUT(store->isCaptureRequestAllowed(*store->accountScope(), {ModuleGate::body}), 10000);

        auto analysed = QCoro::waitFor(store->analyzeMealText(QStringLiteral("  2 eggs\tand   toast ")));
        QVERIFY2(analysed, analysed ? "" : qPrintable(analysed.error().description()));
        QCOMPARE(analysed->title, QStringLiteral("Egg, toast"));
        QCOMPARE(analysed->macros.kcal, 224.0);
        json sent = service->control().journal("/api/meal/analyze").back()["body"];
        if (sent.is_string())
            sent = json::parse(sent.get<std::string>());
        QCOMPARE(sent["description"], json("2 eggs and toast"));
        QCOMPARE(sent["recentMacrosToday"]["kcal"], json(0));

        auto unknown = QCoro::waitFor(store->analyzeMealText(QStringLiteral("a mystery")));
        QVERIFY(!unknown);
        QCOMPARE(unknown.error().kind, MealAnalyzeError::Kind::notGrounded);

        const auto mealID = store->logMeal(*analysed, MealLogSource::text, store->accountScope());
        QVERIFY(mealID);
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        const json meal = rowOf(*service, "meals", *mealID);
        QCOMPARE(meal["kcal"], json(224));
        QCOMPARE(meal["name"], json("Egg, toast"));
        QCOMPARE(meal["source"], json("text"));

        auto balancing = store->refreshHealthBalance();
        QTRY_VERIFY_WITH_TIMEOUT(store->balance().has_value(), 10000);
        QVERIFY(store->balance()->needsProfile);
        QVERIFY(store->balance()->needsProfile->missing.contains(QStringLiteral("height_cm")));
        QVERIFY(!store->tdeeKcal());

        service->control().seed({{"profiles", {{{"id", lower(user)}, {"dob", "1990-06-01"}, {"biological_sex", "female"},
                                                {"height_cm", 170}}}},
                                 {"weight_logs", {{{"user_id", lower(user)}, {"kg", 65}, {"measured_at", "2026-01-02T08:00:00Z"}}}}});
        auto again = store->refreshHealthBalance();
        QTRY_VERIFY_WITH_TIMEOUT(store->balance() && store->balance()->ok, 10000);
        QCOMPARE(store->balance()->ok->today, std::optional<double>(224));
        QVERIFY(store->tdeeKcal() > 1500);

        const MacAccountScope stale{user, store->accountScope()->generation + 1};
        QVERIFY(!QCoro::waitFor(store->fetchHealthInsights(stale)));
        const auto insights = QCoro::waitFor(store->fetchHealthInsights(*store->accountScope()));
        QVERIFY(insights && insights->balance && insights->balance->ok);
    }

    void dailyNotesThroughTheService()
    {
        const QString day = QStringLiteral("2026-02-14");
        const auto opened = QCoro::waitFor(store->createNote(day));
        QVERIFY(opened);
        QCOMPARE(opened->dailyKey, std::optional<QString>(day));
        QCOMPARE(store->notes().front().id, opened->id);

        PactedDocBlocks blocks;
        blocks.emplace_back(QStringLiteral("blk_1"), QStringLiteral("paragraph"),
                            PactedDocTextRuns{PactedDocTextRun(QStringLiteral("Dinner at eight"))});
        QVERIFY(store->saveNote(QStringLiteral("<p>Dinner at eight</p>"), PactedDocContent::fromBlocks(blocks), opened->id,
                                day, *store->accountScope(), true));
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        QVERIFY(store->queue().rejected().empty());
        json rows = json::array();
        for (const json &row : service->control().rows("notes"))
            if (row.value("daily_key", std::string()) == day.toStdString())
                rows.push_back(row);
        QCOMPARE(rows.size(), 1u);
        QCOMPARE(rows[0]["body"], json("<p>Dinner at eight</p>"));
        // Asking again answers the same note.
        auto again = QCoro::waitFor(store->fetchCanonicalDailyNote(day, *store->accountScope()));
        QCOMPARE(again.kind, MacStore::CanonicalDailyNoteKind::note);
        QCOMPARE(again.note->id, opened->id);
    }

    void removingACoachPlan()
    {
        const QUuid goalID = QUuid::createUuid();
        const QUuid habitID = QUuid::createUuid();
        const QUuid taskID = QUuid::createUuid();
        service->control().seed(
            {{"goals", {{{"id", lower(goalID)}, {"user_id", lower(user)}, {"title", "Sleep"}}}},
             {"habits", {{{"id", lower(habitID)}, {"user_id", lower(user)}, {"label", "Lights out"}, {"category", "Evening"}, {"position", 0}, {"active", true}}}},
             {"tasks", {{{"id", lower(taskID)}, {"user_id", lower(user)}, {"title", "Buy blinds"}}}}});
        auto refreshing = store->refreshTables({QStringLiteral("goals"), QStringLiteral("habits"), QStringLiteral("tasks")});
        QTRY_VERIFY_WITH_TIMEOUT(store->goals().size() == 1 && store->habits().size() == 1 && store->tasks().size() == 1,
                                 10000);
        QVERIFY(store->removeCoachPlan(goalID, {habitID}, {taskID}, *store->accountScope()));
        QTRY_VERIFY_WITH_TIMEOUT(drained(), 10000);
        QCOMPARE(rowOf(*service, "goals", goalID)["archived"], json(true));
        QVERIFY(rowOf(*service, "habits", habitID).is_null());
        QVERIFY(rowOf(*service, "tasks", taskID).is_null());
    }
};

QTEST_GUILESS_MAIN(StoreMutationsEndToEnd)
#include "tst_e2e_store_mutations.moc"
