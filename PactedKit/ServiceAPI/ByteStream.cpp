#include "PactedKit/ServiceAPI/ByteStream.h"

#include "PactedKit/Backend/BackendError.h"
#include "PactedKit/Support/Testing.h"

#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <coroutine>

namespace pacted {

void LineSplitter::feed(QByteArrayView chunk, std::deque<QByteArray> &out)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const char c = chunk[i];
        if (c == '\n') {
            if (m_afterCR && i == start && m_pending.isEmpty()) {
                // The LF of a CRLF whose CR ended the previous line.
                m_afterCR = false;
                start = i + 1;
                continue;
            }
            m_pending.append(chunk.sliced(start, i - start));
            out.push_back(std::exchange(m_pending, QByteArray()));
            m_afterCR = false;
            start = i + 1;
        } else if (c == '\r') {
            m_pending.append(chunk.sliced(start, i - start));
            out.push_back(std::exchange(m_pending, QByteArray()));
            m_afterCR = true;
            start = i + 1;
        } else if (m_afterCR) {
            m_afterCR = false;
        }
    }
    if (start < chunk.size()) {
        m_pending.append(chunk.sliced(start));
        m_afterCR = false;
    }
}

std::optional<QByteArray> LineSplitter::finish()
{
    m_afterCR = false;
    if (m_pending.isEmpty())
        return std::nullopt;
    return std::exchange(m_pending, QByteArray());
}

namespace {

// Resumes the awaiting coroutine at the reply's next sign of life: head, data,
// end (an abort ends it too).
struct ReplyActivity {
    QNetworkReply *reply;
    std::shared_ptr<QList<QMetaObject::Connection>> connections = std::make_shared<QList<QMetaObject::Connection>>();

    bool await_ready() const noexcept { return !reply || reply->isFinished() || reply->bytesAvailable() > 0; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto conns = connections;
        auto fired = std::make_shared<bool>(false);
        auto wake = [conns, fired, handle]() {
            if (*fired)
                return;
            *fired = true;
            for (const auto &c : *conns)
                QObject::disconnect(c);
            handle.resume();
        };
        conns->append(QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, wake));
        conns->append(QObject::connect(reply, &QIODevice::readyRead, reply, wake));
        conns->append(QObject::connect(reply, &QNetworkReply::finished, reply, wake));
        conns->append(QObject::connect(reply, &QObject::destroyed, reply, wake));
    }
    void await_resume() const noexcept {}
};

} // namespace

ByteStream::~ByteStream()
{
    if (m_tokenConnection)
        QObject::disconnect(m_tokenConnection);
    // Only our own connections go: the reply's internal ones carry the abort to
    // the connection, which must close.
    delete m_idle.data();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
}

QCoro::Task<void> ByteStream::waitForActivity()
{
    if (!m_reply)
        co_return;
    ReplyActivity activity{m_reply.data()};
    co_await activity;
}

