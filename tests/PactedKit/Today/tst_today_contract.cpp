#include "PactedKit/Today/TodayExecutionContract.h"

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

json allocation(const char *task, int minutes = 30)
{
    return {{"taskId", task}, {"minutes", minutes}, {"day", "2024-06-01"},
            {"start", "2024-06-01T09:00:00Z"}, {"timezone", "Europe/Berlin"}};
}

json priority(int ordinal, const char *lead, json allocations, json members, const char *title = "Ship the draft")
{
    return {{"ordinal", ordinal}, {"leadTaskId", lead}, {"memberTaskIds", members},
            {"suggestedTitle", title}, {"allocations", allocations}, {"continuations", json::array()},
            {"unscheduled", json::array()}, {"evidenceIds", json::array({""})}, {"sessionRef", nullptr}};
}

QString readPriority(const json &p)
{
    return failure([&] { TodayExecutionPriority::decode(p); });
}

} // namespace

class TodayContractTest : public QObject
{
    Q_OBJECT

private slots:
    void allocations()
    {
        json a = allocation("A");
        const auto noEnd = TodayAllocationEntry::decode(a);
        a["end"] = nullptr;
        QCOMPARE(TodayAllocationEntry::decode(a), noEnd);
        QVERIFY(!noEnd.encode().contains("end"));
        a["end"] = "2024-06-01T10:00:00";
        QCOMPARE(failure([&] { TodayAllocationEntry::decode(a); }),
                 QStringLiteral("end is not a UTC instant with an explicit offset: 2024-06-01T10:00:00"));
        QCOMPARE(failure([] { TodayAllocationEntry::decode(allocation("A", 0)); }),
                 QStringLiteral("minutes must be positive, got 0"));
        QCOMPARE(failure([] { TodayAllocationEntry::decode(allocation("A", 1000000001)); }),
                 QStringLiteral("minutes must be at most 1000000000, got 1000000001"));
        json text = allocation("A");
        text["minutes"] = "30";
        QCOMPARE(failure([&] { TodayAllocationEntry::decode(text); }), QStringLiteral("<json error>"));
    }

    void memberRule()
    {
        const json ab = json::array({allocation("A"), allocation("B")});
        QCOMPARE(readPriority(priority(1, "A", ab, json::array({"B"}))), QStringLiteral("<passed>"));
        const QString exact = QStringLiteral(
            "memberTaskIds must name exactly the non-lead taskIds present in allocations, no more and no fewer");
        QCOMPARE(readPriority(priority(1, "A", ab, json::array())), exact);
        QCOMPARE(readPriority(priority(1, "A", ab, json::array({"B", "A"}))), exact);
        QCOMPARE(readPriority(priority(1, "A", ab, json::array({"B", "B"}))),
                 QStringLiteral("memberTaskIds must not name the same taskId twice"));
        QCOMPARE(readPriority(priority(1, "C", ab, json::array({"B", "A"}))), QStringLiteral("<passed>"));
        QCOMPARE(readPriority(priority(1, "A", ab, json::array({"1", "2", "3", "4", "5"}))),
                 QStringLiteral("memberTaskIds must hold at most 4, got 5"));
        // The member rule runs before the title is read.
        json badTitle = priority(1, "A", ab, json::array());
        badTitle.erase("suggestedTitle");
        QCOMPARE(readPriority(badTitle), exact);
    }

    void allocationListRules()
    {
        json six = json::array();
        for (const char *t : {"A", "B", "C", "D", "E", "F"})
            six.push_back(allocation(t));
        QCOMPARE(readPriority(priority(1, "A", six, json::array())),
                 QStringLiteral("allocations must hold at most 5 entries, got 6"));
        QCOMPARE(readPriority(priority(1, "A", json::array({allocation("A"), allocation("A")}), json::array())),
                 QStringLiteral("allocations must not name the same taskId twice"));
        QCOMPARE(readPriority(priority(4, "A", six, json::array())), QStringLiteral("ordinal must be 1, 2 or 3, got 4"));
    }

    void titles()
    {
        const json a = json::array({allocation("A")});
        QCOMPARE(readPriority(priority(1, "A", a, json::array(), "a b c d e f g h i")),
                 QStringLiteral("suggestedTitle must be at most 8 words, got 9"));
        QCOMPARE(readPriority(priority(1, "A", a, json::array(), "")),
                 QStringLiteral("suggestedTitle must be 1-80 UTF-16 units, got 0"));
        QCOMPARE(readPriority(priority(1, "A", a, json::array(), " one   two    three")), QStringLiteral("<passed>"));
        json noRef = priority(1, "A", a, json::array());
        noRef.erase("sessionRef");
        QCOMPARE(readPriority(noRef), QStringLiteral("<json error>"));
    }

    void contracts()
    {
        const json a = json::array({allocation("A")});
        const json b = json::array({allocation("B")});
        json contract = {{"planDate", "2024-06-01"}, {"priorities", json::array()}};
        QCOMPARE(failure([&] { TodayExecutionContract::decode(contract); }), QStringLiteral("<passed>"));
        contract["priorities"] = json::array({priority(2, "A", a, json::array()), priority(1, "B", b, json::array())});
        QCOMPARE(failure([&] { TodayExecutionContract::decode(contract); }),
                 QStringLiteral("each priorities entry's ordinal must equal its own 1-based position in the array, with no gap or reversal"));
        contract["priorities"] = json::array({priority(1, "A", a, json::array()), priority(2, "A", a, json::array())});
        QCOMPARE(failure([&] { TodayExecutionContract::decode(contract); }),
                 QStringLiteral("priorities must not name the same leadTaskId twice"));
        contract["planDate"] = "2024-6-1";
        QCOMPARE(failure([&] { TodayExecutionContract::decode(contract); }),
                 QStringLiteral("planDate is not a YYYY-MM-DD plan date: 2024-6-1"));

        json withRef = priority(1, "A", a, json::array());
        withRef["sessionRef"] = {{"id", "s1"}};
        contract = {{"planDate", "2024-06-01"},
                    {"priorities", json::array({withRef, priority(2, "B", b, json::array())})}};
        const auto decoded = TodayExecutionContract::decode(contract);
        QCOMPARE(TodayExecutionContract::decode(decoded.encode()), decoded);
        QVERIFY(decoded.encode()["priorities"][1]["sessionRef"].is_null());

        std::vector<TodayExecutionPriority> four(4, decoded.priorities[0]);
        QCOMPARE(failure([&] { TodayExecutionContract::make("2024-06-01", four); }),
                 QStringLiteral("priorities must hold at most 3, got 4"));
    }
};

QTEST_GUILESS_MAIN(TodayContractTest)
#include "tst_today_contract.moc"
