#include "PactedKit/ServiceAPI/CaptureAPI.h"
#include "tests/PactedKit/ServiceAPI/serviceapi_test_support.h"

#include <QtTest/QtTest>

using namespace pacted;
using namespace pacted::sessiontest;
using namespace pacted::serviceapitest;
using pacted::test::ScriptedResponse;
using json = nlohmann::json;
using N = CaptureAPINotes;

namespace {
const QUuid kNote = QUuid::fromString(QStringLiteral("c0ffee00-1234-4abc-8def-0123456789ab"));
const char *kNoteUpper = "C0FFEE00-1234-4ABC-8DEF-0123456789AB";

N::NoteChip chip(double q, double c, const char *source = "auto", bool hasQuality = true)
{
    N::NoteChip x;
    x.entityId = QString::number(q) + "/" + QString::number(c);
    x.confidence = c;
    if (hasQuality)
        x.quality = q;
    x.source = source;
    return x;
}
json chipJson(const char *id = "e1") { return {{"entityId", id}, {"name", "Ana"}, {"kind", "person"}, {"confidence", 0.9}, {"source", "auto"}}; }
} // namespace

class ServiceAPINotesTest : public QObject, ServiceAPITestState {
    Q_OBJECT
private slots:
    void init() { QVERIFY(setUpService()); }
    void cleanup() { tearDownService(); }

    void records()
    {
        auto f = N::NoteFragment::fromJson(json::parse(R"({"noteId":"c0ffee00-1234-4abc-8def-0123456789ab","text":"x","blockId":null,"y":1})"));
        QVERIFY(f);
        QCOMPARE(f->id(), QString(kNoteUpper) + QChar(0x00B7));
        QVERIFY(!f->toJson().contains("blockId"));
        QCOMPARE(f->toJson()["noteId"], json(kNoteUpper));
        QVERIFY(!N::NoteFragment::fromJson(json::parse(R"({"noteId":"nope","text":"x"})")));
        auto d = N::NoteDecision::fromJson(json::parse(R"({"why":"cheaper","where":"Plan > Costs"})"));
        QCOMPARE(d->headingPath, std::optional<QString>("Plan > Costs"));
        QCOMPARE(d->id(), QString(QChar(0x00B7)) + "cheaper");
        QVERIFY(!N::NoteDecision::fromJson(json::parse(R"({"why":"x","headingPath":"P"})"))->headingPath);
        QVERIFY(!N::NoteDecision::fromJson(json::parse(R"({"when":"x"})")));
        QVERIFY(N::NoteDossier::fromJson(json::parse(R"({"ok":true,"found":false,"fragments":[]})")));
        QVERIFY(!N::NoteDossier::fromJson(json::parse(R"({"ok":true,"found":null,"fragments":[]})")));
        QVERIFY(!N::NoteDossier::fromJson(json::parse(R"({"ok":true,"found":true})")));
        QVERIFY(!N::TemplateLibrary::fromJson(json::parse(R"({"ok":true,"seeds":[]})")));
        QVERIFY(!N::TemplateLibrary::fromJson(json::parse(R"({"ok":true,"seeds":[],"yours":[]})"))->global);
        QVERIFY(!N::EntityLens::fromJson(json::parse(R"({"id":"a","kind":"k","name":"n","salience":1,"mentionCount":3.5})")));
        QCOMPARE(N::EntityLens::fromJson(json::parse(R"({"id":"a","kind":"k","name":"n","salience":1,"mentionCount":3})"))->salience, 1.0);
        json noSource = chipJson();
        noSource.erase("source");
        QVERIFY(!N::NoteChip::fromJson(noSource));
        QVERIFY(!N::NoteChip::fromJson(chipJson())->quality);
    }

