#include "PactedKit/Today/TodaySnapshot.h"

#include <QtTest/QtTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

const char *leadA = "0B5C3A4E-7D0E-4F1A-9C55-2F6A1D9E8B10";
const char *memberA = "0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b11";
const char *leadB = "0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b20";

template <class F>
QString failure(F &&f)
{
    try {
        f();
    } catch (const TodayCodingError &error) {
        return error.message();
    } catch (const json::exception &error) {
        return QStringLiteral("<json error>");
    }
    return QStringLiteral("<passed>");
}

json words()
{
    return {{"today", {{"text", "Start with the outline"}, {"evidenceIds", json::array()}}}, {"later", nullptr}};
}

json allocation(const char *task, int minutes)
{
    return {{"taskId", task}, {"minutes", minutes}, {"day", "2024-06-01"},
            {"start", "2024-06-01T09:00:00Z"}, {"timezone", "Europe/Berlin"}};
}

json priority(int rank, const char *lead, const char *member = nullptr)
{
    json members = json::array({{{"taskId", lead}, {"titleText", "Lead"}, {"minutes", 30}, {"pacted", false}}});
    json allocations = json::array({allocation(lead, 30)});
    int total = 30;
    if (member) {
        members.push_back({{"taskId", member}, {"titleText", "Member"}, {"minutes", 15}, {"pacted", true}});
        allocations.push_back(allocation(member, 15));
        total += 15;
    }
    return {{"rank", rank}, {"leadTaskId", lead}, {"titleText", "Write the report"}, {"areaKey", nullptr},
            {"totalMinutes", total}, {"members", members}, {"allocations", allocations}, {"words", words()},
            {"sessions", json::array()}, {"pacted", false}, {"goalLink", nullptr}};
}

json snapshot(json priorities)
{
    return {{"id", "snap"}, {"userId", "user"}, {"planDate", "2024-06-01"},
            {"generatedAt", "2024-06-01T06:00:00Z"}, {"priorities", priorities},
            {"continuations", json::array()}, {"unscheduled", json::array()},
            {"evidenceIds", json::array()}, {"goalSuggestion", nullptr}};
}

} // namespace

class TodaySnapshotTest : public QObject
{
    Q_OBJECT

private slots:
    void wordsRules()
    {
        json w = words();
        w["today"]["text"] = std::string(320, 'x');
        QCOMPARE(failure([&] { TodayWords::decode(w); }), QStringLiteral("<passed>"));
        w["today"]["text"] = std::string(321, 'x');
        QCOMPARE(failure([&] { TodayWords::decode(w); }), QStringLiteral("text must be 0-320 UTF-16 units, got 321"));
        QString pairs;
        for (int i = 0; i < 161; ++i)
            pairs += QString::fromUtf8("😀");
        w["today"]["text"] = pairs.toStdString();
        QCOMPARE(failure([&] { TodayWords::decode(w); }), QStringLiteral("text must be 0-320 UTF-16 units, got 322"));
        const auto decoded = TodayWords::decode(words());
        QCOMPARE(decoded.source, TodayWordsSource::templated);
        QCOMPARE(TodayWords::decode(decoded.encode()), decoded);
        json model = words();
        model["source"] = "model";
        QCOMPARE(TodayWords::decode(model).source, TodayWordsSource::model);
        json noLater = words();
        noLater.erase("later");
        QCOMPARE(failure([&] { TodayWords::decode(noLater); }), QStringLiteral("<json error>"));
    }

