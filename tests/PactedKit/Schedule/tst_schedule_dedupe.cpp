// One meeting delivered by several calendars folded into one event: clustering by link
// and title keys, the refusals that keep different meetings apart, keeper choice and
// filling, the Apple copies of the app's own events, the tentative pass and the
// incoming filter; and which connected account an event belongs to.

#include "PactedKit/Schedule/CalendarAccountAttribution.h"
#include "PactedKit/Schedule/CalendarDedup.h"

#include <QtTest/QTest>

using namespace pacted;
using namespace pacted::CalendarDedup;

Q_DECLARE_METATYPE(pacted::Event)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

QUuid idOf(int n)
{
    return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

Event makeEvent(int n, const QString &title, std::optional<QString> provider, const QString &start = QStringLiteral("09:00"),
            std::optional<QString> end = std::nullopt)
{
    Event e;
    e.id = idOf(n);
    e.title = title;
    e.date = QStringLiteral("2026-03-04");
    if (!start.isEmpty())
        e.startTime = start;
    e.endTime = std::move(end);
    e.provider = std::move(provider);
    e.source = QStringLiteral("calendar");
    return e;
}

const std::optional<QString> google = QStringLiteral("google");
const std::optional<QString> apple = QStringLiteral("apple");
const std::optional<QString> native;

QList<int> ids(const std::vector<Event> &events)
{
    QList<int> out;
    for (const auto &e : events)
        out << int(e.id.toString(QUuid::WithoutBraces).right(12).toInt());
    return out;
}

} // namespace

class TstCalendarDedupe : public QObject
{
    Q_OBJECT

private slots:
    void workedExample()
    {
        const Event standup = makeEvent(0, QStringLiteral("Standup"), native);
        Event fromGoogle = makeEvent(1, QStringLiteral("Standup"), google, QStringLiteral("09:00"), QStringLiteral("09:15"));
        fromGoogle.videoUrl = QStringLiteral("https://meet.example.com/abc");
        Event fromApple = makeEvent(2, QStringLiteral("standup"), apple, QStringLiteral("09:00"), QStringLiteral("09:15"));
        fromApple.location = QStringLiteral("Room 4");
        Event mirror = makeEvent(3, QStringLiteral("Standup"), apple);
        mirror.source = appleMirrorSourcePrefix + standup.id.toString(QUuid::WithoutBraces);

        const auto result = dedupe({standup, fromGoogle, fromApple, mirror});
        QCOMPARE(ids(result), (QList<int>{0, 1}));
        QCOMPARE(result[0], standup);
        QCOMPARE(result[1].location, std::optional<QString>(QStringLiteral("Room 4")));
        QCOMPARE(result[1].videoUrl, fromGoogle.videoUrl);
        QCOMPARE(result[1].title, QStringLiteral("Standup"));
    }

    void unchangedInputs()
    {
        QVERIFY(dedupe({}).empty());
        const Event single = makeEvent(1, QStringLiteral("A"), google);
        QCOMPARE(dedupe({single}), std::vector<Event>{single});
        const std::vector<Event> natives{makeEvent(1, QStringLiteral("A"), native), makeEvent(2, QStringLiteral("A"), native)};
        QCOMPARE(dedupe(natives), natives);
        const std::vector<Event> other{makeEvent(1, QStringLiteral("A"), QStringLiteral("outlook")),
                                       makeEvent(2, QStringLiteral("A"), QStringLiteral("outlook"))};
        QCOMPARE(dedupe(other), other);
    }

