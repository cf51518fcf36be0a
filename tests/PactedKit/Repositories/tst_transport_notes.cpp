// Whole-note reads against the local service: the column fallback on a missing column,
// moved one level once by concurrent reads; concurrent full reads sharing one request;
// batch reads in chunks; the read meter.

#include "PactedKit/Repositories/NoteRepository.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/LocalServiceFixture.h"
#include "tests/support/TempHome.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

Q_DECLARE_METATYPE(pacted::ReadError)

class TransportNotesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<LocalServiceFixture> service;
    QUuid user;

    QList<QUuid> seedNotes(int count)
    {
        QList<QUuid> ids;
        nlohmann::json rows = nlohmann::json::array();
        for (int i = 0; i < count; ++i) {
            ids << QUuid::createUuid();
            rows.push_back({{"id", wire::uuidText(ids.back()).toStdString()},
                            {"user_id", wire::uuidText(user).toStdString()},
                            {"title", "Note " + std::to_string(i)},
                            {"content_revision", i}});
        }
        service->control().seed({{"notes", rows}});
        return ids;
    }

    size_t noteRequests() { return service->control().journal(QStringLiteral("/rest/v1/notes")).size(); }

private slots:
    void init()
    {
        home = std::make_unique<test::TempHome>();
        service = std::make_unique<LocalServiceFixture>();
        QVERIFY(service->isRunning());
        service->configureKit(false);
        const auto session = service->control().signIn(QStringLiteral("ada@example.com"));
        QVERIFY(QCoro::waitFor(Supa::client().auth().refreshSession(QString::fromUtf8(session.refreshToken))));
        user = *wire::parseUuid(session.userId);
        NoteRepository::resetColumnLevelForTesting();
    }

    void cleanup()
    {
        Supa::resetForTesting();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        service.reset();
        home.reset();
    }

    void aFullServiceKeepsLevelZero()
    {
        const auto ids = seedNotes(1);
        const auto row = QCoro::waitFor(NoteRepository::fetchDocument(user, ids[0]));
        QVERIFY(row && *row);
        QCOMPARE((*row)->contentRevision.value_or(-1), 0);
        QCOMPARE(NoteRepository::columnLevel(), 0);
        const auto query = service->control().journal(QStringLiteral("/rest/v1/notes")).back()["query"].dump();
        QVERIFY2(query.find("content_revision,parent_note_id,starred_at") != std::string::npos, query.c_str());
    }

    void aMissingColumnStepsTheLevelDownOnceUnderConcurrentReads()
    {
        const auto ids = seedNotes(2);
        service->control().setMissing(QStringLiteral("notes"), QStringLiteral("content_revision"));
        auto first = NoteRepository::fetchDocument(user, ids[0]);
        auto second = NoteRepository::fetchDocument(user, ids[1]);
        const auto a = QCoro::waitFor(std::move(first));
        const auto b = QCoro::waitFor(std::move(second));
        QVERIFY(a && *a && b && *b);
        QVERIFY(!(*a)->contentRevision);
        QCOMPARE(NoteRepository::columnLevel(), 1);
        // Later reads start at the new level: one request.
        const auto before = noteRequests();
        QVERIFY(QCoro::waitFor(NoteRepository::fetchNote(user, ids[0])));
        QCOMPARE(noteRequests(), before + 1);
    }

    void twoMissingColumnsStepTwice()
    {
        const auto ids = seedNotes(1);
        service->control().setMissing(QStringLiteral("notes"), QStringLiteral("content_revision"));
        service->control().setMissing(QStringLiteral("notes"), QStringLiteral("created_by_kind"));
        QVERIFY(QCoro::waitFor(NoteRepository::fetchNote(user, ids[0])).value_or(std::nullopt));
        QCOMPARE(NoteRepository::columnLevel(), 2);
    }

    void concurrentFullReadsShareOneRequest()
    {
        const auto ids = seedNotes(1);
        const int startedBefore = NoteFullReadCoalescer::shared().startedForTesting();
        const auto before = noteRequests();
        auto first = NoteRepository::fetchDocument(user, ids[0]);
        auto second = NoteRepository::fetchDocument(user, ids[0]);
        const auto a = QCoro::waitFor(std::move(first));
        const auto b = QCoro::waitFor(std::move(second));
        QVERIFY(a && b && *a && *b);
        QCOMPARE(**a, **b);
        QCOMPARE(noteRequests(), before + 1);
        QCOMPARE(NoteFullReadCoalescer::shared().startedForTesting(), startedBefore + 1);
        QCOMPARE(NoteFullReadCoalescer::shared().inFlightCount(), 0);
        // After it finished, a new request reads again.
        QVERIFY(QCoro::waitFor(NoteRepository::fetchDocument(user, ids[0])));
        QCOMPARE(noteRequests(), before + 2);
    }

    void aSharedFailureReachesEveryWaiterAndLeavesNothingBehind()
    {
        const auto ids = seedNotes(1);
        service->control().failNth("GET", QStringLiteral("/rest/v1/notes"), 1, 500, {{"message", "boom"}});
        auto first = NoteRepository::fetchDocument(user, ids[0]);
        auto second = NoteRepository::fetchDocument(user, ids[0]);
        QVERIFY(!QCoro::waitFor(std::move(first)));
        QVERIFY(!QCoro::waitFor(std::move(second)));
        QCOMPARE(NoteFullReadCoalescer::shared().inFlightCount(), 0);
        QVERIFY(QCoro::waitFor(NoteRepository::fetchDocument(user, ids[0])));
    }

    void batchReadsEveryIdInChunks()
    {
        const auto ids = seedNotes(450);
        NoteReadMeter::shared().reset();
        const auto before = noteRequests();
        const auto rows = QCoro::waitFor(NoteRepository::fetchDocuments(user, ids + QList<QUuid>{ids[0]}));
        QVERIFY(rows);
        QCOMPARE(rows->size(), 450u);
        QCOMPARE(noteRequests(), before + 3);
        QCOMPARE(NoteReadMeter::shared().snapshot().at(NoteReadMeter::Path::batch).requests, 3);
    }

    void listPagesSplitTiedNotesByIdWithoutLoss()
    {
        nlohmann::json rows = nlohmann::json::array();
        QSet<QUuid> all;
        for (int i = 0; i < 5; ++i) {
            const QUuid id = QUuid::createUuid();
            all.insert(id);
            rows.push_back({{"id", wire::uuidText(id).toStdString()}, {"user_id", wire::uuidText(user).toStdString()},
                            {"title", "tied"}, {"updated_at", "2026-03-01T10:00:00+00:00"}});
        }
        service->control().seed({{"notes", rows}});
        NoteReadMeter::shared().reset();
        QSet<QUuid> seen;
        std::optional<NoteListCursor> cursor;
        int pages = 0;
        do {
            auto page = QCoro::waitFor(NoteRepository::fetchListPage(user, cursor, 2));
            QVERIFY(page);
            for (const auto &note : page->rows) {
                QVERIFY(!seen.contains(note.id));
                seen.insert(note.id);
            }
            cursor = page->next;
            ++pages;
        } while (cursor && pages < 10);
        QCOMPARE(seen, all);
        QCOMPARE(pages, 3);
        QVERIFY(!cursor);
        QCOMPARE(NoteReadMeter::shared().snapshot().at(NoteReadMeter::Path::listPage).requests, 3);
        const auto first = service->control().journal(QStringLiteral("/rest/v1/notes")).front()["query"].dump();
        QVERIFY2(first.find("\"or\"") == std::string::npos, first.c_str());
    }

    // A service that answers fewer rows than a page asks for still leads through every
    // note: the page's count says more follow.
    void listPagesUnderARowCapReachEveryNote_data()
    {
        QTest::addColumn<int>("notes");
        QTest::addColumn<int>("maxRows");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("pages");
        QTest::newRow("cap below the page") << 5 << 2 << 5 << 3;
        QTest::newRow("cap of one") << 3 << 1 << 50 << 3;
        QTest::newRow("no cap in reach") << 5 << 1000 << 5 << 1;
        QTest::newRow("no notes") << 0 << 2 << 5 << 1;
    }

    void listPagesUnderARowCapReachEveryNote()
    {
        QFETCH(int, notes);
        QFETCH(int, maxRows);
        QFETCH(int, pageSize);
        QFETCH(int, pages);
        const auto ids = seedNotes(notes);
        service->control().setMaxRows(maxRows);
        QSet<QUuid> seen;
        std::optional<NoteListCursor> cursor;
        int read = 0;
        do {
            auto page = QCoro::waitFor(NoteRepository::fetchListPage(user, cursor, pageSize));
            QVERIFY(page);
            for (const auto &note : page->rows)
                seen.insert(note.id);
            cursor = page->next;
            ++read;
        } while (cursor && read < 10);
        QCOMPARE(seen, QSet<QUuid>(ids.begin(), ids.end()));
        QCOMPARE(read, pages);
    }

    void walksIdsAndBodies()
    {
        const auto ids = seedNotes(1000);
        const auto before = noteRequests();
        const auto idRows = QCoro::waitFor(NoteRepository::fetchAllIDs(user));
        QVERIFY(idRows);
        QCOMPARE(idRows->size(), 1000u);
        // The first page's count says the one page holds them all.
        QCOMPARE(noteRequests(), before + 1);
        const auto all = QCoro::waitFor(NoteRepository::fetchAll(user));
        QVERIFY(all);
        QCOMPARE(all->size(), 1000u);
        QCOMPARE(QCoro::waitFor(NoteRepository::exists(user, ids[0])).value_or(false), true);
        QCOMPARE(QCoro::waitFor(NoteRepository::exists(user, QUuid::createUuid())).value_or(true), false);
        const auto bodies = QCoro::waitFor(NoteRepository::fetchBodies(user, std::nullopt, 2500));
        QVERIFY(bodies);
        QCOMPARE(bodies->size(), 1000u);
        const auto query = service->control().journal(QStringLiteral("/rest/v1/notes")).back()["query"].dump();
        QVERIFY2(query.find("\"limit\",\"1000\"") != std::string::npos, query.c_str());
    }

    void missingColumnRecognition_data()
    {
        QTest::addColumn<ReadError>("error");
        QTest::addColumn<bool>("missing");
        using backend::BackendError;
        using backend::PostgrestError;
        QTest::newRow("42703") << ReadError(BackendError(PostgrestError{"42703", "m", {}, {}, 400})) << true;
        QTest::newRow("PGRST204") << ReadError(BackendError(PostgrestError{"PGRST204", "m", {}, {}, 400})) << true;
        QTest::newRow("23505") << ReadError(BackendError(PostgrestError{"23505", "m", {}, {}, 409})) << false;
        QTest::newRow("no code, message names it")
            << ReadError(BackendError(PostgrestError{"", "column 42703", {}, {}, 400})) << false;
        QTest::newRow("decoding text names it")
            << ReadError(BackendError(backend::DecodingError{"PGRST204 in the answer"})) << true;
    }

    void missingColumnRecognition()
    {
        QFETCH(ReadError, error);
        QFETCH(bool, missing);
        QCOMPARE(NoteRepository::isMissingColumn(error), missing);
    }

    void cursorFilterAndMeterPaths()
    {
        const NoteListCursor cursor{QStringLiteral("2026-03-01T10:00:00.123456+00:00"),
                                    *wire::parseUuid(QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F"))};
        QCOMPARE(cursor.orFilter(), QStringLiteral("updated_at.lt.2026-03-01T10:00:00.123456+00:00,id.lt."
                                                   "0a1b2c3d-0000-4000-8000-00000000000f"));
        QCOMPARE(NoteListCursor::fromJson(cursor.toJson()), std::optional(cursor));
        QCOMPARE(NoteReadMeter::pathFromRaw(QStringLiteral("walk")), std::optional(NoteReadMeter::Path::walk));
        QVERIFY(!NoteReadMeter::pathFromRaw(QStringLiteral("Walk")));
        NoteReadMeter meter;
        meter.record(NoteReadMeter::Path::listPage, 1200);
        meter.record(NoteReadMeter::Path::listPage, 1200);
        QCOMPARE(meter.snapshot().at(NoteReadMeter::Path::listPage), (NoteReadMeter::Totals{2, 2400}));
        meter.reset();
        QVERIFY(meter.snapshot().empty());
    }
};

QTEST_GUILESS_MAIN(TransportNotesTest)
#include "tst_transport_notes.moc"