    void tagAttributions()
    {
        const json row = json::parse(R"({"user_id":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa","note_id":"c0ffee00-1234-4abc-8def-0123456789ab",
            "normalized_tag":"travel","display_tag":"Travel","origin":"auto","active":true,"generation_revision":null,
            "created_at":"t1","updated_at":"t2"})");
        auto a = N::NoteTagAttribution::fromJson(row);
        QVERIFY(a);
        QCOMPARE(a->origin, N::NoteTagOrigin::auto_);
        QVERIFY(!a->dismissedAt && !a->generationRevision);
        QVERIFY(!a->toJson().contains("dismissed_at"));
        QCOMPARE(*N::NoteTagAttribution::fromJson(a->toJson()), *a);
        json manual = row;
        manual["origin"] = "manual";
        QVERIFY(!N::NoteTagAttribution::fromJson(manual));
        QVERIFY(N::NoteTagState::fromJson(json::parse(R"({"user_id":"aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa",
            "note_id":"c0ffee00-1234-4abc-8def-0123456789ab","revision":2,"auto_generation_revision":1,"updated_at":"t"})")));
    }

    void admission()
    {
        using namespace NoteTagAdmissionPolicy;
        QVERIFY(admittedChips({}, 2).empty());
        QVERIFY(!chip(0.70, 0.75).meetsAdmission(false)); // score about 0.7241
        QVERIFY(chip(0.72, 0.80).meetsAdmission(false));
        QVERIFY(!chip(0.72, 0.80).meetsAdmission(true));
        QVERIFY(!chip(0.78, 0.82).meetsAdmission(true)); // score 0.7995
        const auto noQuality = chip(0, 0.99, "auto", false);
        QVERIFY(!noQuality.meetsAdmission(false) && noQuality.isBelowAdmission());
        QCOMPARE(noQuality.effectiveQuality(), 0.5);
        QVERIFY(!chip(0.1, 0.1, "Auto").isAutomatic());
        const std::vector<N::NoteChip> input{chip(0.6, 0.9), chip(0.72, 0.8), chip(0.9, 0.9), chip(0.95, 0.95),
                                             chip(0.1, 0.1, "user")};
        QCOMPARE(admittedChips(input, 2), (std::vector<N::NoteChip>{input[1], input[2], input[4]}));
        QCOMPARE(admittedChips(input, 5).size(), size_t(3));
        QCOMPARE(admittedChips(input, 0), (std::vector<N::NoteChip>{input[4]}));
        QCOMPARE(admittedChips({noQuality}, 2).size(), size_t(0));
    }

    void bodies()
    {
        m_fixture->on("POST", "/svc/api/notes/thread", ScriptedResponse::json(200, {{"ok", true}, {"found", false}, {"fragments", json::array()}}));
        N::EntityQuestion q;
        q.name = "Ana";
        QVERIFY(runTask(CaptureAPI::noteThread(q)));
        QCOMPARE(m_fixture->lastRequest().json(), json({{"name", "Ana"}}));
        q.entityId = kNote;
        runTask(CaptureAPI::noteThread(q));
        QCOMPARE(m_fixture->lastRequest().json()["entityId"], json(kNoteUpper));
        m_fixture->on("POST", "/svc/api/notes/related", ScriptedResponse::json(200, {{"ok", true}, {"related", json::array()}}));
        runTask(CaptureAPI::relatedNotes(kNote, std::nullopt));
        QCOMPARE(m_fixture->lastRequest().json(), json({{"noteId", kNoteUpper}}));
        m_fixture->on("POST", "/svc/api/notes/entities", ScriptedResponse::json(200, {{"ok", true}, {"entities", json::array()}}));
        runTask(CaptureAPI::entityLenses(std::nullopt, std::nullopt, 30));
        QCOMPARE(m_fixture->lastRequest().body, QByteArray(R"({"limit":30})"));
        NoteTemplate t;
        t.name = "Meeting";
        t.noteShape = "meeting";
        t.id = "local";
        m_fixture->on("POST", "/svc/api/notes/templates", ScriptedResponse::json(200, {{"ok", true}}));
        auto saved = runTask(CaptureAPI::saveNoteTemplate(t));
        QVERIFY(saved && !*saved);
        QCOMPARE(m_fixture->lastRequest().json(), json::parse(R"({"name":"Meeting","noteShape":"meeting","triggers":[],"skeleton":[]})"));
    }

