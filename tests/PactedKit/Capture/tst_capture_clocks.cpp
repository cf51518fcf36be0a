// The clock grammar of quick capture: word tokens and clock numbers, every clock a line
// names, the one start it names (alone or correcting the current one), lone 24-hour
// clocks, explicit ranges, zone abbreviations by region, day keys, and a start typed in
// another zone converted on the capture's own day.

#include "PactedKit/Calendar/ClockFormatter.h"
#include "PactedKit/Calendar/TemporalClockText.h"
#include "PactedKit/Capture/CaptureClockRange.h"
#include "PactedKit/Capture/CaptureCueGrounding.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::CaptureCueGrounding;

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QString clocksText(const QString &text)
{
    QStringList parts;
    for (const auto &c : sourceClocks(text))
        parts << QStringLiteral("%1:%2%3%4@%5+%6")
                     .arg(c.hour12)
                     .arg(c.minute, 2, 10, QLatin1Char('0'))
                     .arg(c.meridiem.value_or(QString()))
                     .arg(c.zoneToken ? QLatin1Char(' ') + *c.zoneToken : QString())
                     .arg(c.range.location)
                     .arg(c.range.length);
    return parts.join(QLatin1Char(' '));
}

std::optional<QString> some(const char *text)
{
    return QString::fromUtf8(text);
}

const QLocale us(QLocale::English, QLocale::UnitedStates);

} // namespace

class TstCaptureClocks : public QObject
{
    Q_OBJECT

private slots:
    void tokensAndNumbers()
    {
        QStringList words;
        for (const auto &w : wordTokens(QStringLiteral("Tomorrow, 5pm! mañana 9:30")))
            words << w.value;
        QCOMPARE(words, (QStringList{"tomorrow", "5pm", "mañana", "9", "30"}));
        QCOMPARE(normalizedZoneToken(QStringLiteral("z")), some("UTC"));
        QCOMPARE(normalizedZoneToken(QStringLiteral("pst")), some("PST"));
        QVERIFY(!normalizedZoneToken(QStringLiteral("AEST")));
        QVERIFY(!normalizedZoneToken(QStringLiteral("HST")));
        QCOMPARE(compactClockNumber(QStringLiteral("930")), (std::optional(CompactClock{9, 30, std::nullopt})));
        QCOMPARE(compactClockNumber(QStringLiteral("1230")), (std::optional(CompactClock{12, 30, std::nullopt})));
        QCOMPARE(compactClockNumber(QStringLiteral("1430")), (std::optional(CompactClock{2, 30, QStringLiteral("pm")})));
        QCOMPARE(compactClockNumber(QStringLiteral("0030")), (std::optional(CompactClock{0, 30, QStringLiteral("am")})));
        QCOMPARE(compactClockNumber(QStringLiteral("1300")), (std::optional(CompactClock{1, 0, QStringLiteral("pm")})));
        for (const char *bad : {"0", "13", "030", "960", "2400", "12345", "1a"})
            QVERIFY2(!compactClockNumber(QString::fromLatin1(bad)), bad);
    }

