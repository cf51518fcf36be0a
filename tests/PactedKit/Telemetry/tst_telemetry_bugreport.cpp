#include "PactedKit/Telemetry/BugReport.h"

#include <QtTest/QtTest>

using namespace pacted;

namespace {

BugReportRequest minimal()
{
    BugReportRequest r;
    r.clientReportId = QStringLiteral("5B1C0C3E-3C49-4B0B-9E7C-0D2A35F2B111");
    r.source = BugReportSource::mac;
    r.trigger = BugReportTrigger::sidebar;
    r.category = BugReportCategory::wrongData;
    r.body = QStringLiteral("The Top 3 shows yesterday");
    return r;
}

} // namespace

class BugReportTest : public QObject {
    Q_OBJECT
private slots:
    void optionalKeysAreLeftOutAndRequiredOnesWritten()
    {
        const nlohmann::json json = minimal().toJson();
        QVERIFY(!json.contains("diagnostics"));
        QCOMPARE(json["includeDiagnostics"], false);
        QVERIFY(!json.contains("attachments"));
        QVERIFY(!json.contains("expected"));
        QCOMPARE(json["meta"], nlohmann::json::object());
        QCOMPARE(json["category"], "wrong_data");
        BugReportRequest withEmpty = minimal();
        withEmpty.attachments = QList<BugReportAttachment>{};
        QCOMPARE(withEmpty.toJson()["attachments"], nlohmann::json::array());
    }

    void roundTrip()
    {
        BugReportRequest r = minimal();
        r.expected = QStringLiteral("Today's three");
        r.network = QStringLiteral("online");
        r.includeDiagnostics = true;
        r.diagnostics = BugReportDiagnostics{"pacted.bugdiag/1", {{"app_open", "2025-01-31T09:05:00Z"}},
                                             {{"flag.x", true}}, {"today"}, {{"notes", false}}, 3, "abc"};
        r.meta = {{BugReportGoalMetaKey::total, QStringLiteral("4")}};
        r.attachments = QList<BugReportAttachment>{{BugReportAttachmentKind::screenshot, "u/1.png", "image/png", 2048}};
        QCOMPARE(BugReportRequest::fromJson(r.toJson()), std::optional(r));
    }

    void refusedShapes_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value"); // JSON text; empty: key removed
        QTest::newRow("category by case name") << QByteArray("category") << QByteArray("\"wrongData\"");
        QTest::newRow("no body") << QByteArray("body") << QByteArray();
        QTest::newRow("no includeDiagnostics") << QByteArray("includeDiagnostics") << QByteArray();
        QTest::newRow("meta not text") << QByteArray("meta") << QByteArray("{\"a\":1}");
        QTest::newRow("unknown source") << QByteArray("source") << QByteArray("\"linux\"");
    }
    void refusedShapes()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        nlohmann::json json = minimal().toJson();
        if (value.isEmpty())
            json.erase(key.toStdString());
        else
            json[key.toStdString()] = nlohmann::json::parse(value.toStdString());
        QVERIFY(!BugReportRequest::fromJson(json));
    }

    void ownership()
    {
        const QUuid id = QUuid::fromString(QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678"));
        QVERIFY(BugReportPath::isOwned("abcdef01-2345-4678-9abc-def012345678/shot.png", id));
        QVERIFY(!BugReportPath::isOwned("ABCDEF01-2345-4678-9ABC-DEF012345678/shot.png", id));
        QVERIFY(!BugReportPath::isOwned("abcdef01-2345-4678-9abc-def012345678", id));
    }

    void categories()
    {
        QCOMPARE(allBugReportCategories().size(), 6);
        QCOMPARE(title(BugReportCategory::aiResult), QStringLiteral("AI result"));
    }
};

QTEST_GUILESS_MAIN(BugReportTest)
#include "tst_telemetry_bugreport.moc"
