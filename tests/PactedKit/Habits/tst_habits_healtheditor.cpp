// The health settings model against the local service: the draft read from the stored
// rule, targets parsed under the person's locale, guarded writes checked field by field,
// and the status line after refusals, unconfirmed answers and a sheet closed mid-write.

#include "PactedKit/Habits/HabitHealthEditor.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {

const QString putRoute = QStringLiteral("/rest/v1/rpc/put_habit_health_rule");
const QUuid habitID = QUuid::fromString(QStringLiteral("{6b1f0c2a-9e52-4d7a-8c1b-3f2e4d5a6b7c}"));
const QLocale german(QLocale::German, QLocale::Germany);
const QLocale english(QLocale::English, QLocale::UnitedStates);

} // namespace

class TestHabitsHealthEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    std::unique_ptr<HabitHealthEditorController> editor;
    bool current = true;

    void open(const QLocale &locale = english)
    {
        editor = std::make_unique<HabitHealthEditorController>(habitID, kit->user, std::make_shared<LiveHabitHealthRepository>(),
                                                               QStringLiteral("Europe/Berlin"), 2, locale,
                                                               [this] { return current; });
        QCoro::waitFor(editor->load());
        QVERIFY(editor->loaded());
    }

    int writes() { return int(kit->service.control().journal(putRoute).size()); }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        current = true;
        kit->service.control().seed({{"habits",
                                      {{{"id", habitID.toString(QUuid::WithoutBraces).toStdString()},
                                        {"user_id", kit->uid()}, {"label", "Sleep"}, {"category", "Evening"}}}}});
    }

    void cleanup()
    {
        editor.reset();
        kit.reset();
    }

    void firstReadWithoutARule()
    {
        open();
        QVERIFY(!editor->rule());
        QVERIFY(!editor->enabled());
        QCOMPARE(editor->metric(), HabitHealthMetric::asleepMin);
        QVERIFY(editor->thresholdText().isEmpty());
        QVERIFY(!editor->status());
        QVERIFY(HabitHealthEditorController::showsPendingParentNote(true, editor->rule()));
        // Off with nothing stored: nothing to write.
        QVERIFY(QCoro::waitFor(editor->save()));
        QCOMPARE(writes(), 0);
    }

    void targets_data()
    {
        QTest::addColumn<bool>("comma");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("minutes"); // 0: refused
        QTest::newRow("comma decimal") << true << "7,5" << 450.0;
        QTest::newRow("grouping under comma decimal") << true << "1.000" << 0.0;
        QTest::newRow("padded") << false << " 8 " << 480.0;
        QTest::newRow("zero") << false << "0" << 0.0;
        QTest::newRow("negative") << false << "-3" << 0.0;
        QTest::newRow("letters") << false << "abc" << 0.0;
        QTest::newRow("infinity") << false << "inf" << 0.0;
    }

    void targets()
    {
        QFETCH(bool, comma);
        QFETCH(QString, text);
        QFETCH(double, minutes);
        open(comma ? german : english);
        editor->setEnabled(true);
        editor->setThresholdText(text);
        QCOMPARE(editor->parsedThreshold().value_or(0), minutes);
        QCOMPARE(editor->canSave(), minutes > 0);
        const bool saved = QCoro::waitFor(editor->save());
        QCOMPARE(saved, minutes > 0);
        if (minutes > 0) {
            QCOMPARE(kit->service.control().journal(putRoute)[0]["body"]["p_threshold"], minutes);
            QCOMPARE(editor->rule()->revision, 1);
        } else {
            QCOMPARE(editor->status(), std::optional<QString>("Enter a target greater than zero."));
            QCOMPARE(writes(), 0);
        }
    }

    void theSameValuesAreNotWrittenTwice()
    {
        open(german);
        editor->setEnabled(true);
        editor->setThresholdText("7,5");
        QVERIFY(QCoro::waitFor(editor->save()));
        QCOMPARE(editor->thresholdText(), QStringLiteral("7,5"));
        QVERIFY(QCoro::waitFor(editor->save()));
        QCOMPARE(writes(), 1);
        QVERIFY(!editor->status());
        // Turning it off writes the stored metric and target with the rule off.
        editor->selectMetric(HabitHealthMetric::activeKcal);
        QVERIFY(editor->thresholdText().isEmpty());
        editor->setEnabled(false);
        QVERIFY(QCoro::waitFor(editor->save()));
        const auto body = kit->service.control().journal(putRoute).back()["body"];
        QCOMPARE(body["p_metric"], "asleep_min");
        QCOMPARE(body["p_threshold"], 450.0);
        QCOMPARE(body["p_enabled"], false);
        QCOMPARE(body["p_expected_revision"], 1);
    }

    void metricChoice()
    {
        open();
        editor->setThresholdText("8");
        editor->selectMetric(HabitHealthMetric::asleepMin);
        QCOMPARE(editor->thresholdText(), QStringLiteral("8"));
        editor->selectMetric(HabitHealthMetric::activeKcal);
        QVERIFY(editor->thresholdText().isEmpty());
    }

    void anUnconfirmedWriteKeepsTheDraft()
    {
        open();
        editor->setEnabled(true);
        editor->setThresholdText("8");
        kit->service.control().failNth("POST", putRoute, 1, 200,
                                       {{"habit_id", habitID.toString(QUuid::WithoutBraces).toStdString()},
                                        {"user_id", kit->uid()}, {"metric", "asleep_min"}, {"threshold", 480.0},
                                        {"enabled", true}, {"revision", 0}, {"enabled_at", "2024-05-01T08:00:00+00:00"},
                                        {"timezone", "Europe/Berlin"}, {"first_weekday", 2},
                                        {"updated_at", "2024-05-01T08:00:00+00:00"}});
        // The repository refuses an answer that does not echo the write; the rule is read
        // again and what was typed stays.
        QVERIFY(!QCoro::waitFor(editor->save()));
        QCOMPARE(editor->status(), std::optional<QString>("Couldn't confirm that save. Your target is still here."));
        QVERIFY(editor->loaded());
        QVERIFY(!editor->rule());
        QCOMPARE(editor->thresholdText(), QStringLiteral("8"));
        const auto draft = editor->attemptedDraft();
        QCoro::waitFor(editor->reload(draft));
        QVERIFY(editor->loaded());
        QCOMPARE(editor->thresholdText(), QStringLiteral("8"));
        QVERIFY(editor->enabled());
    }

    void aChangeElsewhereKeepsTheTypedTarget()
    {
        open();
        editor->setEnabled(true);
        editor->setThresholdText("8");
        QVERIFY(QCoro::waitFor(editor->save()));
        // Another device writes revision 2.
        LiveHabitHealthRepository elsewhere;
        QVERIFY(QCoro::waitFor(elsewhere.putRule({habitID, HabitHealthMetric::asleepMin, 420, true, "Europe/Berlin", 2, 1,
                                                  kit->user})));
        editor->setThresholdText("9");
        QVERIFY(!QCoro::waitFor(editor->save()));
        QCOMPARE(editor->status(),
                 std::optional<QString>("These settings changed on another device. Review your target and save again."));
        QCOMPARE(editor->thresholdText(), QStringLiteral("9"));
        QCOMPARE(editor->rule()->revision, 2);
        QVERIFY(QCoro::waitFor(editor->save()));
        QCOMPARE(editor->rule()->revision, 3);
        QCOMPARE(editor->rule()->threshold, 540.0);
    }

    void closedDuringAWrite()
    {
        open();
        editor->setEnabled(true);
        editor->setThresholdText("8");
        auto &control = kit->service.control();
        const auto gate = control.addGate("POST", putRoute);
        auto saving = editor->save();
        QVERIFY(control.waitUntilHeld(gate));
        editor->close();
        control.release(gate);
        QVERIFY(!QCoro::waitFor(saving));
        QCOMPARE(editor->status(), std::optional<QString>("Your account changed. Close this and open it again."));
        QVERIFY(!editor->loaded());
        QVERIFY(!editor->busy());
        QVERIFY(!editor->rule());
    }

    void signedOutBeforeTheRead()
    {
        current = false;
        editor = std::make_unique<HabitHealthEditorController>(habitID, kit->user, std::make_shared<LiveHabitHealthRepository>(),
                                                               QStringLiteral("Europe/Berlin"), 2, english,
                                                               [this] { return current; });
        QCoro::waitFor(editor->load());
        QVERIFY(!editor->loaded());
        QCOMPARE(editor->status(), std::optional<QString>("Your account changed. Close this and open it again."));
        QCOMPARE(int(kit->service.control().journal(QStringLiteral("/rest/v1/habit_health_rules")).size()), 0);
    }

    void restoringNothing()
    {
        open();
        editor->setThresholdText("5");
        QCoro::waitFor(editor->reload({false, HabitHealthMetric::workoutMin, QStringLiteral("   "), false}));
        QCOMPARE(editor->metric(), HabitHealthMetric::asleepMin);
        QVERIFY(editor->thresholdText().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHabitsHealthEditor)
#include "tst_habits_healtheditor.moc"
