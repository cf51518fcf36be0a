// Clock texts read into minutes and written in the person's clock style, and clock
// times and ranges inside free text rewritten for an English 12-hour clock and a German
// 24-hour one. Expected texts are built with the formatter itself (ICU puts a narrow
// no-break space before the day period).

#include "PactedKit/Calendar/ClockTextLocalizing.h"
#include "PactedKit/Calendar/PersonLocale.h"
#include "PactedKit/Calendar/TemporalClockText.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::Temporal;

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

const ClockFormatter &english()
{
    static const ClockFormatter formatter(QLocale(QLocale::English, QLocale::UnitedStates), QTimeZone::utc());
    return formatter;
}

const ClockFormatter &german()
{
    static const ClockFormatter formatter(QLocale(QLocale::German, QLocale::Germany), QTimeZone::utc());
    return formatter;
}

// "<h:mm>" in the English formatter's style, e.g. en(14, 30) is 2:30 PM.
QString en(int hour, int minute)
{
    return clockTimeString(hour, minute, english());
}

QString de(int hour, int minute)
{
    return clockTimeString(hour, minute, german());
}

// The English text without its day-period marker ("1:00").
QString enBare(int hour, int minute)
{
    QString text = en(hour, minute);
    const QString symbol = hour >= 12 ? english().pmSymbol() : english().amSymbol();
    text.chop(symbol.size());
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QChar(0x202F)))
        text.chop(1);
    return text;
}

} // namespace

