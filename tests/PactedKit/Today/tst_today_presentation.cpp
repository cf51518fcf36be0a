#include "PactedKit/Today/TodayPresentation.h"

#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

template <class F>
QString failure(F &&f)
{
    try {
        f();
    } catch (const TodayCodingError &error) {
        return error.message();
    } catch (const json::exception &) {
        return QStringLiteral("<json error>");
    }
    return QStringLiteral("<passed>");
}

json presentation()
{
    return {{"status", "settled"}, {"snapshotId", nullptr}, {"revision", 0},
            {"dayStartUtc", "2024-06-01T00:00:00+02:00"}, {"dayEndUtc", "2024-06-02T00:00:00+02:00"},
            {"settledAt", nullptr}, {"amendedAt", nullptr}, {"priorities", json::array()},
            {"quickWinsPacted", json::array({{{"taskId", "t1"}, {"titleText", std::string(121, 'q')}}})},
            {"habitMarks", json::array({{{"habitId", "h1"}, {"titleText", "Walk"}, {"date", "2024-06-01"}, {"marked", true}},
                                        {{"habitId", "h2"}, {"titleText", "Read"}, {"date", "2024-06-01"}, {"marked", false}}})}};
}

} // namespace

class TodayPresentationTest : public QObject
{
    Q_OBJECT

private slots:
    void presentations()
    {
        const auto decoded = TodayPresentation::decode(presentation());
        QCOMPARE(decoded.status, TodayPresentationStatus::settled);
        QCOMPARE(TodayPresentation::decode(decoded.encode()), decoded);

        json p = presentation();
        p["revision"] = -1;
        QCOMPARE(failure([&] { TodayPresentation::decode(p); }), QStringLiteral("revision must be nonnegative, got -1"));
        p["revision"] = 9007199254740992LL;
        QCOMPARE(failure([&] { TodayPresentation::decode(p); }),
                 QStringLiteral("revision must be at most 9007199254740991, got 9007199254740992"));
        p = presentation();
        p.erase("settledAt");
        QCOMPARE(failure([&] { TodayPresentation::decode(p); }), QStringLiteral("<json error>"));
        p = presentation();
        p["settledAt"] = "2024-06-01T18:00:00";
        QCOMPARE(failure([&] { TodayPresentation::decode(p); }),
                 QStringLiteral("settledAt is not a UTC instant with an explicit offset: 2024-06-01T18:00:00"));
        p = presentation();
        p["habitMarks"][0]["titleText"] = std::string(121, 'h');
        QCOMPARE(failure([&] { TodayPresentation::decode(p); }), QStringLiteral("titleText must be 1-120 UTF-16 units, got 121"));
        p = presentation();
        p["status"] = "Open";
        QCOMPARE(failure([&] { TodayPresentation::decode(p); }), QStringLiteral("<json error>"));

        p = presentation();
        p["quick_wins"] = "not a list";
        QVERIFY(!TodayPresentation::decode(p).quickWins);
        p["quick_wins"] = json::array({{{"taskId", "0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b10"}}});
        QCOMPARE(TodayPresentation::decode(p).quickWins->size(), std::size_t(1));

        json swapped = presentation();
        std::swap(swapped["habitMarks"][0], swapped["habitMarks"][1]);
        QVERIFY(!(TodayPresentation::decode(swapped) == decoded));
    }

    void noteSettings()
    {
        const json ok = {{"hiddenKinds", json::array()}, {"updatedAt", "2024-06-01T09:00:00Z"}};
        QCOMPARE(TodayNoteSettings::decode(TodayNoteSettings::decode(ok).encode()), TodayNoteSettings::decode(ok));
        json twice = ok;
        twice["hiddenKinds"] = json::array({"today_top3", "today_top3"});
        QCOMPARE(failure([&] { TodayNoteSettings::decode(twice); }),
                 QStringLiteral("hiddenKinds must not contain duplicate kinds: today_top3"));
        json capital = ok;
        capital["hiddenKinds"] = json::array({"TODAY_TOP3"});
        QCOMPARE(failure([&] { TodayNoteSettings::decode(capital); }),
                 QStringLiteral("hiddenKinds entry is not a Today embed kind: TODAY_TOP3"));
    }

    void snapshotPointer()
    {
        const json pointer = {{"topThreeSnapshotId", nullptr}, {"generatedAt", "2024-06-01T09:00:00Z"}};
        const auto decoded = DailyPlanSnapshotPointerCoding::decode(pointer);
        QVERIFY(!decoded.topThreeSnapshotId);
        QVERIFY(DailyPlanSnapshotPointerCoding::encode(decoded)["topThreeSnapshotId"].is_null());
        QCOMPARE(failure([] { DailyPlanSnapshotPointerCoding::decode(json{{"generatedAt", "2024-06-01T09:00:00Z"}}); }),
                 QStringLiteral("<json error>"));
        QCOMPARE(failure([] {
                     DailyPlanSnapshotPointerCoding::decode(json{{"topThreeSnapshotId", "x"}, {"generatedAt", "2024-06-01T09:00:00"}});
                 }),
                 QStringLiteral("generatedAt is not a UTC instant with an explicit offset: 2024-06-01T09:00:00"));
    }
};

QTEST_GUILESS_MAIN(TodayPresentationTest)
#include "tst_today_presentation.moc"
