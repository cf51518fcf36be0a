#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;
using S = CaptureAPISkills;

namespace {
const QString kPath = QStringLiteral("/svc/api/assistant/skills");
S::SkillEditBody edit()
{
    S::SkillEditBody b;
    b.id = "s1";
    b.name = "  Plan  ";
    b.tools = {"createTask"};
    b.triggers = {"plan my week"};
    return b;
}
} // namespace

class ServiceAPISkillsTest : public QObject, ServiceAPITestState {
    Q_OBJECT
private slots:
    void init() { QVERIFY(setUpService()); }
    void cleanup() { tearDownService(); }

    void summaryFallbacks()
    {
        auto s = S::PactedSkillSummary::fromJson(json::parse(
            "{\"id\":\"s1\",\"name\":\"Weekly\",\"does\":\"  first step  \\n\\n second\\r\\nthird\\u2028\",\"updated_at\":\"u\"}"));
        QVERIFY(s);
        QCOMPARE(s->title, QString("Weekly"));
        QCOMPARE(s->steps, QStringList({"first step", "second", "third"}));
        QCOMPARE(s->source, QString("user_request"));
        QVERIFY(s->enabled && !s->createdAt && s->trigger.isEmpty());
        auto paused = S::PactedSkillSummary::fromJson(json::parse(R"({"id":"s","status":"paused","enabled":"no","updatedAt":"t",
            "review":{"queued_at":"q"}})"));
        QVERIFY(!paused->enabled);
        QCOMPARE(paused->createdAt, std::optional<QString>("t"));
        QVERIFY(!paused->review);
        auto library = S::SkillsLibrary::fromJson(json::parse(R"({"skills":[{"id":"a"},{"title":"no id"}],"starter_count":3,"skills_rev":7})"));
        QVERIFY(library->skills.empty());
        QCOMPARE(library->starterCount, 3);
        QCOMPARE(library->skillsRev, std::optional<qint64>(7));
        auto empty = S::SkillsLibrary::fromJson(json::object());
        QVERIFY(!empty->skillsRev && empty->skills.empty() && empty->starterCount == 0);
    }

