#include "PactedKit/Habits/HabitEditorPolicy.h"

#include <QtTest/QTest>

using namespace pacted;

Q_DECLARE_METATYPE(std::optional<HabitCadenceChoice>)

namespace {
const QDateTime fivePastSeven(QDate(2025, 1, 6), QTime(7, 5), QTimeZone::utc());

tl::expected<HabitEditorCommit, HabitEditorValidationError>
commit(const QString &name, const QString &category, const HabitCadenceDraft &draft, bool creating,
       HabitPolarity polarity = HabitPolarity::build, bool onCalendar = false)
{
    return HabitEditorSavePolicy::commit(name, category, polarity, onCalendar, fivePastSeven, draft, creating,
                                         QTimeZone::utc());
}
} // namespace

class TestHabitsEditorPolicy : public QObject
{
    Q_OBJECT
private slots:
    void draftFromStored_data()
    {
        QTest::addColumn<std::optional<QString>>("cadence");
        QTest::addColumn<std::optional<qint64>>("target");
        QTest::addColumn<std::optional<HabitCadenceChoice>>("choice");
        QTest::addColumn<qint64>("shownTarget");
        using C = std::optional<HabitCadenceChoice>;
        using T = std::optional<qint64>;
        using Q = std::optional<QString>;
        QTest::newRow("padded daily") << Q("  daily ") << T() << C(HabitCadenceChoice::everyDay) << 3LL;
        QTest::newRow("capital daily") << Q("DAILY") << T() << C(HabitCadenceChoice::everyDay) << 3LL;
        QTest::newRow("weekly alone") << Q("weekly") << T() << C(HabitCadenceChoice::weeklyGoal) << 1LL;
        QTest::newRow("weekly 1") << Q("weekly") << T(1) << C(HabitCadenceChoice::weeklyGoal) << 1LL;
        QTest::newRow("weekly 3 unrecognised") << Q("weekly") << T(3) << C() << 3LL;
        QTest::newRow("custom 0") << Q("custom") << T(0) << C() << 1LL;
        QTest::newRow("custom 8") << Q("custom") << T(8) << C() << 7LL;
        QTest::newRow("custom alone") << Q("custom") << T() << C() << 3LL;
        QTest::newRow("custom 5") << Q("custom") << T(5) << C(HabitCadenceChoice::weeklyGoal) << 5LL;
        QTest::newRow("new habit") << Q() << T() << C() << 3LL;
    }
    void draftFromStored()
    {
        QFETCH(std::optional<QString>, cadence);
        QFETCH(std::optional<qint64>, target);
        QFETCH(std::optional<HabitCadenceChoice>, choice);
        QFETCH(qint64, shownTarget);
        const HabitCadenceDraft draft(cadence, target);
        QCOMPARE(draft.choice, choice);
        QCOMPARE(draft.weeklyTarget, shownTarget);
        QCOMPARE(draft.hasUnrecognizedStoredCadence(), !choice.has_value());
        QVERIFY(!draft.chosenCadenceFields());
    }
    void picking()
    {
        HabitCadenceDraft draft(QStringLiteral("fortnightly"), std::nullopt);
        draft.select(HabitCadenceChoice::weeklyGoal);
        draft.setWeeklyTarget(9);
        QCOMPARE(draft.weeklyTarget, 7);
        QVERIFY(!draft.hasUnrecognizedStoredCadence());
        QCOMPARE(draft.chosenCadenceFields(), (HabitCadenceFields{"custom", 7}));
        HabitCadenceDraft byTarget(QStringLiteral("daily"), std::nullopt);
        byTarget.setWeeklyTarget(0);
        QCOMPARE(byTarget.choice, std::optional(HabitCadenceChoice::weeklyGoal));
        QCOMPARE(byTarget.weeklyTarget, 1);
        byTarget.select(HabitCadenceChoice::weekdays);
        QCOMPARE(byTarget.cadenceFields(), (HabitCadenceFields{"weekdays", std::nullopt}));
    }
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank name before category") << "   " << "nonsense" << "Name the habit first.";
        QTest::newRow("lower-case category") << "Walk" << "morning" << "Pick a group.";
        QTest::newRow("padded category") << "Walk" << " Morning" << "Pick a group.";
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(QString, category);
        QFETCH(QString, message);
        const auto result = commit(name, category, HabitCadenceDraft(), true);
        QVERIFY(!result);
        QCOMPARE(result.error().message, message);
    }
    void weeklyTargetRefused()
    {
        HabitCadenceDraft draft;
        draft.select(HabitCadenceChoice::weeklyGoal);
        draft.weeklyTarget = 9; // a value that bypassed the clamping setters
        QCOMPARE(commit("Walk", "Morning", draft, true).error().message, QStringLiteral("Pick a weekly target from 1 to 7."));
    }
    void creatingWritesDaily()
    {
        const auto result = commit("  Walk  ", "Training", HabitCadenceDraft(), true, HabitPolarity::build, true);
        QVERIFY(result);
        QCOMPARE(result->label, QStringLiteral("Walk"));
        QCOMPARE(result->category, QStringLiteral("Non-negotiables"));
        QCOMPARE(result->cadence, std::optional<QString>("daily"));
        QCOMPARE(result->weeklyTarget, std::nullopt);
        QVERIFY(result->writesCadence);
        QCOMPARE(result->scheduledTime, std::optional<QString>("07:05"));
        QVERIFY(result->showOnCalendar);
        QCOMPARE(result->kind, QStringLiteral("build"));
    }
    void editingKeepsUnrecognisedCadence()
    {
        const auto untouched = commit("Walk", "Training", HabitCadenceDraft(QStringLiteral("fortnightly"), 4), false);
        QVERIFY(untouched);
        QCOMPARE(untouched->category, QStringLiteral("Training"));
        QVERIFY(!untouched->writesCadence);
        QCOMPARE(untouched->cadence, std::nullopt);
        QCOMPARE(untouched->weeklyTarget, std::nullopt);
        // A recognised cadence that the user did not touch is not written either.
        QVERIFY(!commit("Walk", "Morning", HabitCadenceDraft(QStringLiteral("daily"), std::nullopt), false)->writesCadence);
        HabitCadenceDraft picked(QStringLiteral("fortnightly"), 4);
        picked.select(HabitCadenceChoice::weeklyGoal);
        const auto chosen = commit("Walk", "Morning", picked, false);
        QVERIFY(chosen->writesCadence);
        QCOMPARE(chosen->cadence, std::optional<QString>("custom"));
        QCOMPARE(chosen->weeklyTarget, std::optional<qint64>(4));
    }
    void breakHabitNeverOnCalendar()
    {
        const auto result = commit("No soda", "Evening", HabitCadenceDraft(), true, HabitPolarity::restraint, true);
        QVERIFY(result);
        QVERIFY(!result->showOnCalendar);
        QCOMPARE(result->scheduledTime, std::nullopt);
        QCOMPARE(result->kind, QStringLiteral("break"));
    }
    void archiveCopy()
    {
        QCOMPARE(HabitArchiveCopy::archivedSectionTitle(12), QStringLiteral("Archived (12)"));
        QCOMPARE(HabitArchiveCopy::archivedSectionTitle(1200), QStringLiteral("Archived (1200)"));
        QCOMPARE(HabitArchiveCopy::archivedToast(" Walk"), QStringLiteral("Archived  Walk. Find it under Archived on Habits."));
        QCOMPARE(HabitArchiveCopy::restoredToast("Walk"), QStringLiteral("Restored Walk."));
    }
};

QTEST_GUILESS_MAIN(TestHabitsEditorPolicy)
#include "tst_habits_editorpolicy.moc"
