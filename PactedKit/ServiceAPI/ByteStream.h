#pragma once

#include "PactedKit/Backend/HttpCore.h"
#include "PactedKit/Backend/ServiceFailure.h"
#include "PactedKit/Session/PactedURLSession.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointer>

#include <qcoro/qcorotask.h>
#include <tl/expected.hpp>

#include <deque>
#include <memory>
#include <optional>

class QNetworkReply;
class QTimer;

namespace pacted {

// Splits a byte stream into lines at LF, CR or CRLF, dropping the terminators.
// A CR ends its line at once; an LF that follows it, even in the next chunk,
// belongs to the same terminator.
class LineSplitter {
public:
    void feed(QByteArrayView chunk, std::deque<QByteArray> &out);
    // The unterminated rest at the end of the stream, when not empty.
    std::optional<QByteArray> finish();

private:
    QByteArray m_pending;
    bool m_afterCR = false;
};

// The body of an HTTP answer whose head has arrived, read as it comes in. One
// reader only. Dropping the last reference aborts an unfinished transfer and so
// closes the connection.
//
// The request's time-out limits the wait for each next piece of data, not the
// length of the whole stream.
class ByteStream {
public:
    using Result = tl::expected<std::optional<QByteArray>, ServiceFailure>;

    ~ByteStream();
    ByteStream(const ByteStream &) = delete;
    ByteStream &operator=(const ByteStream &) = delete;

    // Sends the request on the shared no-cache connection manager and waits for
    // the answer's head. A request that did not complete is a URL-loading error;
    // cancelling `cancel` before the head gives TaskCancelled.
    static QCoro::Task<tl::expected<std::shared_ptr<ByteStream>, ServiceFailure>>
    open(URLRequest request, std::optional<backend::CancelToken> cancel = std::nullopt);

    const URLResponse &response() const { return m_response; }

    // The next line without its terminator; nothing at the end of the body. A
    // transfer that breaks off gives its URL-loading error once the lines before
    // the break are read; a cancelled one gives TaskCancelled.
    QCoro::Task<Result> nextLine();
    // At most `limit` bytes of the body (fewer when it ends sooner).
    QCoro::Task<tl::expected<QByteArray, ServiceFailure>> readUpTo(qint64 limit);

    // Aborts the transfer and closes the connection; later reads give TaskCancelled.
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    ByteStream() = default;
    void takeAvailable();
    std::optional<ServiceFailure> endFailure() const;
    QCoro::Task<void> waitForActivity();

    QPointer<QNetworkReply> m_reply;
    QPointer<QTimer> m_idle;
    URLResponse m_response;
    LineSplitter m_splitter;
    std::deque<QByteArray> m_lines;
    QByteArray m_raw; // readUpTo's bytes not yet handed out
    bool m_rawMode = false;
    bool m_finished = false;
    bool m_flushed = false;
    bool m_cancelled = false;
    bool m_timedOut = false;
    std::optional<backend::CancelToken> m_token;
    QMetaObject::Connection m_tokenConnection;
};

} // namespace pacted