    void reasons()
    {
        QCOMPARE(failure([] { TodayPriorityReason::decode(json{{"code", "USER_PRIORITY"}}); }), QStringLiteral("<json error>"));
        QCOMPARE(failure([] { TodayPriorityReason::decode(json{{"code", "due_pressure"}, {"due", "2024-02-30"}}); }),
                 QStringLiteral("due is not a YYYY-MM-DD plan date: 2024-02-30"));
        QCOMPARE(failure([] { TodayPriorityReason::decode(json{{"code", "linked_goal"}, {"goalId", ""}}); }),
                 QStringLiteral("goalId must not be empty"));
        const auto only = TodayPriorityReason::decode(json{{"code", "user_priority"}, {"goalId", nullptr}});
        QCOMPARE(only.encode(), (json{{"code", "user_priority"}}));
        const auto list = TodayPriorityReason::decodeRationale(json::array(
            {{{"code", "user_priority"}}, {{"code", "moon_phase"}}, {{"code", "calendar_fit"}},
             {{"code", "due_pressure"}, {"due", "2024-13-01"}}}));
        QCOMPARE(list.size(), std::size_t(2));
        QCOMPARE(list[1].code, TodayPriorityReasonCode::calendarFit);
        QCOMPARE(failure([] { TodayPriorityReason::decodeRationale(json::array({{{"due", "2024-01-01"}}})); }),
                 QStringLiteral("<json error>"));
    }

    void cardFields()
    {
        json p = priority(1, leadA);
        p["card_title"] = "  Draft the report  ";
        p["card_description"] = {{"text", " " + std::string(88, 'd') + " "}, {"evidence", json::array({"e1"})}};
        p["reasons"] = json::array({{{"text", ""}}, {{"text", "Due soon"}}, {{"nope", 1}}, {{"text", "Fits"}}, {{"text", "Third"}}});
        p["time_sentence"] = {{"text", "Before lunch"}, {"source", "robot"}};
        p["suggested_steps"] = json::array({{{"title", "Outline"}, {"minutes", 10}}, {{"title", "Draft"}, {"minutes", 0}},
                                            {{"title", "Edit"}, {"minutes", 20}}, {{"title", "Send"}, {"minutes", 5}},
                                            {{"title", "Share"}, {"minutes", 5}}, {{"title", "Rest"}, {"minutes", 5}}});
        const auto decoded = TodaySnapshotPriority::decode(p);
        QCOMPARE(decoded.cardTitle, std::optional<QString>(QStringLiteral("Draft the report")));
        QVERIFY(decoded.cardDescription && decoded.cardDescription->text.startsWith(QLatin1Char(' ')));
        QCOMPARE(decoded.reasons->size(), std::size_t(2));
        QCOMPARE(decoded.reasons->at(0).text, QStringLiteral("Due soon"));
        QVERIFY(decoded.reasons->at(0).evidence.isEmpty());
        QVERIFY(!decoded.timeSentence);
        QCOMPARE(decoded.suggestedSteps->size(), std::size_t(4));
        QCOMPARE(decoded.suggestedSteps->at(1).title, QStringLiteral("Edit"));
        QCOMPARE(TodaySnapshotPriority::decode(decoded.encode()), decoded);

        p["card_title"] = 42;
        p["reasons"] = json::array();
        p["suggested_steps"] = json::array({{{"title", "Outline"}, {"minutes", 10}}});
        const auto lenient = TodaySnapshotPriority::decode(p);
        QVERIFY(!lenient.cardTitle);
        QVERIFY(lenient.reasons && lenient.reasons->empty());
        QVERIFY(!lenient.suggestedSteps);
        QVERIFY(!isCardTitle(QStringLiteral("Single")));
        QVERIFY(!isCardTitle(QStringLiteral("one two three four five six seven")));
        QVERIFY(!isCardTitle(QStringLiteral("Extraordinarily long")));
    }

