// The working-hours pane's model: time edits saved once they settle, day toggles saved at
// once, the last day kept, stored values adopted only while nothing is unsaved; the
// pickers' fixed clock; and the pane's texts and summaries.

#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Schedule/WorkingHoursCopy.h"
#include "PactedKit/Schedule/WorkingHoursEditor.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace pacted;

namespace {

struct Writes
{
    std::vector<std::optional<WorkingHours>> values;
    WorkingHoursEditorModel::Write recorder()
    {
        return [this](const std::optional<WorkingHours> &value) { values.push_back(value); };
    }
};

const ClockFormatter &english()
{
    static const ClockFormatter formatter(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
    return formatter;
}

QString en(int minutes)
{
    return Temporal::clockTimeString(minutes / 60, minutes % 60, english());
}

} // namespace

class TstCalendarWorkingHoursEditor : public QObject
{
    Q_OBJECT

private slots:
    void timeEditSettlesBeforeSaving()
    {
        ManualClock clock;
        Writes writes;
        WorkingHoursEditorModel model(std::nullopt, WorkingHoursEditorModel::defaultSettleDelayMs, writes.recorder(), clock);
        QCOMPARE(model.draft().startMinutes, 420);
        QCOMPARE(model.draft().endMinutes, 1320);
        model.setStartMinutes(420);
        QVERIFY(!model.isCommitPending());
        model.setStartMinutes(480);
        QVERIFY(model.isCommitPending());
        clock.advance(599);
        QVERIFY(writes.values.empty());
        clock.advance(1);
        QCOMPARE(writes.values.size(), size_t(1));
        QCOMPARE(writes.values[0], WorkingHours::make(480, 1320, WorkingHours::allDays()));
        QVERIFY(!model.draft().hasChanges());
        QVERIFY(!model.isCommitPending());
    }

    void dragSavesOnceAfterTheLastChange()
    {
        ManualClock clock;
        Writes writes;
        WorkingHoursEditorModel model(std::nullopt, 600, writes.recorder(), clock);
        model.setEndMinutes(1200);
        clock.advance(200);
        model.setEndMinutes(1210);
        clock.advance(200);
        model.setEndMinutes(1220);
        clock.advance(599);
        QVERIFY(writes.values.empty());
        clock.advance(1);
        QCOMPARE(writes.values.size(), size_t(1));
        QCOMPARE(writes.values[0]->endMinutes, 1220);
    }

    void editingBackDropsTheSave()
    {
        ManualClock clock;
        Writes writes;
        WorkingHoursEditorModel model(std::nullopt, 600, writes.recorder(), clock);
        model.setStartMinutes(480);
        clock.advance(300);
        model.setStartMinutes(420);
        QVERIFY(!model.isCommitPending());
        clock.advance(1000);
        QVERIFY(writes.values.empty());
        model.setEndMinutes(420);
        QVERIFY(model.draft().startEqualsEnd());
        QVERIFY(!model.isCommitPending());
        model.commitNow();
        QVERIFY(writes.values.empty());
    }

    void dayToggles()
    {
        ManualClock clock;
        Writes writes;
        WorkingHoursEditorModel model(WorkingHours::make(540, 1020, {3}), 600, writes.recorder(), clock);
        QSignalSpy refused(&model, &WorkingHoursEditorModel::refusedLastDayChanged);
        QVERIFY(!model.toggleDay(3));
        QVERIFY(model.refusedLastDay());
        QVERIFY(writes.values.empty());
        QVERIFY(!model.toggleDay(0));
        QVERIFY(!model.toggleDay(8));
        QCOMPARE(refused.count(), 1); // equal values notify nobody
        QVERIFY(model.toggleDay(5));
        QVERIFY(!model.refusedLastDay());
        QCOMPARE(writes.values.size(), size_t(1));
        QCOMPARE(writes.values[0]->days, (std::set<int>{3, 5}));
        QVERIFY(model.toggleDay(3));
        QCOMPARE(writes.values.back()->days, (std::set<int>{5}));
        // A waiting time edit rides along with a day toggle.
        model.setStartMinutes(600);
        QVERIFY(model.isCommitPending());
        QVERIFY(model.toggleDay(1));
        QVERIFY(!model.isCommitPending());
        QCOMPARE(writes.values.back(), WorkingHours::make(600, 1020, {1, 5}));
        clock.advance(1000);
        QCOMPARE(writes.values.size(), size_t(3));
        model.toggleDay(5);
        QVERIFY(!model.toggleDay(1));
        QVERIFY(model.refusedLastDay());
        model.setEndMinutes(1000);
        QVERIFY(!model.refusedLastDay());
    }

    void defaultHours()
    {
        ManualClock clock;
        Writes writes;
        WorkingHoursEditorModel model(WorkingHours::make(540, 1020, {1}), 600, writes.recorder(), clock);
        model.setStartMinutes(500);
        model.useDefaultHours();
        QVERIFY(!model.isCommitPending());
        QCOMPARE(writes.values, std::vector<std::optional<WorkingHours>>{std::nullopt});
        QCOMPARE(model.draft().validated(), std::optional(WorkingHours::defaultHours()));
        QVERIFY(!model.draft().baseline);
        clock.advance(1000);
        QCOMPARE(writes.values.size(), size_t(1));
        model.setStartMinutes(430);
        model.setStartMinutes(420);
        clock.advance(1000);
        QCOMPARE(writes.values.size(), size_t(1));
        model.setStartMinutes(430);
        clock.advance(1000);
        QCOMPARE(writes.values.size(), size_t(2));
    }