    void errorCodes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("duplicate") << QByteArray(R"({"ok":false,"refusal":{"kind":"duplicate"}})") << "duplicate";
        QTest::newRow("out of scope") << QByteArray(R"({"ok":false,"refusal":{"kind":"out_of_scope"}})") << "tool_missing";
        QTest::newRow("agency") << QByteArray(R"({"ok":false,"refusal":{"kind":"agency_act"}})") << "attestation_refused";
        QTest::newRow("other kind") << QByteArray(R"({"ok":false,"refusal":{"kind":"x"}})") << "lint_failed";
        QTest::newRow("error code wins") << QByteArray(R"({"error_code":"E1","refusal":{"kind":"duplicate"}})") << "E1";
        QTest::newRow("first code") << QByteArray(R"({"codes":["c1","c2"]})") << "c1";
        QTest::newRow("no codes") << QByteArray(R"({"codes":[]})") << "";
    }
    void errorCodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        m_fixture->on("POST", kPath, ScriptedResponse::text(422, body, "application/json"));
        auto r = runTask(CaptureAPI::saveSkillDraft(S::SkillDraftBody{"Weekly", {}, "every Monday"}, std::nullopt));
        QVERIFY2(r, qPrintable(r ? QString() : description(r.error())));
        QVERIFY(!r->ok);
        QCOMPARE(r->errorCode.value_or(QString()), code);
        QCOMPARE(m_fixture->lastRequest().json(), json::parse(R"({"name":"Weekly","tools":[],"request":"every Monday"})"));
    }

    void drafts()
    {
        QCOMPARE(description(runTask(CaptureAPI::saveSkillDraft(S::SkillDraftBody{" \n ", {}, "x"}, std::nullopt)).error()),
                 QString("The server returned -1."));
        QVERIFY(!runTask(CaptureAPI::saveSkillDraft(S::SkillDraftBody{"n", {}, ""}, std::nullopt)));
        QCOMPARE(m_fixture->requestCount(), 0);
        m_fixture->on("POST", kPath, ScriptedResponse::text(500, "oops"));
        QCOMPARE(description(runTask(CaptureAPI::saveSkillDraft(S::SkillDraftBody{QString(500, 'n'), {}, "x"}, std::nullopt)).error()),
                 QString("The server returned 500."));
        m_fixture->on("POST", kPath, ScriptedResponse::text(200, "oops"));
        QCOMPARE(description(runTask(CaptureAPI::saveSkillDraft(S::SkillDraftBody{"n", {}, "x"}, std::nullopt)).error()),
                 QString("The server response could not be read."));
        m_fixture->on("POST", kPath, ScriptedResponse::json(500, json::object()));
        auto empty = runTask(CaptureAPI::saveSkillDraft(S::SkillDraftBody{"n", {}, "x"}, std::nullopt));
        QVERIFY(empty && !empty->ok && !empty->skill && !empty->errorCode && !empty->receipt);
    }

    void editLimits_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("sendable");
        QTest::newRow("padded name") << 0 << true;
        QTest::newRow("limits") << 1 << true;
        QTest::newRow("name 81") << 2 << false;
        QTest::newRow("25 tools") << 3 << false;
        QTest::newRow("tool 65") << 4 << false;
        QTest::newRow("no triggers") << 5 << false;
        QTest::newRow("9 triggers") << 6 << false;
        QTest::newRow("trigger 81") << 7 << false;
        QTest::newRow("empty tool") << 8 << false;
        QTest::newRow("empty id") << 9 << false;
        QTest::newRow("id 121") << 10 << false;
        QTest::newRow("emoji counts once") << 11 << true;
    }
    void editLimits()
    {
        QFETCH(int, change);
        QFETCH(bool, sendable);
        auto b = edit();
        switch (change) {
        case 1:
            b.name = QString(80, 'n');
            b.tools = QStringList(24, QString(64, 't'));
            b.triggers = QStringList(8, QString(80, 'g'));
            b.id = QString(120, 'i');
            break;
        case 2: b.name = QString(81, 'n'); break;
        case 3: b.tools = QStringList(25, "t"); break;
        case 4: b.tools = {QString(65, 't')}; break;
        case 5: b.triggers = {}; break;
        case 6: b.triggers = QStringList(9, "g"); break;
        case 7: b.triggers = {QString(81, 'g')}; break;
        case 8: b.tools = {""}; break;
        case 9: b.id = ""; break;
        case 10: b.id = QString(121, 'i'); break;
        case 11: b.name = QString(79, 'n') + QString::fromUtf8("👩‍👩‍👧"); break;
        default: break;
        }
        m_fixture->on("PATCH", kPath, ScriptedResponse::json(200, {{"ok", true}, {"skill", {{"id", "s1"}}}}));
        auto r = runTask(CaptureAPI::editSkill(b, std::nullopt));
        QCOMPARE(bool(r), sendable);
        QCOMPARE(m_fixture->requestCount(), sendable ? 1 : 0);
        if (change == 0)
            QCOMPARE(m_fixture->lastRequest().json()["name"], json("  Plan  "));
    }

    void lifecycleBodies()
    {
        m_fixture->on("*", kPath, ScriptedResponse::json(200, {{"ok", true}}));
        runTask(CaptureAPI::pauseOrResumeSkill("s1", false, std::nullopt));
        QCOMPARE(m_fixture->lastRequest().method, QByteArray("DELETE"));
        QCOMPARE(m_fixture->lastRequest().json(), json({{"id", "s1"}, {"mode", "pause"}}));
        runTask(CaptureAPI::pauseOrResumeSkill("s1", true, std::nullopt));
        QCOMPARE(m_fixture->lastRequest().method, QByteArray("PATCH"));
        QCOMPARE(m_fixture->lastRequest().json(), json({{"op", "resume"}, {"id", "s1"}}));
        runTask(CaptureAPI::deleteSkill("s1", std::nullopt));
        QCOMPARE(m_fixture->lastRequest().json(), json({{"id", "s1"}, {"mode", "delete"}}));
        m_fixture->reset();
        m_fixture->on("GET", kPath, ScriptedResponse::json(200, json::parse(R"({"skills":[{"id":"a","title":"A"}]})")));
        auto library = runTask(CaptureAPI::fetchSkills(std::nullopt));
        QCOMPARE(library->skills.size(), size_t(1));
        QVERIFY(m_fixture->lastRequest().body.isEmpty());
        (void)Supa::storage().removeValue(Supa::storageKey());
        QCOMPARE(description(runTask(CaptureAPI::fetchSkills(std::nullopt)).error()), QString("Not signed in."));
    }
};

QTEST_GUILESS_MAIN(ServiceAPISkillsTest)
#include "tst_serviceapi_skills.moc"