    void endOfClockPhrase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ends");
        QTest::newRow("end of text") << "at 5" << true;
        QTest::newRow("follow word") << "at 5 with Sam" << true;
        QTest::newRow("comma") << "at 5, ok" << true;
        QTest::newRow("full stop") << "at 5." << true;
        QTest::newRow("day word") << "at 5 tomorrow" << true;
        QTest::newRow("street") << "at 5 Main St" << false;
        QTest::newRow("decimal") << "at 5.30" << false;
        QTest::newRow("spaced dash") << "at 5 - call" << true;
    }
    void endOfClockPhrase()
    {
        QFETCH(QString, text);
        QFETCH(bool, ends);
        QCOMPARE(endsClockPhrase(text, 4), ends);
    }

    void clocksOfALine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("clocks");
        QTest::newRow("price") << "$5.30 coffee" << "";
        QTest::newRow("dotted minutes") << "3.14" << "3:14@0+4";
        QTest::newRow("5pm") << "call 5pm" << "5:00pm@5+3";
        QTest::newRow("dotted meridiem") << "5:30 p.m." << "5:30pm@0+9";
        QTest::newRow("compact with pm") << "930pm" << "9:30pm@0+5";
        QTest::newRow("at 1430") << "at 1430" << "2:30pm@3+4";
        QTest::newRow("o'clock") << "five o'clock" << "5:00@0+12";
        QTest::newRow("noon after at") << "lunch at noon" << "0:00pm@9+4";
        QTest::newRow("noon first") << "noon meeting" << "";
        QTest::newRow("midnight after a day word") << "tomorrow midnight" << "0:00am@9+8";
        QTest::newRow("sat is a word") << "sat 5" << "";
        QTest::newRow("saturday 5") << "saturday 5" << "5:00@9+1";
        QTest::newRow("day word then number") << "dinner tomorrow 7" << "7:00@16+1";
        QTest::newRow("two clocks") << "at 5 or 6pm" << "5:00@3+1 6:00pm@8+3";
        QTest::newRow("zone") << "call at 3pm EST" << "3:00pm EST@8+7";
        QTest::newRow("not a zone") << "3pm estimate" << "3:00pm@0+3";
        QTest::newRow("street number") << "at 5 Main Street" << "";
        QTest::newRow("apostrophe before the day") << "it's friday 5" << "5:00@12+1";
        QTest::newRow("after a letter and apostrophe") << "o'friday 5" << "";
    }
    void clocksOfALine()
    {
        QFETCH(QString, text);
        QFETCH(QString, clocks);
        QCOMPARE(clocksText(text), clocks);
    }

    void startOfALine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<std::optional<QString>>("start");
        QTest::newRow("5pm") << "5pm" << std::optional<QString>() << some("17:00");
        QTest::newRow("5:30 p.m.") << "5:30 p.m." << std::optional<QString>() << some("17:30");
        QTest::newRow("12am") << "12am" << std::optional<QString>() << some("00:00");
        QTest::newRow("12pm") << "12pm" << std::optional<QString>() << some("12:00");
        QTest::newRow("bare at 5") << "at 5" << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("o'clock alone") << "five o'clock" << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("o'clock in the afternoon") << "five o'clock" << some("16:00") << some("17:00");
        QTest::newRow("o'clock in the morning") << "five o'clock" << some("09:00") << some("05:00");
        QTest::newRow("same clock keeps the start") << "at 5" << some(" 17:00 ") << some("17:00");
        QTest::newRow("noon") << "lunch at noon" << std::optional<QString>() << some("12:00");
        QTest::newRow("midnight") << "tomorrow midnight" << std::optional<QString>() << some("00:00");
        QTest::newRow("two clocks") << "at 5 or 6pm" << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("two clocks keep the start") << "at 5 or 6pm" << some("08:00") << some("08:00");
        QTest::newRow("range keeps the start") << "3-5pm" << some("15:00") << some("15:00");
        QTest::newRow("range alone") << "3-5pm" << std::optional<QString>() << std::optional<QString>();
        QTest::newRow("unreadable start kept") << "5pm" << some("soon") << some("soon");
        QTest::newRow("no clock drops the start") << "call Sam" << some("09:00") << std::optional<QString>();
    }
    void startOfALine()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, current);
        QFETCH(std::optional<QString>, start);
        QCOMPARE(captureClockText(text, current), start);
    }

    void loneTwentyFourHourClock_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("clock");
        QTest::newRow("14:30") << "standup 14:30" << some("14:30");
        QTest::newRow("07:45") << "run 07:45" << some("07:45");
        QTest::newRow("two") << "14:30 or 15:00" << std::optional<QString>();
        QTest::newRow("10:30") << "10:30" << std::optional<QString>();
        QTest::newRow("with a meridiem elsewhere") << "14:30 then 5pm" << std::optional<QString>();
    }
    void loneTwentyFourHourClock()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, clock);
        QCOMPARE(captureClockTime(text), clock);
        QVERIFY(!captureClockText(QStringLiteral("standup 14:30")));
    }

    void ranges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("range"); // "start end" or empty
        const std::pair<const char *, const char *> rows[] = {
            {"9-10am", "09:00 10:00"}, {"2-3pm", "14:00 15:00"}, {"1 to 2pm", "13:00 14:00"}, {"3 until 4:30", "15:00 16:30"},
            {"10 \u2013 11am", "10:00 11:00"}, {"9am-5pm", "09:00 17:00"}, {"12am-1am", "00:00 01:00"}, {"12pm-1pm", "12:00 13:00"},
            {"12-1am", "00:00 01:00"}, {"09-5pm", "09:00 17:00"}, {"2pm-3", "14:00 15:00"}, {"11:00-12", "11:00 12:00"},
            {"12:00-1", "12:00 13:00"}, {"9:30-10:15", "09:30 10:15"}, {"9 - 10:30", "09:00 10:30"}, {"1:00-3", "13:00 15:00"},
            {"0:30-1", "00:30 01:00"}, {"13:00-15:00", "13:00 15:00"}, {"22:00-01:00", "22:00 01:00"}, {"9am-17:00", "09:00 17:00"},
            {"11-1pm", "11:00 13:00"}, {"5-2am", "17:00 02:00"}, {"11pm-1", "23:00 01:00"}, {"3pm-13:00", "15:00 13:00"},
            {"2-3", ""}, {"Room 2-3", ""}, {"meet 3-4pm PST", ""}, {"3-4pm et", ""}, {"3-4pm and 5pm call", ""},
            {"3-4pm, 5-6pm", ""}, {"10:30am-noon", ""}, {"13pm-2pm", ""}, {"0am-2", ""}, {"25:00-26:00", ""},
        };
        for (const auto &[text, range] : rows)
            QTest::newRow(text) << QString::fromUtf8(text) << QString::fromLatin1(range);
    }
    void ranges()
    {
        QFETCH(QString, text);
        QFETCH(QString, range);
        const auto parsed = CaptureClockRange::parse(text);
        QCOMPARE(parsed ? parsed->start + QLatin1Char(' ') + parsed->end : QString(), range);
    }

    void rangeSpansAndEnds()
    {
        QCOMPARE(CaptureClockRange::sourceRange(QStringLiteral("Lunch 12-1pm")), (std::optional(CaptureClockRange::Span{6, 6})));
        QVERIFY(!CaptureClockRange::sourceRange(QStringLiteral("Lunch 12-1")));
        QCOMPARE(CaptureClockRange::endClock(some("09:00"), some("09:00"), false), some("10:00"));
        QCOMPARE(CaptureClockRange::endClock(some("09:00"), some("09:00"), true), some("09:00"));
        QCOMPARE(CaptureClockRange::endClock(some("09:00"), std::nullopt, false), some("10:00"));
        QCOMPARE(CaptureClockRange::endClock(some("23:30"), std::nullopt, false), some("00:30"));
        QVERIFY(!CaptureClockRange::endClock(std::nullopt, some("10:00"), false));
    }

    void clockAndDayConversions()
    {
        QCOMPARE(parseHourMinute(QStringLiteral("9:05")), std::optional(545));
        QCOMPARE(parseHourMinute(QStringLiteral("12::30")), std::optional(750));
        for (const char *bad : {"-1:30", "7:60", "7:30:00", "24:00", "9"})
            QVERIFY2(!parseHourMinute(QString::fromLatin1(bad)), bad);
        QCOMPARE(formatClockTime(1439, us), Temporal::clockTimeString(23, 59, ClockFormatter(us, QTimeZone::utc())));
        QCOMPARE(formatClockTime(870, QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("14:30"));
        const QDateTime lateInLA(QDate(2026, 3, 6), QTime(23, 30), QTimeZone("America/Los_Angeles"));
        QCOMPARE(captureDayKey(lateInLA, QTimeZone("America/Los_Angeles")), QStringLiteral("2026-03-06"));
        QCOMPARE(captureDayKey(lateInLA, QTimeZone::utc()), QStringLiteral("2026-03-07"));
        QCOMPARE(canonicalDayKey(QStringLiteral(" 2025-03-04 ")), some("2025-03-04"));
        for (const char *bad : {"2025-3-4", "2025-02-30", "2025-13-01"})
            QVERIFY2(!canonicalDayKey(QString::fromLatin1(bad)), bad);
        QCOMPARE(*dateFromDayKey(QStringLiteral("2025-03-04")), QDateTime(QDate(2025, 3, 4), QTime(12, 0), QTimeZone::utc()));
        QCOMPARE(*captureDateFromDayKey(QStringLiteral("2025-03-04"), 570, QTimeZone("Europe/Berlin")),
                 QDateTime(QDate(2025, 3, 4), QTime(9, 30), QTimeZone("Europe/Berlin")));
        QVERIFY(!captureDateFromDayKey(QStringLiteral("2025-03"), 570, QTimeZone::utc()));
    }

    void zoneAbbreviations_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("resolution"); // seconds, zone id, or empty
        QTest::newRow("CST in the US") << "CST" << "en_US" << "-21600";
        QTest::newRow("CST in Taiwan") << "CST" << "zh_TW" << "28800";
        QTest::newRow("CST in Britain") << "CST" << "en_GB" << "";
        QTest::newRow("IST in India") << "IST" << "en_IN" << "19800";
        QTest::newRow("IST in Ireland") << "IST" << "en_IE" << "Europe/Dublin";
        QTest::newRow("IST elsewhere") << "IST" << "de_DE" << "";
        QTest::newRow("BST in Britain") << "BST" << "en_GB" << "3600";
        QTest::newRow("BST in Bangladesh") << "BST" << "bn_BD" << "21600";
        QTest::newRow("PT") << "PT" << "de_DE" << "America/Los_Angeles";
        QTest::newRow("lower case") << "est" << "en_US" << "";
    }
    void zoneAbbreviations()
    {
        QFETCH(QString, token);
        QFETCH(QString, locale);
        QFETCH(QString, resolution);
        const auto found = timeZoneForAbbreviation(token, QLocale(locale));
        QString text;
        if (found)
            text = std::holds_alternative<int>(*found) ? QString::number(std::get<int>(*found))
                                                       : QString::fromLatin1(std::get<QByteArray>(*found));
        QCOMPARE(text, resolution);
    }

    void startsTypedInAnotherZone()
    {
        const QTimeZone berlin("Europe/Berlin");
        const QDateTime now(QDate(2026, 3, 4), QTime(10, 0), berlin);
        // 3pm EST on 4 March is 21:00 in Berlin, the same day.
        auto result = groundCaptureStartTime(QStringLiteral("call at 3pm EST"), std::nullopt, std::nullopt, now, berlin, us);
        QVERIFY2(result.resolvedStart == some("21:00"), qPrintable(result.resolvedStart.value_or("none") + " " + result.confirmation.value_or("none")));
        QCOMPARE(result.confirmation, std::optional(formatClockTime(900, us) + QStringLiteral(" EST \u00B7 ") + formatClockTime(1260, us)
                                                    + QStringLiteral(" your time")));
        QCOMPARE(result.resolvedDay, some("2026-03-04"));
        // 9pm EST on the capture's own day lands on the next morning in Berlin: the day moves with it.
        result = groundCaptureStartTime(QStringLiteral("call at 9pm EST"), std::nullopt, QStringLiteral("2026-03-10"), now, berlin, us);
        QCOMPARE(result.resolvedStart, some("03:00"));
        QCOMPARE(result.resolvedDay, some("2026-03-11"));
        // ET follows daylight saving on the day (New York moved on 8 March 2026, Berlin not yet).
        result = groundCaptureStartTime(QStringLiteral("sync 10am ET"), std::nullopt, QStringLiteral("2026-03-10"), now, berlin, us);
        QCOMPARE(result.resolvedStart, some("15:00"));
        // An unresolved zone asks for confirmation and keeps the typed clock.
        result = groundCaptureStartTime(QStringLiteral("meet 10am IST"), std::nullopt, std::nullopt, now, berlin, QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(result.resolvedStart, some("10:00"));
        QCOMPARE(result.confirmation, std::optional(formatClockTime(600, QLocale(QLocale::German, QLocale::Germany)) + QStringLiteral(" IST \u00B7 confirm the zone")));
        QVERIFY(!result.resolvedDay);
        // No zone, no confirmation; no clock, nothing.
        QCOMPARE(groundCaptureStartTime(QStringLiteral("call at 3pm"), std::nullopt, std::nullopt, now, berlin, us),
                 (CaptureStartGroundingResult{some("15:00"), std::nullopt, std::nullopt}));
        QCOMPARE(groundCaptureStartTime(QStringLiteral("call Sam"), std::nullopt, std::nullopt, now, berlin, us), CaptureStartGroundingResult{});
    }
};

QTEST_GUILESS_MAIN(TstCaptureClocks)
#include "tst_capture_clocks.moc"