    void pairs_data()
    {
        QTest::addColumn<Event>("a");
        QTest::addColumn<Event>("b");
        QTest::addColumn<int>("count");
        const Event g = makeEvent(1, QStringLiteral(" Weekly Sync "), google);
        const Event a = makeEvent(2, QStringLiteral("weekly sync"), apple);
        QTest::newRow("title any case, spaces ignored") << g << a << 1;
        QTest::newRow("end times differ") << makeEvent(1, QStringLiteral("X"), google, QStringLiteral("09:00"), QStringLiteral("10:00"))
                                          << makeEvent(2, QStringLiteral("X"), apple, QStringLiteral("09:00"), QStringLiteral("10:30")) << 2;
        QTest::newRow("seconds ignored") << makeEvent(1, QStringLiteral("X"), google, QStringLiteral("09:00"), QStringLiteral("10:00"))
                                         << makeEvent(2, QStringLiteral("X"), apple, QStringLiteral("09:00"), QStringLiteral("10:00:00")) << 1;
        QTest::newRow("one end missing") << makeEvent(1, QStringLiteral("X"), google, QStringLiteral("09:00"), QStringLiteral("10:00"))
                                         << makeEvent(2, QStringLiteral("X"), apple) << 1;
        QTest::newRow("all-day never meets timed") << makeEvent(1, QStringLiteral("X"), google, QString()) << makeEvent(2, QStringLiteral("X"), apple) << 2;
        QTest::newRow("other start") << makeEvent(1, QStringLiteral("X"), google) << makeEvent(2, QStringLiteral("X"), apple, QStringLiteral("09:30")) << 2;
        Event sameCalA = makeEvent(1, QStringLiteral("X"), google);
        sameCalA.externalCalendarId = QStringLiteral("work");
        sameCalA.externalId = QStringLiteral("e1");
        Event sameCalB = sameCalA;
        sameCalB.id = idOf(2);
        sameCalB.externalId = QStringLiteral("e2");
        QTest::newRow("same calendar, other event") << sameCalA << sameCalB << 2;
        Event sameCalSame = sameCalB;
        sameCalSame.externalId = QStringLiteral("e1");
        QTest::newRow("same calendar, same event") << sameCalA << sameCalSame << 1;
        Event noExternal = sameCalB;
        noExternal.externalId.reset();
        QTest::newRow("same calendar, no external id") << sameCalA << noExternal << 2;
        Event otherCal = sameCalB;
        otherCal.externalCalendarId = QStringLiteral("home");
        QTest::newRow("two calendars") << sameCalA << otherCal << 1;
        Event linkA = makeEvent(1, QStringLiteral("Design review"), google);
        linkA.videoUrl = QStringLiteral("https://Meet.example.com/ABC/?pli=1");
        Event linkB = makeEvent(2, QStringLiteral("Review (Design)"), apple);
        ConferenceInfo conference;
        conference.joinUrl = QStringLiteral("https://meet.example.com/abc//");
        linkB.conference = conference;
        QTest::newRow("same link, other titles") << linkA << linkB << 1;
        Event linkC = linkB;
        linkC.date = QStringLiteral("2026-03-05");
        QTest::newRow("same link, other day") << linkA << linkC << 2;
    }
    void pairs()
    {
        QFETCH(Event, a);
        QFETCH(Event, b);
        QFETCH(int, count);
        QCOMPARE(int(dedupe({a, b}).size()), count);
    }

    void keeperTakesTheOthersGaps()
    {
        // Both score 2 (location against description); Google wins the tie and takes the description.
        Event g = makeEvent(1, QStringLiteral("Sync"), google);
        g.location = QStringLiteral("Room");
        Event a = makeEvent(2, QStringLiteral("Sync"), apple);
        a.description = QStringLiteral("Agenda");
        a.endTime = QStringLiteral("");
        auto merged = dedupe({a, g});
        QCOMPARE(merged.size(), size_t(1));
        QCOMPARE(merged[0].id, g.id);
        QCOMPARE(merged[0].description, std::optional<QString>(QStringLiteral("Agenda")));
        QCOMPARE(merged[0].endTime, std::optional<QString>(QStringLiteral("")));
        QCOMPARE(merged[0].location, std::optional<QString>(QStringLiteral("Room")));
    }

