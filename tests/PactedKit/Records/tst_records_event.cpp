#include "PactedKit/Records/Event.h"

#include <QtTest/QTest>

using namespace pacted;
using json = nlohmann::json;

namespace {

json minimalEvent()
{
    return json{{"id", "0b3c5a8e-1f2d-4c6b-9a7e-3d2f1e0c9b8a"}, {"user_id", "5e4d3c2b-1a09-4f8e-8d7c-6b5a49382716"},
                {"title", "Standup"}, {"date", "2024-05-01"}, {"video", false}, {"source", "manual"}};
}

Event decodedEvent(const json &row)
{
    auto decoded = Event::fromJson(row);
    if (!decoded)
        qFatal("event did not decode: %s", qPrintable(decoded.error().description()));
    return *decoded;
}

} // namespace

class TstRecordsEvent : public QObject
{
    Q_OBJECT

private slots:
    void minimalEventRoundTrips()
    {
        const Event e = decodedEvent(minimalEvent());
        QVERIFY(!e.area && !e.attendees && !e.conference && !e.recurrence);
        QCOMPARE(e.toJson().size(), size_t(6));
        QCOMPARE(decodedEvent(e.toJson()), e);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("no video") << "video" << "";
        QTest::newRow("no source") << "source" << "";
        QTest::newRow("location number") << "location" << "3";
        QTest::newRow("all day string") << "all_day" << "\"yes\"";
        QTest::newRow("goal id text") << "goal_id" << "\"goal\"";
        QTest::newRow("attendee self string") << "attendees" << R"([{"self": "yes"}])";
        QTest::newRow("dial-in without number") << "conference" << R"({"dialIns": [{"label": "US"}]})";
        QTest::newRow("organizer name number") << "organizer" << R"({"name": 1})";
    }
    void failures()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        json row = minimalEvent();
        if (value.isEmpty())
            row.erase(key.toStdString());
        else
            row[key.toStdString()] = json::parse(value.toStdString());
        QVERIFY(!Event::fromJson(row));
    }

    void recurrenceIsLocalOnly()
    {
        json row = minimalEvent();
        row["recurrence"] = "Weekly";
        Event e = decodedEvent(row);
        QVERIFY(!e.recurrence);
        Event withSummary = e;
        withSummary.recurrence = QStringLiteral("Weekly");
        QVERIFY(withSummary != e);
        QVERIFY(!withSummary.toJson().contains("recurrence"));
        QCOMPARE(decodedEvent(withSummary.toJson()), e);
    }

    void keyOrderPutsSourceBeforeVideoUrl()
    {
        json row = minimalEvent();
        row["video_url"] = "https://meet.example/x";
        const auto out = decodedEvent(row).toOrderedJson();
        std::vector<std::string> keys;
        for (auto it = out.begin(); it != out.end(); ++it)
            keys.push_back(it.key());
        QCOMPARE(keys, (std::vector<std::string>{"id", "user_id", "title", "date", "video", "source", "video_url"}));
    }

    void nestedRecordsRoundTrip()
    {
        json row = minimalEvent();
        row["attendees"] = json{json::object(), json{{"email", "a@x"}, {"responseStatus", "accepted"}, {"self", true}}};
        row["organizer"] = json{{"email", "o@x"}};
        row["conference"] = json{{"joinUrl", "https://x"}, {"dialIns", json::array()}};
        row["provider"] = "google";
        const Event e = decodedEvent(row);
        QCOMPARE(e.attendees->size(), size_t(2));
        QVERIFY(!(*e.attendees)[0].email);
        QVERIFY(e.toJson()["conference"]["dialIns"] == json::array());
        QCOMPARE(decodedEvent(e.toJson()), e);
        QCOMPARE(qHash(decodedEvent(e.toJson())), qHash(e));
        QVERIFY(e.canRSVP());
    }

    void attendeeViews()
    {
        EventAttendee a;
        a.email = QStringLiteral("a@x");
        a.name = QStringLiteral("Ann");
        QCOMPARE(a.id(), QStringLiteral("a@x"));
        QCOMPARE(a.displayName(), QStringLiteral("Ann"));
        a.email = QString();
        QCOMPARE(a.id(), QString());
        EventAttendee nobody;
        QVERIFY(nobody.id() != nobody.id());
        QCOMPARE(nobody.displayName(), QStringLiteral("Guest"));
        QCOMPARE(nobody.rsvp(), RsvpStatus::needsAction);
        nobody.responseStatus = QStringLiteral("Accepted");
        QCOMPARE(nobody.rsvp(), RsvpStatus::needsAction);
        nobody.responseStatus = QStringLiteral("accepted");
        QCOMPARE(nobody.rsvp(), RsvpStatus::accepted);
        QCOMPARE(EventOrganizer{}.displayName(), QStringLiteral("Organizer"));
        QCOMPARE(Rsvp::displayLabel(RsvpStatus::needsAction), QStringLiteral("Awaiting reply"));
    }

    void rsvpAndEditability()
    {
        Event e = decodedEvent(minimalEvent());
        QVERIFY(!e.selfRsvp());
        e.selfResponseStatus = QStringLiteral("declined");
        QCOMPARE(*e.selfRsvp(), RsvpStatus::declined);
        e.selfResponseStatus = QStringLiteral("maybe");
        QVERIFY(!e.selfRsvp());

        e.provider = QStringLiteral("google");
        e.selfResponseStatus = QString();
        QVERIFY(e.canRSVP());
        e.selfResponseStatus.reset();
        EventAttendee self;
        self.isSelf = true;
        e.attendees = std::vector<EventAttendee>{EventAttendee{}, self};
        QVERIFY(e.canRSVP());
        e.attendees = std::vector<EventAttendee>{EventAttendee{}};
        QVERIFY(!e.canRSVP());
        e.provider = QStringLiteral("Google");
        e.selfResponseStatus = QStringLiteral("accepted");
        QVERIFY(!e.canRSVP());

        for (const char *p : {"google", "apple", "pacted"}) {
            e.provider = QString::fromLatin1(p);
            QVERIFY(e.isEditable());
        }
        e.provider.reset();
        QVERIFY(e.isEditable());
        e.provider = QStringLiteral("Apple");
        QVERIFY(!e.isEditable());
        QVERIFY(ConferenceInfo{}.dials().empty());
        QVERIFY(e.attendeeList().size() == 1);
    }
};

QTEST_GUILESS_MAIN(TstRecordsEvent)
#include "tst_records_event.moc"
