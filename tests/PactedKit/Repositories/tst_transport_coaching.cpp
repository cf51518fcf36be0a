// Insights and campaign enrolments against the local service.

#include "PactedKit/Repositories/CoachingRepositories.h"
#include "PactedKit/Support/Json.h"
#include "tests/support/SignedInKit.h"

#include <QtTest/QTest>

#include <qcoro/qcorotask.h>

using namespace pacted;
using pacted::test::LocalServiceFixture;

class TransportCoachingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::SignedInKit> kit;
    LocalServiceFixture *service = nullptr;
    QUuid user;

    std::string uid() const { return kit->uid(); }

    QStringList statuses()
    {
        QStringList out;
        for (const auto &row : service->control().rows(QStringLiteral("insights")))
            out << QString::fromStdString(row["status"].get<std::string>());
        return out;
    }

private slots:
    void init()
    {
        kit = std::make_unique<test::SignedInKit>();
        QVERIFY2(kit->ok(), qPrintable(kit->error()));
        service = &kit->service;
        user = kit->user;
    }

    void cleanup() { kit.reset(); }

    void insightsMoveAlongTheirStatus()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        service->control().seed({{"insights",
                                  {{{"id", wire::uuidText(a).toStdString()}, {"user_id", uid()}, {"status", "open"},
                                    {"logical_date", "2026-03-01"}, {"created_at", "2026-03-01T08:00:00Z"}},
                                   {{"id", wire::uuidText(b).toStdString()}, {"user_id", uid()}, {"status", "open"},
                                    {"logical_date", "2026-03-02"}, {"created_at", "2026-03-02T08:00:00Z"}}}}});
        auto open = QCoro::waitFor(EngineInsightRepository::fetchOpen(user));
        QVERIFY(open);
        QCOMPARE(open->size(), 2u);
        QCOMPARE((*open)[0]["id"].get<std::string>(), wire::uuidText(b).toLower().toStdString()); // newest first
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markShown(user, QStringLiteral("2026-03-01"))));
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markActed(b, user)));
        QVERIFY(QCoro::waitFor(EngineInsightRepository::markDismissed(QUuid::createUuid(), user))); // no such insight
        QCOMPARE(statuses(), (QStringList{"shown", "acted"}));
        open = QCoro::waitFor(EngineInsightRepository::fetchOpen(user));
        QCOMPARE(open->size(), 1u);
    }
};

QTEST_GUILESS_MAIN(TransportCoachingTest)
#include "tst_transport_coaching.moc"