    void keeperChoice_data()
    {
        QTest::addColumn<Event>("first");
        QTest::addColumn<Event>("second");
        QTest::addColumn<int>("keeper");
        Event video = makeEvent(1, QStringLiteral("Sync"), apple);
        video.video = true;
        Event rich = makeEvent(2, QStringLiteral("Sync"), google);
        rich.location = QStringLiteral("Room");
        rich.description = QStringLiteral("Notes");
        rich.attendees = std::vector<EventAttendee>(3);
        QTest::newRow("video beats seven") << rich << video << 1;
        QTest::newRow("equal score, lower rank") << makeEvent(1, QStringLiteral("Sync"), apple) << makeEvent(2, QStringLiteral("Sync"), google) << 2;
        QTest::newRow("equal rank, earlier stays") << makeEvent(1, QStringLiteral("Sync"), google) << makeEvent(2, QStringLiteral("Sync"), google) << 1;
    }
    void keeperChoice()
    {
        QFETCH(Event, first);
        QFETCH(Event, second);
        QFETCH(int, keeper);
        const auto result = dedupe({first, second});
        QCOMPARE(result.size(), size_t(1));
        QCOMPARE(result[0].id, idOf(keeper));
    }

    void ranksFromTheTable()
    {
        Event work = makeEvent(1, QStringLiteral("Sync"), google);
        work.externalCalendarId = QStringLiteral("work");
        Event home = makeEvent(2, QStringLiteral("Sync"), google);
        home.externalCalendarId = QStringLiteral("home");
        QCOMPARE(providerRank(work), 500);
        QCOMPARE(providerRank(work, {{QStringLiteral("work"), 7}}), 7);
        QCOMPARE(providerRank(makeEvent(3, QStringLiteral("x"), apple)), 1000);
        QCOMPARE(providerRank(makeEvent(3, QStringLiteral("x"), native)), 0);
        QCOMPARE(dedupe({work, home}, {{QStringLiteral("home"), 1}})[0].id, home.id);
    }

    void chainsJoinWhenEveryPairAgrees()
    {
        Event a = makeEvent(1, QStringLiteral("Alpha"), google, QStringLiteral("09:00"), QStringLiteral("10:00"));
        a.videoUrl = QStringLiteral("https://meet.example.com/x");
        Event b = makeEvent(2, QStringLiteral("Beta"), apple);
        b.videoUrl = QStringLiteral("https://meet.example.com/x");
        Event c = makeEvent(3, QStringLiteral("Beta"), google, QStringLiteral("09:00"), QStringLiteral("10:00"));
        QCOMPARE(dedupe({a, b, c}).size(), size_t(1));
        // C's end differs from A's: C stays apart although it matches B.
        c.endTime = QStringLiteral("11:00");
        QCOMPARE(ids(dedupe({a, b, c})), (QList<int>{1, 3}));
    }

    void goalLinks()
    {
        Event a = makeEvent(1, QStringLiteral("Run"), google);
        a.goalId = idOf(90);
        Event b = makeEvent(2, QStringLiteral("Run"), apple);
        b.goalId = idOf(91);
        QCOMPARE(dedupe({a, b}).size(), size_t(2));
        b.goalId.reset();
        b.video = true;
        const auto merged = dedupe({a, b});
        QCOMPARE(merged.size(), size_t(1));
        QCOMPARE(merged[0].id, b.id);
        QCOMPARE(merged[0].goalId, a.goalId);
    }

    void appleMirrorOnlyWithItsOriginal()
    {
        const Event original = makeEvent(5, QStringLiteral("Dentist"), native);
        Event mirror = makeEvent(6, QStringLiteral("Something else"), apple, QStringLiteral("18:00"));
        mirror.source = appleMirrorSourcePrefix + original.id.toString(QUuid::WithoutBraces);
        QCOMPARE(ids(dedupe({original, mirror})), (QList<int>{5}));
        const Event stranger = makeEvent(7, QStringLiteral("Dentist"), native);
        QCOMPARE(ids(dedupe({stranger, mirror})), (QList<int>{7, 6}));
        mirror.source = appleMirrorSourcePrefix + QStringLiteral("not-a-uuid");
        QCOMPARE(ids(dedupe({original, mirror})), (QList<int>{5, 6}));
    }

    void nativesStayBesideTheirCopies()
    {
        const Event own = makeEvent(1, QStringLiteral("Lunch"), native);
        const Event copy = makeEvent(2, QStringLiteral("Lunch"), google);
        QCOMPARE(ids(dedupe({own, copy})), (QList<int>{1, 2}));
    }

