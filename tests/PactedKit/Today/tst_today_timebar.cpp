// The start times offered under an opened time block, the placement test, their labels,
// and the words and hold of finishing the Top 3.

#include "PactedKit/Today/TodayTimeBar.h"
#include "PactedKit/Today/TodayTopThreeDone.h"

#include <QtTest/QTest>

using namespace pacted;

namespace {

QDateTime at(int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, 4), QTime(hour, minute, second), QTimeZone::utc());
}

QStringList starts(const TodayTimeBar &bar)
{
    QStringList out;
    for (const auto &slot : bar.timeSlots)
        out << slot.start.toString(QStringLiteral("HH:mm"));
    return out;
}

QUuid idOf(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

} // namespace

class TstTodayTimeBar : public QObject
{
    Q_OBJECT

private slots:
    void alternativesAroundTheBlock()
    {
        const TodayTimeBar bar({}, at(10, 0), 30, {}, at(9, 30), at(10, 30), at(8, 0));
        QCOMPARE(starts(bar), (QStringList{"09:30", "10:00", "10:30"}));
        QCOMPARE(bar.selectedStart, std::optional(at(10, 0)));
        QCOMPARE(bar.selectedSlot()->end, at(10, 30));
        const TodayTimeBar late({}, at(10, 0), 30, {}, at(9, 30), at(10, 30), at(10, 15));
        QCOMPARE(starts(late), QStringList{"10:30"});
        QVERIFY(!late.selectedStart);
    }

    void optionsTriedNearestFirst()
    {
        const TodayTimeBar bar({at(11, 0), at(12, 0), at(13, 0), at(14, 0), at(14, 0)}, at(12, 30), 60, {}, std::nullopt,
                               std::nullopt, at(8, 0));
        QCOMPARE(starts(bar), (QStringList{"11:00", "12:30", "14:00"}));
        QCOMPARE(bar.selectedStart, std::optional(at(12, 30)));
        QVERIFY(bar.hadOptions);
    }

    void protectedIntervals()
    {
        const std::vector<DateInterval> busy{{at(10, 30), at(11, 0)}};
        const TodayTimeBar bar({at(10, 0), at(10, 1)}, std::nullopt, 30, busy, std::nullopt, std::nullopt, at(8, 0));
        QCOMPARE(starts(bar), QStringList{"10:00"}); // ends where the busy stretch begins
        const std::vector<DateInterval> oneSecond{{at(10, 29, 59), at(11, 0)}};
        QVERIFY(TodayTimeBar({at(10, 0)}, std::nullopt, 30, oneSecond, std::nullopt, std::nullopt, at(8, 0)).timeSlots.empty());
        QVERIFY(!TodayTimeBar::canPlace(at(10, 0), 30, false, at(8, 0), oneSecond));
        QVERIFY(TodayTimeBar::canPlace(at(10, 0), 30, false, at(8, 0), busy));
        QVERIFY(!TodayTimeBar::canPlace(at(10, 0), 30, true, at(8, 0), {}));
        QVERIFY(!TodayTimeBar::canPlace(at(10, 0), 0, false, at(8, 0), {}));
        QVERIFY(!TodayTimeBar::canPlace(at(7, 59, 59), 30, false, at(8, 0), {}));
    }

    void lengthAndRefresh()
    {
        TodayTimeBar empty({at(10, 0)}, at(10, 0), 0, {}, std::nullopt, std::nullopt, at(8, 0));
        QVERIFY(empty.timeSlots.empty());
        QCOMPARE(empty.durationMinutes, 0);
        QVERIFY(empty.hadOptions && !empty.selectedStart);
        TodayTimeBar bar({at(10, 0), at(11, 0)}, at(10, 0), 30, {}, std::nullopt, std::nullopt, at(8, 0));
        bar.refresh({at(15, 0)}, at(11, 0), 30, {}, std::nullopt, std::nullopt, at(8, 0));
        QCOMPARE(starts(bar), (QStringList{"10:00", "11:00"}));
        QCOMPARE(bar.selectedStart, std::optional(at(11, 0)));
        bar.refresh({at(15, 0)}, at(11, 0), 45, {}, std::nullopt, std::nullopt, at(8, 0));
        QCOMPARE(starts(bar), (QStringList{"11:00", "15:00"}));
        bar.select(at(12, 0));
        QVERIFY(!bar.selectedSlot());
    }

    void labels()
    {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const TodayTimeBarSlot slot(at(9, 0), 25);
        QCOMPARE(TodayTimeBarFormatting::minutes(-5), QStringLiteral("0m"));
        QVERIFY(TodayTimeBarFormatting::label(slot, QTimeZone::utc(), english).endsWith(QStringLiteral(", 25m")));
        QVERIFY(!TodayTimeBarFormatting::time(at(9, 0), QTimeZone::utc(), english).contains(QChar(0x202F)));
        QCOMPARE(TodayTimeBarSlot(at(9, 0), 0).minutes, 1);
    }

    void doneMoment()
    {
        using namespace TodayTopThreeDone;
        QCOMPARE(headline(2, RelevantWork::empty), QStringLiteral("Pacted."));
        QCOMPARE(headline(3, RelevantWork::empty), QStringLiteral("Cleared. The rest of the day is yours."));
        QCOMPARE(headline(3, RelevantWork::unknown), QStringLiteral("Top 3 pacted."));
        const std::vector<QUuid> three{idOf(1), idOf(2), idOf(3)};
        const auto othersDone = [](const QUuid &) { return true; };
        const auto noneDone = [](const QUuid &) { return false; };
        QCOMPARE(completionAnnouncement(idOf(3), three, RelevantWork::remaining, othersDone), std::optional(QStringLiteral("Top 3 pacted.")));
        QVERIFY(!completionAnnouncement(idOf(2), three, RelevantWork::remaining, noneDone));
        QVERIFY(!completionAnnouncement(idOf(1), {idOf(1), idOf(1), idOf(2)}, RelevantWork::empty, othersDone));
        QVERIFY(!completionAnnouncement(idOf(9), three, RelevantWork::empty, othersDone));
        QVERIFY(!completionAnnouncement(idOf(1), {idOf(1), idOf(2)}, RelevantWork::empty, othersDone));
        QCOMPARE(title(NextStep::closeDay), QString::fromUtf8("Close today\u2019s plan"));

        TopThreeKeepMoment moment;
        int followUps = 0;
        QVERIFY(!moment.land(false, 100.0, [] { return false; }, [&] { ++followUps; }));
        QCOMPARE(moment, TopThreeKeepMoment{});
        QCOMPARE(followUps, 0);
        QVERIFY(moment.land(false, 100.0, [] { return true; }, [&] { ++followUps; }));
        QCOMPARE(moment.whisperTick, 1);
        QCOMPARE(*moment.holdUntil, 100.26);
        QVERIFY(moment.land(true, 200.0, [] { return true; }, [&] { ++followUps; }));
        QCOMPARE(moment.whisperTick, 1);
        QVERIFY(!moment.holdUntil);
        QCOMPARE(followUps, 2);
    }
};

QTEST_GUILESS_MAIN(TstTodayTimeBar)
#include "tst_today_timebar.moc"