QCoro::Task<tl::expected<std::shared_ptr<ByteStream>, ServiceFailure>>
ByteStream::open(URLRequest request, std::optional<backend::CancelToken> cancel)
{
    using Out = tl::expected<std::shared_ptr<ByteStream>, ServiceFailure>;
    if (cancel && cancel->isCancelled())
        co_return Out(tl::unexpected(ServiceFailure(TaskCancelled{})));
    if (!liveRequestAllowed(request.url)) {
        co_return Out(tl::unexpected(ServiceFailure(PlatformError::url(
            URLErrorCode::cannotConnectToHost,
            QStringLiteral("Live requests leave test processes only for loopback hosts.")))));
    }
    std::shared_ptr<ByteStream> stream(new ByteStream());
    stream->m_token = cancel;
    QNetworkReply *reply = PactedURLSession::start(request);
    stream->m_reply = reply;
    // Idle limit: restarted whenever data arrives.
    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    const double ms = request.timeoutSeconds > 0 ? request.timeoutSeconds * 1000.0 : 60000.0;
    idle->setInterval(int(std::min(ms, 2147483647.0)));
    ByteStream *raw = stream.get();
    QObject::connect(idle, &QTimer::timeout, idle, [raw] {
        raw->m_timedOut = true;
        if (raw->m_reply)
            raw->m_reply->abort();
    });
    QObject::connect(reply, &QIODevice::readyRead, idle, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::finished, idle, &QTimer::stop);
    idle->start();
    stream->m_idle = idle;
    if (cancel) {
        stream->m_tokenConnection = QObject::connect(cancel->notifier(), SIGNAL(cancelled()), reply, SLOT(abort()));
    }

    while (true) {
        if (cancel && cancel->isCancelled())
            stream->m_cancelled = true;
        if (stream->m_cancelled)
            co_return Out(tl::unexpected(ServiceFailure(TaskCancelled{})));
        if (!stream->m_reply)
            co_return Out(tl::unexpected(ServiceFailure(PlatformError::url(URLErrorCode::networkConnectionLost))));
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid()) {
            stream->m_response.status = status.toInt();
            stream->m_response.url = request.url;
            for (const auto &pair : reply->rawHeaderPairs())
                stream->m_response.headers.append(pair);
            co_return Out(stream);
        }
        if (reply->isFinished()) {
            if (auto failure = stream->endFailure())
                co_return Out(tl::unexpected(*failure));
            co_return Out(tl::unexpected(ServiceFailure(CaptureAPIError::badStatus(-1))));
        }
        co_await stream->waitForActivity();
    }
}

std::optional<ServiceFailure> ByteStream::endFailure() const
{
    if (m_cancelled || (m_token && m_token->isCancelled()))
        return ServiceFailure(TaskCancelled{});
    if (m_timedOut)
        return ServiceFailure(PlatformError::url(URLErrorCode::timedOut, backend::urlErrorDescription(URLErrorCode::timedOut)));
    if (!m_reply)
        return ServiceFailure(PlatformError::url(URLErrorCode::networkConnectionLost,
                                                 backend::urlErrorDescription(URLErrorCode::networkConnectionLost)));
    const auto code = backend::urlErrorCodeFor(int(m_reply->error()));
    if (!code)
        return std::nullopt;
    return ServiceFailure(PlatformError::url(*code, backend::urlErrorDescription(*code)));
}

void ByteStream::takeAvailable()
{
    if (!m_reply)
        return;
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    if (m_rawMode)
        m_raw.append(chunk);
    else
        m_splitter.feed(chunk, m_lines);
}

QCoro::Task<ByteStream::Result> ByteStream::nextLine()
{
    while (true) {
        if (m_token && m_token->isCancelled())
            m_cancelled = true;
        if (m_cancelled)
            co_return Result(tl::unexpected(ServiceFailure(TaskCancelled{})));
        if (!m_lines.empty()) {
            QByteArray line = std::move(m_lines.front());
            m_lines.pop_front();
            co_return Result(std::optional<QByteArray>(std::move(line)));
        }
        if (m_flushed) {
            if (auto failure = endFailure())
                co_return Result(tl::unexpected(*failure));
            co_return Result(std::optional<QByteArray>());
        }
        takeAvailable();
        if (!m_lines.empty())
            continue;
        if (!m_reply || m_reply->isFinished()) {
            takeAvailable();
            m_flushed = true;
            // A broken-off body's unterminated rest is no line.
            if (!endFailure()) {
                if (auto rest = m_splitter.finish())
                    m_lines.push_back(std::move(*rest));
            }
            continue;
        }
        co_await waitForActivity();
    }
}

QCoro::Task<tl::expected<QByteArray, ServiceFailure>> ByteStream::readUpTo(qint64 limit)
{
    using Out = tl::expected<QByteArray, ServiceFailure>;
    m_rawMode = true;
    while (m_raw.size() < limit && m_reply && !m_reply->isFinished() && !m_cancelled) {
        takeAvailable();
        if (m_raw.size() >= limit)
            break;
        co_await waitForActivity();
    }
    takeAvailable();
    if (m_cancelled)
        co_return Out(tl::unexpected(ServiceFailure(TaskCancelled{})));
    co_return Out(m_raw.left(limit));
}

void ByteStream::cancel()
{
    m_cancelled = true;
    if (m_reply && !m_reply->isFinished())
        m_reply->abort();
}

} // namespace pacted
