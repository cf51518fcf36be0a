#include "PactedKit/ServiceAPI/CaptureAPIStreaming.h"

#include "PactedKit/Backend/IntelligenceFeatureError.h"
#include "PactedKit/Session/SessionTimeout.h"
#include "PactedKit/Session/Supa.h"
#include "PactedKit/Telemetry/ApiErrorLog.h"

#include <QtCore/QElapsedTimer>

namespace pacted {

qint64 monotonicMs()
{
    static QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

qint64 millisecondsSince(qint64 startMs) { return std::max<qint64>(0, monotonicMs() - startMs); }

QCoro::Task<tl::expected<void, ServiceFailure>> validateLease(const std::optional<CaptureAPIRequestLease> &lease)
{
    if (!lease)
        co_return tl::expected<void, ServiceFailure>{};
    const CaptureAPIRequestLease copy = *lease;
    auto r = co_await copy.validate();
    if (!r)
        co_return tl::unexpected(ServiceFailure(r.error()));
    co_return tl::expected<void, ServiceFailure>{};
}

QCoro::Task<bool> sessionTokenRenewedAfterRefusal()
{
    const auto before = Supa::currentSession();
    const QString held = before ? before->accessToken : QString();
    const std::function<QCoro::Task<std::optional<backend::Session>>()> refresh = [] {
        return Supa::refreshedSession();
    };
    const std::optional<backend::Session> refreshed = co_await withSessionTimeout<backend::Session>(4, refresh);
    QString now;
    if (refreshed) {
        now = refreshed->accessToken;
    } else if (const auto stored = Supa::currentSession()) {
        now = stored->accessToken;
    }
    co_return !now.isEmpty() && now != held;
}

QCoro::Task<tl::expected<StreamAnswer, ServiceFailure>>
CaptureAPIStreams::stream(std::optional<CaptureAPIRequestLease> lease, PactedApiErrorLog &log,
                          StreamRequestBuilder makeRequest, StreamTransfer transfer)
{
    using Out = tl::expected<StreamAnswer, ServiceFailure>;
    const qint64 started = monotonicMs();
    QString method = QStringLiteral("POST");
    QString url;
    auto fail = [&](const ServiceFailure &error) -> Out {
        log.record(error, method, url, millisecondsSince(started));
        return tl::unexpected(error);
    };
    auto attempt = [&]() -> QCoro::Task<Out> {
        if (auto ok = co_await validateLease(lease); !ok)
            co_return tl::unexpected(ok.error());
        auto built = co_await makeRequest();
        if (!built)
            co_return tl::unexpected(built.error());
        method = built->method.isEmpty() ? QStringLiteral("POST") : QString::fromLatin1(built->method);
        url = built->url.isEmpty() ? QString() : built->url.toString(QUrl::FullyEncoded);
        if (auto ok = co_await validateLease(lease); !ok)
            co_return tl::unexpected(ok.error());
        auto transferring = transfer(*built);
        auto answer = co_await std::move(transferring);
        if (!answer)
            co_return tl::unexpected(answer.error());
        // Checked once the head is in, before a byte of the body is read.
        if (auto ok = co_await validateLease(lease); !ok)
            co_return tl::unexpected(ok.error());
        co_return answer;
    };

    Out answer = co_await attempt();
    if (!answer)
        co_return fail(answer.error());
    if (answer->response.status == 401) {
        answer->bytes.reset(); // dropped unread; closes its connection
        if (auto ok = co_await validateLease(lease); !ok)
            co_return fail(ok.error());
        const bool renewed = co_await sessionTokenRenewedAfterRefusal();
        if (auto ok = co_await validateLease(lease); !ok)
            co_return fail(ok.error());
        if (renewed) {
            answer = co_await attempt();
            if (!answer)
                co_return fail(answer.error());
        }
    }
    const int status = answer->response.status;
    if (status < 200 || status > 299) {
        log.recordFacts(method, url, status, std::nullopt, std::nullopt, std::nullopt, millisecondsSince(started));
        if (status == 401)
            co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::unauthorized())));
    }
    co_return answer;
}

CaptureAPIStreams::StreamTransfer CaptureAPIStreams::bytesTransfer(std::optional<CaptureAPIRequestLease> lease,
                                                                   std::optional<backend::CancelToken> cancel)
{
    return [lease, cancel](URLRequest request) -> QCoro::Task<tl::expected<StreamAnswer, ServiceFailure>> {
        using Out = tl::expected<StreamAnswer, ServiceFailure>;
        auto opening = ByteStream::open(std::move(request), cancel);
        auto opened = co_await std::move(opening);
        if (!opened)
            co_return Out(tl::unexpected(opened.error()));
        std::shared_ptr<ByteStream> bytes = *opened;
        const int status = bytes->response().status;
        if (status == 403 || status == 503) {
            auto head = co_await bytes->readUpTo(16 * 1024);
            if (!head)
                co_return Out(tl::unexpected(head.error()));
            if (auto ok = co_await validateLease(lease); !ok)
                co_return Out(tl::unexpected(ok.error()));
            if (auto refusal = intelligenceFeatureErrorFromResponse(*head, status))
                co_return Out(tl::unexpected(ServiceFailure(*refusal)));
            co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(status))));
        }
        co_return Out(StreamAnswer{bytes, bytes->response()});
    };
}

} // namespace pacted