    void priorityStructure()
    {
        json p = priority(4, leadA);
        QCOMPARE(failure([&] { TodaySnapshotPriority::decode(p); }), QStringLiteral("rank must be 1, 2 or 3, got 4"));
        p = priority(1, leadA, memberA);
        p["totalMinutes"] = 46;
        QCOMPARE(failure([&] { TodaySnapshotPriority::decode(p); }),
                 QStringLiteral("members minutes (45) must sum to totalMinutes (46)"));
        p = priority(1, leadA, memberA);
        p["leadTaskId"] = leadB;
        QCOMPARE(failure([&] { TodaySnapshotPriority::decode(p); }),
                 QStringLiteral("members must include exactly one entry for this priority's own leadTaskId"));
        p = priority(1, leadA);
        p["sessions"] = json::array({{{"id", "s1"}, {"leadTaskId", leadB}, {"memberTaskId", nullptr}, {"name", "Block"},
                                      {"state", "suggested"}, {"startUtc", "2024-06-01T09:00:00Z"},
                                      {"endUtc", "2024-06-01T09:30:00Z"}, {"timezone", "UTC"}}});
        QCOMPARE(failure([&] { TodaySnapshotPriority::decode(p); }),
                 QString("session s1 leadTaskId (%1) must match this priority's leadTaskId (%2)").arg(leadB, leadA));
        p["sessions"][0]["leadTaskId"] = leadA;
        const auto decoded = TodaySnapshotPriority::decode(p);
        QCOMPARE(TodaySnapshotPriority::decode(decoded.encode()), decoded);
        p.erase("goalLink");
        QCOMPARE(failure([&] { TodaySnapshotPriority::decode(p); }), QStringLiteral("<json error>"));
    }

    void snapshots()
    {
        const auto empty = TodaySnapshot::decode(snapshot(json::array()));
        QVERIFY(!empty.dayChoices && !empty.quickWins);
        QCOMPARE(TodaySnapshot::decode(empty.encode()), empty);

        QCOMPARE(failure([] { TodaySnapshot::decode(snapshot(json::array({priority(2, leadA), priority(1, leadB)}))); }),
                 QStringLiteral("each priorities entry's rank must equal its own 1-based position in the array, with no gap or reversal"));
        QCOMPARE(failure([] { TodaySnapshot::decode(snapshot(json::array({priority(1, leadA), priority(2, leadA)}))); }),
                 QStringLiteral("priorities must not name the same leadTaskId twice"));

        json s = snapshot(json::array({priority(1, leadA, memberA), priority(2, leadB)}));
        s["quick_wins"] = json::array({{{"taskId", "0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b10"}}}); // lead, other case
        QCOMPARE(failure([&] { TodaySnapshot::decode(s); }), QStringLiteral("<json error>"));
        s["quick_wins"] = json::array({{{"taskId", "0B5C3A4E-7D0E-4F1A-9C55-2F6A1D9E8B11"}}}); // member
        QCOMPARE(failure([&] { TodaySnapshot::decode(s); }), QStringLiteral("<json error>"));
        s["day_choices"] = json::array({{{"taskId", "0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b99"}}});
        s["quick_wins"] = json::array({{{"taskId", "0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b99"}}});
        QCOMPARE(failure([&] { TodaySnapshot::decode(s); }), QStringLiteral("<json error>"));
        s["quick_wins"] = json::array({{{"taskId", "0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b77"}}});
        const auto decoded = TodaySnapshot::decode(s);
        QCOMPARE(decoded.quickWins->size(), std::size_t(1));
        QCOMPARE(TodaySnapshot::decode(decoded.encode()), decoded);

        json noGoal = snapshot(json::array());
        noGoal.erase("goalSuggestion");
        QCOMPARE(failure([&] { TodaySnapshot::decode(noGoal); }), QStringLiteral("<json error>"));
        json four = snapshot(json::array({priority(1, leadA), priority(2, leadB), priority(3, memberA),
                                          priority(3, "0b5c3a4e-7d0e-4f1a-9c55-2f6a1d9e8b40")}));
        QCOMPARE(failure([&] { TodaySnapshot::decode(four); }), QStringLiteral("priorities must hold at most 3, got 4"));
        QCOMPARE(failure([] { TodayContinuation::make("t", "T", "2024-06-0x", "2024-06-01", 5); }),
                 QStringLiteral("fromDate is not a YYYY-MM-DD plan date: 2024-06-0x"));
    }
};

QTEST_GUILESS_MAIN(TodaySnapshotTest)
#include "tst_today_snapshot.moc"
