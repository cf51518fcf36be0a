// The owner guard's decision for one backend request (1 KB bearer token), against
// the cost of building the same request without the guard. Prints the ratio.

#include "PactedKit/Session/OwnerBearerGuard.h"

#include <QtCore/QUuid>
#include <QtNetwork/QNetworkRequest>

#include <benchmark/benchmark.h>

using namespace pacted;

namespace {

const QUuid Person = QUuid::fromString(QStringLiteral("aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa"));

QByteArray kilobyteToken()
{
    QByteArray payload = "{\"sub\":\"" + Person.toString(QUuid::WithoutBraces).toLatin1() + "\",\"pad\":\"";
    payload += QByteArray(700, 'p') + "\"}";
    QByteArray token = "eyJhbGciOiJIUzI1NiJ9." + payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        + "." + QByteArray(43, 's');
    return token;
}

const QUrl &requestURL()
{
    static const QUrl url(QStringLiteral("https://proj.supabase.co/rest/v1/tasks?select=id,title&user_id=eq.")
                          + Person.toString(QUuid::WithoutBraces));
    return url;
}

void install()
{
    static bool done = [] {
        OwnerBearerGuard::install(QUrl("https://proj.supabase.co"), "anon-key", {}, [](const QUuid &) { return true; });
        return true;
    }();
    (void)done;
}

QNetworkRequest buildRequest(const QByteArray &authorization)
{
    QNetworkRequest request(requestURL());
    request.setRawHeader("apikey", "anon-key");
    request.setRawHeader("Authorization", authorization);
    request.setRawHeader("Accept", "application/json");
    return request;
}

void BM_BuildRequestUnguarded(benchmark::State &state)
{
    const QByteArray authorization = "Bearer " + kilobyteToken();
    for (auto _ : state) {
        QNetworkRequest request = buildRequest(authorization);
        benchmark::DoNotOptimize(request);
    }
}
BENCHMARK(BM_BuildRequestUnguarded);

void BM_BuildRequestGuarded(benchmark::State &state)
{
    install();
    const QByteArray authorization = "Bearer " + kilobyteToken();
    for (auto _ : state) {
        QNetworkRequest request = buildRequest(authorization);
        auto decision = OwnerBearerGuard::decision(request, "GET");
        if (decision)
            state.SkipWithError("the guard refused its own person's request");
        benchmark::DoNotOptimize(decision);
    }
}
BENCHMARK(BM_BuildRequestGuarded);

// Reports guarded / unguarded after the two runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const std::string name = run.benchmark_name();
            if (name.find("Unguarded") != std::string::npos)
                m_unguarded = run.GetAdjustedRealTime();
            else if (name.find("Guarded") != std::string::npos)
                m_guarded = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (m_unguarded > 0 && m_guarded > 0)
            std::printf("guarded/unguarded request cost ratio: %.2f (guard adds %.2f x the cost of building the request)\n",
                        m_guarded / m_unguarded, m_guarded / m_unguarded - 1.0);
    }

private:
    double m_unguarded = 0;
    double m_guarded = 0;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
