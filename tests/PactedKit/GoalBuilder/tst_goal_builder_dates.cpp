// The goal builder's civil dates: strict parsing, month arithmetic with the day
// clamped, every kind of date rule resolved against today, labels, spans and
// turning an instant into today's date in a zone.

#include "PactedKit/GoalBuilder/GoalBuilderDates.h"
#include "PactedKit/GoalBuilder/GoalBuilderError.h"

#include <QtTest/QTest>

using namespace pacted;
namespace D = GoalBuilderDates;

namespace {

QString thrownMessage(const std::function<void()> &call)
{
    try {
        call();
    } catch (const GoalBuilderError &error) {
        return error.message();
    }
    return QStringLiteral("<nothing thrown>");
}

GoalDateRule rule(const char *kind, std::optional<qint64> n = std::nullopt, std::optional<QString> weekday = std::nullopt)
{
    return GoalDateRule{QString::fromLatin1(kind), n, std::move(weekday)};
}

} // namespace

Q_DECLARE_METATYPE(pacted::GoalDateRule)

class GoalBuilderDatesTest : public QObject
{
    Q_OBJECT

private slots:
    void parsesOnlyExactCivilDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("leap day") << "2024-02-29" << true;
        QTest::newRow("year zero") << "0000-01-01" << true;
        QTest::newRow("no leap day") << "2023-02-29" << false;
        QTest::newRow("century not leap") << "1900-02-29" << false;
        QTest::newRow("short month") << "2024-2-29" << false;
        QTest::newRow("slashes") << "2024/02/29" << false;
        QTest::newRow("signed year") << "+024-02-29" << false;
        QTest::newRow("month 13") << "2024-13-01" << false;
        QTest::newRow("day zero") << "2024-01-00" << false;
        QTest::newRow("april 31") << "2024-04-31" << false;
        QTest::newRow("trailing space") << "2024-01-01 " << false;
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("٢٠٢٤-01-01") << false;
        QTest::newRow("empty") << "" << false;
    }
    void parsesOnlyExactCivilDates()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        if (valid) {
            QCOMPARE(D::isoString(D::parseCivil(text)), text);
        } else {
            QCOMPARE(thrownMessage([&] { D::parseCivil(text); }), QStringLiteral("not a civil date: ") + text);
        }
    }

    void dayNumbersRoundTrip_data()
    {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<qint64>("days");
        QTest::addColumn<int>("weekday");
        QTest::newRow("epoch, a Thursday") << "1970-01-01" << qint64(0) << 3;
        QTest::newRow("day before epoch") << "1969-12-31" << qint64(-1) << 2;
        QTest::newRow("leap day 2000") << "2000-02-29" << qint64(11016) << 1;
        QTest::newRow("a Sunday") << "2026-03-01" << qint64(20513) << 6;
        QTest::newRow("year 999") << "0999-06-15" << qint64(-354485) << 5;
    }
    void dayNumbersRoundTrip()
    {
        QFETCH(QString, iso);
        QFETCH(qint64, days);
        QFETCH(int, weekday);
        const D::CivilDate date = D::parseCivil(iso);
        QCOMPARE(D::daysFromCivil(date), days);
        QCOMPARE(D::civilFromDays(days), date);
        QCOMPARE(D::weekdayIndex(date), weekday);
    }

    void resolvesDateRules_data()
    {
        QTest::addColumn<GoalDateRule>("dateRule");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("iso");
        QTest::addColumn<qint64>("days");
        QTest::addColumn<qint64>("weeks");
        QTest::addColumn<qint64>("months");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("span");
        QTest::newRow("month on from Jan 31 clamps to leap day")
            << rule("months", 1) << "2024-01-31" << "2024-02-29" << qint64(29) << qint64(4) << qint64(1) << "Feb 29" << "4 weeks";
        QTest::newRow("13 months on clamps to Feb 28")
            << rule("months", 13) << "2024-01-31" << "2025-02-28" << qint64(394) << qint64(56) << qint64(13) << "Feb 28, 2025"
            << "13 months";
        QTest::newRow("a year on from leap day")
            << rule("years", 1) << "2024-02-29" << "2025-02-28" << qint64(365) << qint64(52) << qint64(12) << "Feb 28, 2025"
            << "12 months";
        QTest::newRow("a month back across the year")
            << rule("months", -1) << "2026-01-15" << "2025-12-15" << qint64(-31) << qint64(-4) << qint64(-1) << "Dec 15, 2025"
            << "-4 weeks";
        QTest::newRow("twelve weeks")
            << rule("weeks", 12) << "2026-01-01" << "2026-03-26" << qint64(84) << qint64(12) << qint64(3) << "Mar 26" << "3 months";
        QTest::newRow("days without n stay today")
            << rule("days") << "2026-05-05" << "2026-05-05" << qint64(0) << qint64(0) << qint64(0) << "May 5" << "0 weeks";
        QTest::newRow("end of week on a Sunday is today")
            << rule("end_of_week") << "2026-03-01" << "2026-03-01" << qint64(0) << qint64(0) << qint64(0) << "Mar 1" << "0 weeks";
        QTest::newRow("end of week on a Monday")
            << rule("end_of_week") << "2026-03-02" << "2026-03-08" << qint64(6) << qint64(1) << qint64(0) << "Mar 8" << "1 weeks";
        QTest::newRow("end of week two weeks on")
            << rule("end_of_week", 2) << "2026-03-02" << "2026-03-22" << qint64(20) << qint64(3) << qint64(1) << "Mar 22" << "3 weeks";
        QTest::newRow("next Monday on a Monday is a week later")
            << rule("next_weekday", 5, QStringLiteral("mon")) << "2026-03-02" << "2026-03-09" << qint64(7) << qint64(1) << qint64(0)
            << "Mar 9" << "1 weeks";
        QTest::newRow("next Friday on a Wednesday")
            << rule("next_weekday", std::nullopt, QStringLiteral("fri")) << "2026-03-04" << "2026-03-06" << qint64(2) << qint64(0)
            << qint64(0) << "Mar 6" << "0 weeks";
        QTest::newRow("end of year on Dec 31 is today")
            << rule("end_of_year", 0) << "2026-12-31" << "2026-12-31" << qint64(0) << qint64(0) << qint64(0) << "Dec 31" << "0 weeks";
        QTest::newRow("end of next year")
            << rule("end_of_year", 1) << "2026-12-31" << "2027-12-31" << qint64(365) << qint64(52) << qint64(12) << "Dec 31, 2027"
            << "12 months";
        QTest::newRow("end of this month in a leap February")
            << rule("end_of_month", 0) << "2024-02-10" << "2024-02-29" << qint64(19) << qint64(3) << qint64(1) << "Feb 29" << "3 weeks";
        QTest::newRow("end of month a year and a month on")
            << rule("end_of_month", 13) << "2026-12-10" << "2028-01-31" << qint64(417) << qint64(60) << qint64(14) << "Jan 31, 2028"
            << "14 months";
    }
    void resolvesDateRules()
    {
        QFETCH(GoalDateRule, dateRule);
        QFETCH(QString, today);
        const GoalResolvedDate got = D::resolveDateRule(dateRule, today);
        QTEST(got.iso, "iso");
        QTEST(got.days, "days");
        QTEST(got.weeks, "weeks");
        QTEST(got.months, "months");
        QTEST(got.label, "label");
        QTEST(got.span, "span");
    }

    void refusesBadRules_data()
    {
        QTest::addColumn<GoalDateRule>("dateRule");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("message");
        QTest::newRow("bad today before the rule") << rule("nonsense") << "2026-3-1" << "not a civil date: 2026-3-1";
        QTest::newRow("unknown kind") << rule("fortnights", 1) << "2026-03-01" << "unknown date rule fortnights";
        QTest::newRow("kind is case-sensitive") << rule("Days", 1) << "2026-03-01" << "unknown date rule Days";
        QTest::newRow("weekday missing") << rule("next_weekday") << "2026-03-01" << "next_weekday needs a weekday";
        QTest::newRow("weekday capitalised") << rule("next_weekday", 0, QStringLiteral("Mon")) << "2026-03-01"
                                             << "next_weekday needs a weekday";
        QTest::newRow("weekday spelled out") << rule("next_weekday", 0, QStringLiteral("monday")) << "2026-03-01"
                                             << "next_weekday needs a weekday";
    }
    void refusesBadRules()
    {
        QFETCH(GoalDateRule, dateRule);
        QFETCH(QString, today);
        QFETCH(QString, message);
        QCOMPARE(thrownMessage([&] { D::resolveDateRule(dateRule, today); }), message);
    }

    void labelsAndSpans()
    {
        QCOMPARE(D::spanLabel(8), QStringLiteral("8 weeks"));
        QCOMPARE(D::spanLabel(9), QStringLiteral("2 months"));
        QCOMPARE(D::spanLabel(13), QStringLiteral("3 months"));
        QCOMPARE(D::spanLabel(26), QStringLiteral("6 months"));
        QCOMPARE(D::spanLabel(1), QStringLiteral("1 weeks"));
        QCOMPARE(D::dateLabel(D::CivilDate{2027, 1, 2}, 2026), QStringLiteral("Jan 2, 2027"));
        QCOMPARE(D::isoString(D::CivilDate{999, 1, 5}), QStringLiteral("0999-01-05"));
        QCOMPARE(D::isoString(D::CivilDate{12026, 1, 5}), QStringLiteral("12026-01-05"));
        QCOMPARE(D::roundHalfUp(-3.5), -3.0);
        QCOMPARE(D::roundHalfUp(2.5), 3.0);
    }

    void todayInTheZone_data()
    {
        QTest::addColumn<QString>("instant");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("late UTC evening is tomorrow in Tokyo") << "2026-03-01T20:30:00Z" << "Asia/Tokyo" << "2026-03-02";
        QTest::newRow("early UTC morning is yesterday in New York") << "2026-03-01T03:00:00Z" << "America/New_York" << "2026-02-28";
        QTest::newRow("offset and fraction") << "2026-03-01T23:30:00.125+02:00" << "UTC" << "2026-03-01";
        QTest::newRow("no zone designator") << "2026-03-01T20:30:00" << "UTC" << "not an instant: 2026-03-01T20:30:00";
        QTest::newRow("date alone") << "2026-03-01" << "UTC" << "not an instant: 2026-03-01";
        QTest::newRow("unknown zone") << "2026-03-01T20:30:00Z" << "Mars/Olympus" << "unknown time zone Mars/Olympus";
        QTest::newRow("empty zone") << "2026-03-01T20:30:00Z" << "" << "unknown time zone ";
    }
    void todayInTheZone()
    {
        QFETCH(QString, instant);
        QFETCH(QString, zone);
        QFETCH(QString, expected);
        QString got;
        try {
            got = D::todayISO(instant, zone);
        } catch (const GoalBuilderError &error) {
            got = error.message();
        }
        QCOMPARE(got, expected);
    }

    void resolvedDateDecodesStrictly()
    {
        const nlohmann::json full{{"iso", "2026-03-26"}, {"days", 84}, {"weeks", 12},
                                  {"months", 3},         {"label", "Mar 26"}, {"span", "3 months"}};
        const auto decoded = GoalResolvedDate::fromJson(full);
        QVERIFY(decoded.has_value());
        QCOMPARE(*decoded, D::resolveDateRule(rule("weeks", 12), QStringLiteral("2026-01-01")));
        for (const char *key : {"iso", "days", "weeks", "months", "label", "span"}) {
            nlohmann::json missing = full;
            missing.erase(key);
            QVERIFY2(!GoalResolvedDate::fromJson(missing).has_value(), key);
        }
        nlohmann::json wrongKind = full;
        wrongKind["days"] = "84";
        QVERIFY(!GoalResolvedDate::fromJson(wrongKind).has_value());
    }
};

QTEST_GUILESS_MAIN(GoalBuilderDatesTest)
#include "tst_goal_builder_dates.moc"