    void searchAndChips()
    {
        m_fixture->on("POST", "/svc/api/notes/search", ScriptedResponse::json(200, {{"ok", false}, {"results", json::array()}}));
        QCOMPARE(runTask(CaptureAPI::searchNotes("trip", std::nullopt, 12, std::nullopt))->size(), size_t(0));
        m_fixture->on("POST", "/svc/api/notes/search", ScriptedResponse::json(200, {{"ok", true}}));
        auto missing = runTask(CaptureAPI::searchNotes("trip", std::nullopt, 12, std::nullopt));
        QVERIFY(std::holds_alternative<JSONDecodingError>(missing.error()));
        QCOMPARE(PactedApiErrorLog::shared().count(), 0);
        m_fixture->on("POST", "/svc/api/notes/search", ScriptedResponse::json(200, {{"ok", true}, {"results", json::array()}}));
        auto lease = CaptureAPIRequestLease::current().value();
        m_fixture->setHandler("POST", "/svc/api/notes/search", [](const test::RecordedRequest &) {
            (void)Supa::storage().removeValue(Supa::storageKey());
            return ScriptedResponse::json(200, {{"ok", true}, {"results", json::array()}});
        });
        auto stale = runTask(CaptureAPI::searchNotes("trip", std::nullopt, 12, lease));
        QCOMPARE(description(stale.error()), QString("The capture session changed before the request completed."));
        plantSession(*m_secrets, m_session);

        m_fixture->on("POST", "/svc/api/notes/chips", ScriptedResponse::json(200, {{"ok", false}, {"chips", {chipJson()}}}));
        auto chips = runTask(CaptureAPI::noteChips(kNote));
        QCOMPARE(chips->size(), size_t(1));
        QCOMPARE(m_fixture->lastRequest().json(), json({{"noteId", kNoteUpper}}));
        json bad = chipJson("e2");
        bad.erase("name");
        m_fixture->on("POST", "/svc/api/notes/chips", ScriptedResponse::json(200, {{"ok", true}, {"chips", {chipJson(), bad}}}));
        QVERIFY(!runTask(CaptureAPI::noteChips(kNote)));
        m_fixture->on("POST", "/svc/api/notes/chip", ScriptedResponse::json(200, json::object()));
        QCOMPARE(runTask(CaptureAPI::actOnNoteChip(kNote, "e1", "dismiss")).value(), false);
        QCOMPARE(m_fixture->lastRequest().json(), json({{"noteId", kNoteUpper}, {"entityId", "e1"}, {"action", "dismiss"}}));
        m_fixture->on("POST", "/svc/api/notes/chip", ScriptedResponse::json(200, {{"ok", true}}));
        QCOMPARE(runTask(CaptureAPI::actOnNoteChip(kNote, "e1", "dismiss")).value(), true);
        m_fixture->on("POST", "/svc/api/notes/chip", ScriptedResponse::json(404, {{"error", "x"}}));
        PactedApiErrorLog::shared().clear();
        QCOMPARE(description(runTask(CaptureAPI::actOnNoteChip(kNote, "e1", "dismiss")).error()), QString("The server returned 404."));
        QCOMPARE(PactedApiErrorLog::shared().entries()[0].category, PactedApiErrorEntry::Category::missingRoute);
    }

    void templateLibrary()
    {
        m_fixture->on("GET", "/svc/api/notes/templates", ScriptedResponse::json(200, {{"ok", true}, {"seeds", json::array()}, {"yours", json::array()}}));
        auto lib = runTask(CaptureAPI::noteTemplates());
        QVERIFY(lib && !lib->global);
        QCOMPARE(m_fixture->lastRequest().method, QByteArray("GET"));
        QVERIFY(m_fixture->lastRequest().rawQuery.isEmpty());
    }
};

QTEST_GUILESS_MAIN(ServiceAPINotesTest)
#include "tst_serviceapi_notes.moc"
