#include "Platform/Keychain/SecretStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>

#include <qt6keychain/keychain.h>

#include <future>

namespace pacted {

namespace {

// One worker thread that owns every keychain job, so the caller never spins a
// nested event loop.
class KeychainWorker {
public:
    static KeychainWorker &instance()
    {
        static KeychainWorker *w = new KeychainWorker();
        return *w;
    }

    QObject *context() const { return m_context; }

private:
    KeychainWorker()
    {
        m_thread = new QThread();
        m_thread->setObjectName(QStringLiteral("app.pacted.keychain"));
        m_context = new QObject();
        m_context->moveToThread(m_thread);
        m_thread->start();
    }
    QThread *m_thread = nullptr;
    QObject *m_context = nullptr;
};

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QString message;
    QByteArray data;
};

qint32 statusFor(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError: return KeychainStatus::success;
    case QKeychain::EntryNotFound: return KeychainStatus::itemNotFound;
    case QKeychain::NoBackendAvailable: return KeychainStatus::notAvailable;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return KeychainStatus::authFailed;
    default: return KeychainStatus::notAvailable;
    }
}

enum class Op { Read, Write, Delete };

JobResult runJob(const QString &service, Op op, const QString &key, const QByteArray &data)
{
    auto promise = std::make_shared<std::promise<JobResult>>();
    auto future = promise->get_future();
    QObject *ctx = KeychainWorker::instance().context();
    QMetaObject::invokeMethod(ctx, [=] {
        QKeychain::Job *job = nullptr;
        if (op == Op::Read) {
            job = new QKeychain::ReadPasswordJob(service);
        } else if (op == Op::Write) {
            auto *w = new QKeychain::WritePasswordJob(service);
            w->setBinaryData(data);
            job = w;
        } else {
            job = new QKeychain::DeletePasswordJob(service);
        }
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, ctx, [promise, op](QKeychain::Job *finished) {
            JobResult r;
            r.error = finished->error();
            r.message = finished->errorString();
            if (op == Op::Read && r.error == QKeychain::NoError)
                r.data = static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData();
            promise->set_value(r);
        });
        job->start();
    });
    // A secret service that never answers must not hang the caller for good.
    if (future.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
        JobResult r;
        r.error = QKeychain::OtherError;
        r.message = QStringLiteral("The secret service did not answer.");
        return r;
    }
    return future.get();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

tl::expected<std::optional<QByteArray>, KeychainAuthError> KeychainSecretStore::read(const QString &key)
{
    const JobResult r = runJob(m_service, Op::Read, key, {});
    if (r.error == QKeychain::NoError)
        return std::optional<QByteArray>(r.data);
    if (r.error == QKeychain::EntryNotFound)
        return std::optional<QByteArray>();
    return tl::unexpected(KeychainAuthError{statusFor(r.error), r.message});
}

tl::expected<void, KeychainAuthError> KeychainSecretStore::write(const QString &key, const QByteArray &data)
{
    const JobResult r = runJob(m_service, Op::Write, key, data);
    if (r.error == QKeychain::NoError)
        return {};
    return tl::unexpected(KeychainAuthError{statusFor(r.error), r.message});
}

tl::expected<void, KeychainAuthError> KeychainSecretStore::remove(const QString &key)
{
    const JobResult r = runJob(m_service, Op::Delete, key, {});
    if (r.error == QKeychain::NoError || r.error == QKeychain::EntryNotFound)
        return {};
    return tl::unexpected(KeychainAuthError{statusFor(r.error), r.message});
}

tl::expected<std::optional<QByteArray>, KeychainAuthError> InMemorySecretStore::read(const QString &key)
{
    std::lock_guard lock(m_lock);
    ++m_reads;
    if (m_failReads)
        return tl::unexpected(KeychainAuthError{*m_failReads, {}});
    auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(*it);
}

tl::expected<void, KeychainAuthError> InMemorySecretStore::write(const QString &key, const QByteArray &data)
{
    std::lock_guard lock(m_lock);
    ++m_writes;
    if (m_failWrites)
        return tl::unexpected(KeychainAuthError{*m_failWrites, {}});
    m_items.insert(key, data);
    return {};
}

tl::expected<void, KeychainAuthError> InMemorySecretStore::remove(const QString &key)
{
    std::lock_guard lock(m_lock);
    if (m_failDeletes)
        return tl::unexpected(KeychainAuthError{*m_failDeletes, {}});
    m_items.remove(key);
    return {};
}

void InMemorySecretStore::failReads(std::optional<qint32> s) { std::lock_guard lock(m_lock); m_failReads = s; }
void InMemorySecretStore::failWrites(std::optional<qint32> s) { std::lock_guard lock(m_lock); m_failWrites = s; }
void InMemorySecretStore::failDeletes(std::optional<qint32> s) { std::lock_guard lock(m_lock); m_failDeletes = s; }

std::optional<QByteArray> InMemorySecretStore::peek(const QString &key) const
{
    std::lock_guard lock(m_lock);
    auto it = m_items.constFind(key);
    if (it == m_items.constEnd())
        return std::nullopt;
    return *it;
}

void InMemorySecretStore::put(const QString &key, const QByteArray &data)
{
    std::lock_guard lock(m_lock);
    m_items.insert(key, data);
}

int InMemorySecretStore::readCount() const { std::lock_guard lock(m_lock); return m_reads; }
int InMemorySecretStore::writeCount() const { std::lock_guard lock(m_lock); return m_writes; }

} // namespace pacted
