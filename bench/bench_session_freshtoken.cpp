// freshAccessToken with a session that stays valid for an hour: calls per second,
// and how often the secure store is asked (it must not be asked on every call
// while the session read is confirmed).

#include "PactedKit/Config/PactedConfig.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Support/Paths.h"
#include "Platform/Keychain/SecretStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>

#include <benchmark/benchmark.h>

using namespace pacted;

namespace {

std::shared_ptr<InMemorySecretStore> g_secrets;

QString jwt(const QUuid &user)
{
    const QByteArray payload = "{\"sub\":\"" + user.toString(QUuid::WithoutBraces).toLatin1() + "\"}";
    return "eyJhbGciOiJIUzI1NiJ9." + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + ".sig";
}

void BM_FreshAccessTokenFreshSession(benchmark::State &state)
{
    const int readsBefore = g_secrets->readCount();
    qint64 calls = 0;
    for (auto _ : state) {
        bool done = false;
        std::optional<QString> token;
        QCoro::connect(freshAccessToken(60, 4), QCoreApplication::instance(), [&](std::optional<QString> t) {
            token = t;
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents();
        if (!token)
            state.SkipWithError("no token for a fresh session");
        ++calls;
    }
    state.counters["calls_per_second"] = benchmark::Counter(double(calls), benchmark::Counter::kIsRate);
    state.counters["secure_store_reads"] = double(g_secrets->readCount() - readsBefore);
}
BENCHMARK(BM_FreshAccessTokenFreshSession);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    Paths::setRootForTesting(home.path());
    AppConfig::configure(PactedConfig(QUrl("http://127.0.0.1:9"), "anon-key", QUrl("http://127.0.0.1:9")));
    g_secrets = std::make_shared<InMemorySecretStore>();
    Supa::setSecretStoreForTesting(g_secrets);
    const QUuid user = QUuid::createUuid();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const std::string session = "{\"access_token\":\"" + jwt(user).toStdString()
        + "\",\"token_type\":\"bearer\",\"expires_in\":3600,\"expires_at\":" + std::to_string(now + 3600)
        + ",\"refresh_token\":\"r\",\"user\":{\"id\":\"" + user.toString(QUuid::WithoutBraces).toStdString() + "\"}}";
    g_secrets->put(Supa::storageKey(), QByteArray::fromStdString(session));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