    void tentativePass()
    {
        const Event anchor = makeEvent(1, QStringLiteral("Team planning session"), google);
        const Event tentative = makeEvent(2, QStringLiteral("Planning session"), apple, QStringLiteral("09:15"));
        const Event unrelated = makeEvent(3, QStringLiteral("Dentist"), apple, QStringLiteral("09:10"));
        QCOMPARE(ids(dedupe({anchor, tentative, unrelated}, {}, {tentative.id})), (QList<int>{1, 3}));
        // Both in the set: both stay.
        QCOMPARE(ids(dedupe({anchor, tentative}, {}, {anchor.id, tentative.id})), (QList<int>{1, 2}));
        // Linked to a goal: stays.
        Event withGoal = tentative;
        withGoal.goalId = idOf(99);
        QCOMPARE(ids(dedupe({anchor, withGoal}, {}, {withGoal.id})), (QList<int>{1, 2}));
        // Through another survivor: 09:40 is 40 minutes from the anchor but 20 from 09:20.
        const Event x = makeEvent(4, QStringLiteral("Planning session"), google, QStringLiteral("09:00"));
        const Event y = makeEvent(5, QStringLiteral("Planning session"), apple, QStringLiteral("09:20"));
        const Event z = makeEvent(6, QStringLiteral("Planning session"), apple, QStringLiteral("09:40"));
        QCOMPARE(ids(dedupe({x, y, z}, {}, {y.id, z.id})), (QList<int>{4}));
        QCOMPARE(ids(dedupe({x, z}, {}, {z.id})), (QList<int>{4, 6}));
    }

    void lookAlike_data()
    {
        QTest::addColumn<QString>("titleA");
        QTest::addColumn<QString>("startA");
        QTest::addColumn<QString>("titleB");
        QTest::addColumn<QString>("startB");
        QTest::addColumn<bool>("alike");
        QTest::newRow("same words") << "Design: Review!" << "09:00" << "design review" << "09:20" << true;
        QTest::newRow("21 minutes apart") << "Review" << "09:00" << "Review" << "09:21" << false;
        QTest::newRow("contained") << "Budget" << "09:00" << "Budget meeting Q3" << "09:00" << true;
        QTest::newRow("short containment does not count") << "Q3" << "09:00" << "Q3 budget meeting" << "09:00" << false;
        QTest::newRow("half the words") << "alpha beta" << "09:00" << "beta gamma delta" << "09:00" << false;
        QTest::newRow("half exactly") << "alpha beta" << "09:00" << "beta alpha gamma delta" << "09:00" << true;
        QTest::newRow("punctuation only") << "!!!" << "09:00" << "!!!" << "09:00" << false;
        QTest::newRow("no start") << "Review" << "" << "Review" << "09:00" << false;
    }
    void lookAlike()
    {
        QFETCH(QString, titleA);
        QFETCH(QString, startA);
        QFETCH(QString, titleB);
        QFETCH(QString, startB);
        QFETCH(bool, alike);
        QCOMPARE(looksAlike(makeEvent(1, titleA, google, startA), makeEvent(2, titleB, apple, startB)), alike);
    }

    void keysAndScores()
    {
        Event e = makeEvent(1, QStringLiteral(" Weekly Sync "), google, QStringLiteral("09:30"));
        QCOMPARE(matchKeys(e), QStringList{QStringLiteral("tt:weekly sync|2026-03-04|09:30")});
        e.startTime.reset();
        QCOMPARE(matchKeys(e), QStringList{QStringLiteral("tt:weekly sync|2026-03-04|allday")});
        e.videoUrl = QStringLiteral(" HTTPS://Zoom.example/j/1?pwd=x ");
        QCOMPARE(meetingLinkKey(e), std::optional<QString>(QStringLiteral(" https://zoom.example/j/1")));
        e.conference = ConferenceInfo{};
        e.conference->joinUrl = QStringLiteral("");
        QVERIFY(!meetingLinkKey(e)); // an empty join link still wins over the video link
        e.videoUrl = QStringLiteral("///");
        e.conference.reset();
        QVERIFY(!meetingLinkKey(e));
        Event full = makeEvent(2, QString(36, QLatin1Char('x')), google);
        full.video = true;
        full.location = QStringLiteral("R");
        full.description = QStringLiteral("D");
        full.attendees = std::vector<EventAttendee>(5);
        QCOMPARE(completenessScore(full), 18);
        full.location = QStringLiteral(" \t ");
        QCOMPARE(completenessScore(full), 16);
    }

