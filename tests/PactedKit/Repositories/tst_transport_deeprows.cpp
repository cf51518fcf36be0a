// Rows from the service holding a value nested far deeper than any real row: every read
// that takes rows from the wire fails with a decoding error instead of crashing, and a
// value just inside the bound still reads.

#include "PactedKit/Repositories/NoteRepository.h"
#include "PactedKit/Repositories/TaskRepositories.h"
#include "PactedKit/Support/Json.h"
#include "PactedKit/Support/JsonText.h"
#include "tests/PactedKit/Session/session_test_support.h"
#include "tests/support/DeepJson.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;

namespace {

const QUuid kUser = QUuid::fromString(QStringLiteral("6a1f3c1e-2b7d-4d2a-9c3e-1f2a3b4c5d6e"));
const QUuid kNote = QUuid::fromString(QStringLiteral("11111111-2222-4333-8444-555555555555"));

// A one-row answer whose row carries the nested value in `column`, beside the columns
// every row type here needs.
QByteArray rowsWith(const QByteArray &column, const QByteArray &value)
{
    const QByteArray user = wire::uuidText(kUser).toLower().toLatin1();
    const QByteArray note = wire::uuidText(kNote).toLower().toLatin1();
    return "[{\"id\":\"" + note + "\",\"user_id\":\"" + user + "\",\"title\":\"t\",\"done\":false,"
           + "\"areas\":[],\"onboarded\":false,"
           + "\"created_at\":\"2026-01-01T00:00:00Z\",\"updated_at\":\"2026-01-01T00:00:00Z\",\"" + column
           + "\":" + value + "}]";
}

bool isDecodingFailure(const ReadError &error)
{
    const auto *backend = std::get_if<backend::BackendError>(&error);
    return backend && backend->is<backend::DecodingError>();
}

// One read from the wire: the route it asks and the run, answering whether it failed with
// a decoding error (true), read (false), or failed some other way (nullopt).
using WireRead = std::function<std::optional<bool>()>;

template <class T>
std::optional<bool> outcome(const ReadResult<T> &result)
{
    if (result)
        return false;
    if (isDecodingFailure(result.error()))
        return true;
    qWarning("the read failed otherwise: %s", qPrintable(describe(result.error())));
    return std::nullopt;
}

} // namespace

Q_DECLARE_METATYPE(WireRead)

class TransportDeepRowsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<sessiontest::LoopbackSession> world;

private slots:
    void init()
    {
        world = std::make_unique<sessiontest::LoopbackSession>();
        world->plant(sessiontest::sessionJson(kUser, 3600));
    }

    void cleanup() { world.reset(); }

    void aDeepValueFailsTheReadAsADecodingError_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QByteArray>("column");
        QTest::addColumn<WireRead>("read");
        QTest::newRow("profile") << QStringLiteral("/rest/v1/profiles") << QByteArray("onboarding_answers") << WireRead([] {
            return outcome(QCoro::waitFor(ProfileRepository::fetch(kUser)));
        });
        QTest::newRow("task list") << QStringLiteral("/rest/v1/tasks") << QByteArray("metadata") << WireRead([] {
            return outcome(QCoro::waitFor(TaskRepository::fetchAll(kUser)));
        });
        QTest::newRow("task exists") << QStringLiteral("/rest/v1/tasks") << QByteArray("metadata") << WireRead([] {
            return outcome(QCoro::waitFor(TaskRepository::exists(kUser, kNote)));
        });
        QTest::newRow("note documents") << QStringLiteral("/rest/v1/notes") << QByteArray("content") << WireRead([] {
            return outcome(QCoro::waitFor(NoteRepository::fetchDocuments(kUser, {kNote})));
        });
        QTest::newRow("note walk") << QStringLiteral("/rest/v1/notes") << QByteArray("content") << WireRead([] {
            return outcome(QCoro::waitFor(NoteRepository::fetchAll(kUser)));
        });
        QTest::newRow("note ids") << QStringLiteral("/rest/v1/notes") << QByteArray("content") << WireRead([] {
            return outcome(QCoro::waitFor(NoteRepository::fetchAllIDs(kUser)));
        });
        QTest::newRow("note list page") << QStringLiteral("/rest/v1/notes") << QByteArray("content") << WireRead([] {
            const auto page = QCoro::waitFor(NoteRepository::fetchListPage(kUser, std::nullopt, 50));
            if (page)
                return std::optional<bool>(false);
            const auto *read = std::get_if<ReadError>(&page.error());
            return read && isDecodingFailure(*read) ? std::optional<bool>(true) : std::nullopt;
        });
    }

    void aDeepValueFailsTheReadAsADecodingError()
    {
        QFETCH(QString, route);
        QFETCH(QByteArray, column);
        QFETCH(WireRead, read);
        // As deep as the profile row that crashed every launch: 30,000 levels.
        world->fixture.on("GET", route,
                          test::ScriptedResponse::text(200, rowsWith(column, test::nestedObjects(30'000)), "application/json"));
        QCOMPARE(read(), std::optional<bool>(true));
        QVERIFY(world->fixture.requests("GET", route).size() >= 1);

        // Just past the bound (the row object is one level itself).
        world->fixture.on("GET", route,
                          test::ScriptedResponse::text(200, rowsWith(column, test::nestedObjects(wire::kMaxJsonNesting)),
                                                       "application/json"));
        QCOMPARE(read(), std::optional<bool>(true));
    }

    void aValueInsideTheBoundIsNoDecodingFailureOfItsOwn()
    {
        // The profile keeps free-form onboarding answers: the deepest value allowed reads.
        world->fixture.on("GET", QStringLiteral("/rest/v1/profiles"),
                          test::ScriptedResponse::text(200, rowsWith("onboarding_answers", test::nestedObjects(wire::kMaxJsonNesting - 2)),
                                                       "application/json"));
        const auto profile = QCoro::waitFor(ProfileRepository::fetch(kUser));
        QVERIFY2(profile, profile ? "" : qPrintable(describe(profile.error())));
    }
};

QTEST_GUILESS_MAIN(TransportDeepRowsTest)
#include "tst_transport_deeprows.moc"