class TstCalendarClockText : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { PersonLocale::setForTesting(std::nullopt); }

    void minutesFromClockText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("minutes");
        QTest::newRow("9:30") << "9:30" << std::optional<qint64>(570);
        QTest::newRow("with seconds") << "09:30:00" << std::optional<qint64>(570);
        QTest::newRow("one number") << "9" << std::optional<qint64>();
        QTest::newRow("leading space spoils the hour") << " 9:30" << std::optional<qint64>();
        QTest::newRow("empty pieces dropped") << "::9::30" << std::optional<qint64>(570);
        QTest::newRow("no range check") << "25:99" << std::optional<qint64>(1599);
        QTest::newRow("signed") << "-1:30" << std::optional<qint64>(-30);
        QTest::newRow("unreadable piece skipped") << "x:9:30" << std::optional<qint64>(570);
    }
    void minutesFromClockText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, minutes);
        QCOMPARE(minutesFromClockString(text), minutes);
        QVERIFY(!minutesFromClockString(std::nullopt));
    }

    void clockStyleFollowsTheLocale()
    {
        QVERIFY(english().pattern().contains(QLatin1Char('a')));
        QVERIFY(!german().pattern().contains(QLatin1Char('a')));
        QVERIFY(en(14, 5).startsWith(QStringLiteral("2:05")));
        QVERIFY(en(14, 5).endsWith(english().pmSymbol()));
        QCOMPARE(de(14, 5), QStringLiteral("14:05"));
        QCOMPARE(de(25, 0), QStringLiteral("01:00"));
        QCOMPARE(normalizedClockText(QStringLiteral("9:5"), german()), QStringLiteral("09:05"));
        QCOMPARE(normalizedClockText(QStringLiteral("nine"), german()), QString());
        QVERIFY(!usesTwentyFourHourClock(QLocale(QLocale::English, QLocale::UnitedStates)));
        QVERIFY(usesTwentyFourHourClock(QLocale(QLocale::German, QLocale::Germany)));
    }

    void personLocaleDecidesTheCachedAnswer()
    {
        PersonLocale::setForTesting(QLocale(QLocale::German, QLocale::Germany));
        QVERIFY(currentLocaleUsesTwentyFourHourClock());
        QCOMPARE(clockFormatter().locale(), QLocale(QLocale::German, QLocale::Germany));
        PersonLocale::setForTesting(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY(!currentLocaleUsesTwentyFourHourClock());
        QVERIFY(clockFormatter().pattern().contains(QLatin1Char('a')));
    }

    void hourLabels()
    {
        QCOMPARE(calendarHourLabel(-1, german()), QStringLiteral("23:00"));
        QCOMPARE(calendarHourLabel(13, german()), QStringLiteral("13:00"));
        QString onePm = en(13, 0);
        onePm.remove(QStringLiteral(":00"));
        QCOMPARE(calendarHourLabel(13, english()), onePm);
        QVERIFY(!calendarHourLabel(13, english()).contains(QLatin1Char(':')));
    }

    void minutesLabel_data()
    {
        QTest::addColumn<qint64>("minutes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << "0m";
        QTest::newRow("negative") << qint64(-5) << "0m";
        QTest::newRow("59") << qint64(59) << "59m";
        QTest::newRow("60") << qint64(60) << "1h";
        QTest::newRow("61") << qint64(61) << "1h 1m";
        QTest::newRow("90") << qint64(90) << "1h 30m";
    }
    void minutesLabel()
    {
        QFETCH(qint64, minutes);
        QFETCH(QString, label);
        QCOMPARE(Temporal::minutesLabel(minutes), label);
    }

    void clockOnTheDay()
    {
        const QTimeZone berlin("Europe/Berlin");
        const DayCalendar calendar{berlin, 2};
        const QDateTime now(QDate(2026, 3, 29), QTime(12, 0), berlin);
        // 02:30 does not exist that day: the next valid time, 03:00.
        QCOMPARE(*todayAtClock(QStringLiteral("2:30"), now, calendar), QDateTime(QDate(2026, 3, 29), QTime(3, 0), berlin));
        QCOMPARE(*todayAtClock(QStringLiteral("18:45"), now, calendar), QDateTime(QDate(2026, 3, 29), QTime(18, 45), berlin));
        QVERIFY(!todayAtClock(QStringLiteral("soon"), now, calendar));
        QCOMPARE(twentyFourHourClockString(QDateTime(QDate(2026, 3, 29), QTime(1, 7), QTimeZone::utc()), berlin),
                 QStringLiteral("03:07"));
        QCOMPARE(shortDateLabel(QStringLiteral("not a date")), std::optional<QString>(QStringLiteral("not a date")));
        QVERIFY(!shortDateLabel(std::nullopt));
    }

    void freeTextInEnglish_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("noon by marker") << "Lunch at 12pm" << "Lunch at " + en(12, 0);
        QTest::newRow("midnight by marker") << "Ends 12am" << "Ends " + en(0, 0);
        QTest::newRow("24-hour time") << "Call 14:30" << "Call " + en(14, 30);
        QTest::newRow("dotted marker") << "Dinner 7:15 p.m. sharp" << "Dinner " + en(19, 15) + " sharp";
        QTest::newRow("weekday lead-in") << "Monday 9-5pm" << "Monday " + en(9, 0) + " to " + en(17, 0);
        QTest::newRow("start of text") << "1-3pm" << enBare(13, 0) + " to " + en(15, 0);
        QTest::newRow("start takes the morning") << "from 11-1pm" << "from " + en(11, 0) + " to " + en(13, 0);
        QTest::newRow("two-digit range") << "10:00-11:30" << enBare(10, 0) + " to " + en(11, 30);
        QTest::newRow("word separator") << "9am until 5pm" << en(9, 0) + " until " + en(17, 0);
        QTest::newRow("dash shortens") << "9am-11am" << enBare(9, 0) + " to " + en(11, 0);
        QTest::newRow("word keeps both") << "9am to 11am" << en(9, 0) + " to " + en(11, 0);
        QTest::newRow("morning to afternoon") << "11am-1:30" << en(11, 0) + " to " + en(13, 30);
        QTest::newRow("ambiguous with dash") << "9:00-10:30" << "9:00 to 10:30";
        QTest::newRow("explicit 24-hour range") << "9:00-17:00" << en(9, 0) + " to " + en(17, 0);
        QTest::newRow("two ranges") << "9am-10am and 14:00" << enBare(9, 0) + " to " + en(10, 0) + " and " + en(14, 0);
        QTest::newRow("no lead-in") << "Buy 2-3pm" << "Buy 2-3pm";
        QTest::newRow("bare start needs pm") << "9-11am" << "9-11am";
        QTest::newRow("ambiguous with a word") << "9:00 to 10:30" << "9:00 to 10:30";
        QTest::newRow("seconds") << "10:30:45" << "10:30:45";
        QTest::newRow("date") << "3/4" << "3/4";
        QTest::newRow("after a letter") << "B12" << "B12";
        QTest::newRow("after a hash") << "#12" << "#12";
        QTest::newRow("decimal") << "9.5" << "9.5";
        QTest::newRow("one-digit hour without marker") << "9:30" << "9:30";
        QTest::newRow("words") << "noon, midnight, half past nine" << "noon, midnight, half past nine";
        QTest::newRow("13pm") << "13pm" << "13pm";
        QTest::newRow("emoji before keeps positions") << QString::fromUtf8("\U0001F600 at 14:30") << QString::fromUtf8("\U0001F600 at ") + en(14, 30);
    }
    void freeTextInEnglish()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(localizingClockTimes(text, english()), expected);
    }

    void freeTextInGerman_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pm time") << "um 2:30pm" << "um 14:30";
        QTest::newRow("dash stays") << "9:00-17:00" << "09:00 - 17:00";
        QTest::newRow("ambiguous stays without English") << "9:00-10:30" << "9:00-10:30";
        QTest::newRow("morning range") << "9am-11am" << "09:00 - 11:00";
    }
    void freeTextInGerman()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(localizingClockTimes(text, german()), expected);
    }

    void rangeRules_data()
    {
        QTest::addColumn<int>("startHour");
        QTest::addColumn<bool>("startTwoDigits");
        QTest::addColumn<int>("startMinute"); // -1: none
        QTest::addColumn<int>("startMeridiem"); // 0 none, 1 am, 2 pm
        QTest::addColumn<int>("endHour");
        QTest::addColumn<bool>("endTwoDigits");
        QTest::addColumn<int>("endMinute");
        QTest::addColumn<int>("endMeridiem");
        QTest::addColumn<bool>("leadIn");
        QTest::addColumn<QString>("resolution"); // "kind h:m-h:m"
        QTest::newRow("bare end") << 9 << false << 0 << 0 << 5 << false << -1 << 0 << true << "rejected";
        QTest::newRow("bare start without lead-in") << 2 << false << -1 << 0 << 3 << false << -1 << 2 << false << "rejected";
        QTest::newRow("bare start, pm end") << 1 << false << -1 << 0 << 3 << false << -1 << 2 << true << "inferred 13:0-15:0";
        QTest::newRow("start after end in the afternoon") << 9 << false << -1 << 0 << 5 << false << -1 << 2 << true << "inferred 9:0-17:0";
        QTest::newRow("two-digit day hour stands") << 14 << true << 0 << 0 << 5 << false << -1 << 2 << false << "explicit 14:0-17:0";
        QTest::newRow("am end rejects a later start") << 11 << true << 0 << 0 << 9 << false << -1 << 1 << false << "rejected";
        QTest::newRow("am start, smaller end rolls") << 11 << true << -1 << 1 << 1 << false << 30 << 0 << false << "explicit 11:0-13:30";
        QTest::newRow("pm start, earlier end refused") << 5 << false << -1 << 2 << 3 << false << 0 << 0 << false << "rejected";
        QTest::newRow("both markers, start later") << 11 << true << -1 << 2 << 1 << false << -1 << 1 << false << "explicit 23:0-1:0";
        QTest::newRow("13 with a marker") << 13 << true << -1 << 2 << 1 << false << -1 << 2 << false << "rejected";
        QTest::newRow("ambiguous") << 9 << false << 0 << 0 << 10 << true << 30 << 0 << false << "ambiguous";
        QTest::newRow("two-digit both") << 10 << true << 0 << 0 << 11 << true << 30 << 0 << false << "explicit 10:0-11:30";
        QTest::newRow("24 is out of range") << 24 << true << 0 << 0 << 11 << true << 30 << 0 << false << "rejected";
    }
    void rangeRules()
    {
        QFETCH(int, startHour);
        QFETCH(bool, startTwoDigits);
        QFETCH(int, startMinute);
        QFETCH(int, startMeridiem);
        QFETCH(int, endHour);
        QFETCH(bool, endTwoDigits);
        QFETCH(int, endMinute);
        QFETCH(int, endMeridiem);
        QFETCH(bool, leadIn);
        QFETCH(QString, resolution);
        const auto side = [](int hour, bool two, int minute, int meridiem) {
            ClockTextReading r;
            r.hour = hour;
            r.hourHasTwoDigits = two;
            if (minute >= 0)
                r.minute = minute;
            r.meridiem = meridiem == 1 ? Meridiem::am : meridiem == 2 ? Meridiem::pm : Meridiem::none;
            return r;
        };
        const auto r = resolveClockRange(side(startHour, startTwoDigits, startMinute, startMeridiem),
                                         side(endHour, endTwoDigits, endMinute, endMeridiem), leadIn);
        QString text;
        switch (r.kind) {
        case ClockRangeKind::rejected: text = QStringLiteral("rejected"); break;
        case ClockRangeKind::ambiguous: text = QStringLiteral("ambiguous"); break;
        case ClockRangeKind::inferred:
        case ClockRangeKind::explicitRange:
            text = QStringLiteral("%1 %2:%3-%4:%5")
                       .arg(r.kind == ClockRangeKind::inferred ? "inferred" : "explicit")
                       .arg(r.startHour).arg(r.startMinute).arg(r.endHour).arg(r.endMinute);
        }
        QCOMPARE(text, resolution);
    }

    void bareStartLeadIns_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("spaces") << "   " << true;
        QTest::newRow("weekday") << "Meet Tues " << true;
        QTest::newRow("bracketed word") << "(tomorrow) " << true;
        QTest::newRow("comma") << "lunch, " << true;
        QTest::newRow("middle dot") << QString::fromUtf8("Call \u00B7 ") << true;
        QTest::newRow("other word") << "Buy " << false;
        QTest::newRow("word glued to dot") << "at." << false;
    }
    void bareStartLeadIns()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, allowed);
        QCOMPARE(allowsBareStartHour(prefix), allowed);
    }
};

QTEST_GUILESS_MAIN(TstCalendarClockText)
#include "tst_calendar_clocktext.moc"