    void unseenIncoming()
    {
        Event existing = makeEvent(1, QStringLiteral("Sync"), google);
        existing.externalCalendarId = QStringLiteral("work");
        existing.externalId = QStringLiteral("e1");
        const Event own = makeEvent(2, QStringLiteral("Dentist"), native);
        Event copy = makeEvent(10, QStringLiteral("sync"), apple, QStringLiteral("09:00"), QStringLiteral("09:30"));
        Event otherEvent = makeEvent(11, QStringLiteral("Sync"), google);
        otherEvent.externalCalendarId = QStringLiteral("work");
        otherEvent.externalId = QStringLiteral("e2");
        Event mirror = makeEvent(12, QStringLiteral("whatever"), google);
        mirror.source = appleMirrorSourcePrefix + own.id.toString(QUuid::WithoutBraces);
        const Event fresh = makeEvent(13, QStringLiteral("New"), apple);
        QCOMPARE(ids(unseenEvents({copy, otherEvent, mirror, fresh}, {existing, own})), (QList<int>{11, 13}));
        existing.endTime = QStringLiteral("10:00");
        QCOMPARE(ids(unseenEvents({copy}, {existing})), (QList<int>{10}));
    }

    void accountAttribution_data()
    {
        QTest::addColumn<std::optional<QString>>("provider");
        QTest::addColumn<int>("accountId"); // -1: none
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<std::optional<QString>>("email");
        const auto some = [](const char *text) { return std::optional<QString>(QString::fromLatin1(text)); };
        QTest::newRow("apple") << apple << 2 << "c1" << std::optional<QString>();
        QTest::newRow("capitalised provider") << some("Google") << 2 << "c1" << std::optional<QString>();
        QTest::newRow("by id beats calendar") << google << 2 << "c1" << some("b@example.com");
        QTest::newRow("blank address ends the search") << google << 3 << "c1" << std::optional<QString>();
        QTest::newRow("unknown id falls to the calendar") << google << 9 << "c1" << some("a@example.com");
        QTest::newRow("calendar in two accounts") << google << -1 << "shared" << std::optional<QString>();
        QTest::newRow("calendar of a non-UUID account") << google << -1 << "c4" << some("d@example.com");
        QTest::newRow("empty calendar") << google << -1 << "" << std::optional<QString>();
    }
    void accountAttribution()
    {
        QFETCH(std::optional<QString>, provider);
        QFETCH(int, accountId);
        QFETCH(QString, calendar);
        QFETCH(std::optional<QString>, email);
        using Account = CalendarAccountAttribution::Account;
        const auto text = [](int n) { return idOf(n).toString(QUuid::WithoutBraces); };
        const std::vector<Account> accounts{
            {text(1), QStringLiteral(" a@example.com\n"), {QStringLiteral("c1"), QStringLiteral("shared")}},
            {text(2), QStringLiteral("b@example.com"), {QStringLiteral("c2"), QStringLiteral("shared")}},
            {text(3), QStringLiteral("   "), {QStringLiteral("c3")}},
            {QStringLiteral("not-a-uuid"), QStringLiteral("d@example.com"), {QStringLiteral("c4")}},
        };
        Event e = makeEvent(1, QStringLiteral("x"), provider);
        if (accountId >= 0)
            e.accountId = idOf(accountId);
        e.externalCalendarId = calendar;
        QCOMPARE(CalendarAccountAttribution::accountEmail(e, accounts), email);
        QVERIFY(!CalendarAccountAttribution::accountEmail(e, {}));
    }
};

QTEST_GUILESS_MAIN(TstCalendarDedupe)
#include "tst_schedule_dedupe.moc"