    void adoptingStoredValues()
    {
        ManualClock clock;
        Writes writes;
        WorkingHoursEditorModel model(std::nullopt, 600, writes.recorder(), clock);
        const auto elsewhere = WorkingHours::make(480, 1080, WorkingHours::weekdays());
        model.adoptSaved(elsewhere);
        QCOMPARE(model.draft().validated(), elsewhere);
        QCOMPARE(model.draft().baseline, elsewhere);
        model.setStartMinutes(500);
        model.adoptSaved(WorkingHours::make(400, 1000, {1})); // a save waits: ignored
        QCOMPARE(model.draft().startMinutes, 500);
        clock.advance(600);
        QCOMPARE(writes.values.size(), size_t(1));
        model.adoptSaved(WorkingHours::make(400, 1000, {1}));
        QCOMPARE(model.draft().startMinutes, 400);
        // An unsaved invalid edit also keeps the stored value out.
        model.setEndMinutes(400);
        model.adoptSaved(WorkingHours::make(300, 1000, {1}));
        QCOMPARE(model.draft().startMinutes, 400);
    }

    void releasedModelSavesNothing()
    {
        ManualClock clock;
        Writes writes;
        auto model = std::make_unique<WorkingHoursEditorModel>(std::nullopt, 600, writes.recorder(), clock);
        model->setStartMinutes(480);
        model.reset();
        clock.advance(1000);
        QVERIFY(writes.values.empty());
    }

    void draftRules()
    {
        WorkingHoursDraft draft;
        draft.setStartMinutes(-20);
        QCOMPARE(draft.startMinutes, 0);
        draft.setEndMinutes(5000);
        QCOMPARE(draft.endMinutes, 1439);
        QVERIFY(!draft.crossesMidnight());
        draft.setStartMinutes(1320);
        draft.setEndMinutes(360);
        QVERIFY(draft.crossesMidnight());
        QVERIFY(draft.pendingSave());
        WorkingHoursDraft invalid;
        invalid.setEndMinutes(420);
        invalid.markSaved();
        QVERIFY(!invalid.baseline);
    }

    void pickerClock()
    {
        const QDateTime late = WorkingHoursPickerClock::date(1500);
        QCOMPARE(late, QDateTime(QDate(2001, 1, 1), QTime(23, 59), QTimeZone::utc()));
        QCOMPARE(WorkingHoursPickerClock::minutes(late), 1439);
        QCOMPARE(WorkingHoursPickerClock::date(-3), QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()));
    }

    void dayTexts()
    {
        const QLocale en(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(WorkingHoursCopy::daysText(WorkingHours::allDays(), en), QStringLiteral("Every day"));
        QCOMPARE(WorkingHoursCopy::daysText(WorkingHours::weekdays(), en), QStringLiteral("Weekdays"));
        QCOMPARE(WorkingHoursCopy::daysText(WorkingHours::weekend(), en), QStringLiteral("Weekends"));
        QCOMPARE(WorkingHoursCopy::daysText({1, 2, 3, 4, 5, 6}, en), QStringLiteral("Mon, Tue, Wed, Thu, Fri, Sat"));
        QCOMPARE(WorkingHoursCopy::daysText({7, 1}, en), QStringLiteral("Mon, Sun"));
        QCOMPARE(WorkingHoursCopy::dayName(7, en), QStringLiteral("Sunday"));
        QCOMPARE(WorkingHoursCopy::dayInitial(1, en), QStringLiteral("M"));
        QCOMPARE(WorkingHoursCopy::shortDayName(3, QLocale(QLocale::German, QLocale::Germany)).left(2), QStringLiteral("Mi"));
        QCOMPARE(WorkingHoursCopy::dayOrder(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    }

    void rangeTexts()
    {
        QCOMPARE(WorkingHoursCopy::defaultSummary(english()), QStringLiteral("Every day, ") + en(420) + QStringLiteral(" to ") + en(1320) + QLatin1Char('.'));
        QCOMPARE(WorkingHoursCopy::quietNotice(1380, 360, english()),
                 QStringLiteral("Pacted holds briefings and nudges from ") + en(1380) + QStringLiteral(" to ") + en(360) + QLatin1Char('.'));
        QCOMPARE(WorkingHoursCopy::removeQuietLabel(1380, 360), QStringLiteral("Remove overnight quiet"));
        QCOMPARE(WorkingHoursCopy::removeQuietLabel(780, 840), QStringLiteral("Remove quiet hours"));
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        SettingsDictionary lunch{{QStringLiteral("quiet_start"), JSONValue("12:00")}, {QStringLiteral("quiet_end"), JSONValue("13:00")}};
        QCOMPARE(WorkingHoursCopy::summary(lunch, english(), locale),
                 std::make_pair(QStringLiteral("Every day"),
                                en(420) + QStringLiteral(" to ") + en(720) + QStringLiteral(", ") + en(780) + QStringLiteral(" to ") + en(1320)));
        SettingsDictionary covering{{QStringLiteral("quiet_start"), JSONValue("06:00")}, {QStringLiteral("quiet_end"), JSONValue("23:00")}};
        QCOMPARE(WorkingHoursCopy::summary(covering, english(), locale).second, en(420) + QStringLiteral(" to ") + en(1320));
        QCOMPARE(WorkingHoursCopy::summary(std::optional<WorkingHours>(), english(), locale).first, QStringLiteral("Every day"));
    }
};

QTEST_GUILESS_MAIN(TstCalendarWorkingHoursEditor)
#include "tst_schedule_workinghourseditor.moc"
