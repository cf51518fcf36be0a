#include "Pacted/DesignSystem/MotionProbe.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QTimer>

#include <map>
#include <mutex>

namespace pacted::ds::MotionProbe {

namespace {

Q_LOGGING_CATEGORY(lcMotion, "app.pacted.motion")

struct Interval
{
    quint64 id;
    QString signpostName;
    bool ended = false;
};

std::mutex &lock()
{
    static std::mutex m;
    return m;
}

std::map<QString, Interval> &intervals()
{
    static std::map<QString, Interval> open;
    return open;
}

std::mutex &observerLock()
{
    static std::mutex m;
    return m;
}

std::function<void(const Mark &)> &observer()
{
    static std::function<void(const Mark &)> f;
    return f;
}

bool isNamed(const QString &name)
{
    return name == Name::todayCardOpen || name == Name::todayCardClose || name == Name::tasksCardOpen
        || name == Name::tasksCardClose || name == Name::tasksPageOpen || name == Name::tasksPageClose;
}

void write(const Mark &mark)
{
    qCDebug(lcMotion).noquote() << (mark.isBegin ? "begin" : "end") << mark.signpostName << mark.id << mark.message;
    std::function<void(const Mark &)> f;
    {
        std::lock_guard guard(observerLock());
        f = observer();
    }
    if (f)
        f(mark);
}

} // namespace

quint64 signpostID(const QString &key)
{
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : key.toUtf8()) {
        hash ^= quint64(quint8(byte));
        hash *= 1099511628211ULL;
    }
    if (hash == 0 || hash == ~quint64(0))
        return 1;
    return hash;
}

QString intervalKey(const QString &name, const QString &token) { return name + QLatin1Char('#') + token; }

void begin(const QString &name, const QString &token)
{
    const QString key = intervalKey(name, token);
    const quint64 id = signpostID(key);
    const bool named = isNamed(name);
    const Interval interval{id, named ? name : QStringLiteral("motion")};
    write(Mark{true, id, interval.signpostName,
               named ? QStringLiteral("isAnimation=YES") : name + QStringLiteral(" isAnimation=YES")});
    std::lock_guard guard(lock());
    intervals()[key] = interval;
}

void end(const QString &name, const QString &token)
{
    const QString key = intervalKey(name, token);
    std::optional<Interval> found;
    {
        std::lock_guard guard(lock());
        auto it = intervals().find(key);
        if (it != intervals().end()) {
            found = it->second;
            intervals().erase(it);
        }
    }
    if (!found)
        return;
    write(Mark{false, found->id, found->signpostName,
               found->ended ? QStringLiteral("[Error] Interval already ended") : QString()});
}

void setObserver(std::function<void(const Mark &)> f)
{
    std::lock_guard guard(observerLock());
    observer() = std::move(f);
}

int openIntervals()
{
    std::lock_guard guard(lock());
    return int(intervals().size());
}

void MeasuredMoveFinish::finish()
{
    auto work = std::move(m_work);
    m_work = nullptr;
    if (work)
        work();
}

std::shared_ptr<PendingPlay> measuredMove(const QString &name, const QString &token, std::optional<double> fallbackSeconds,
                                          std::function<void()> pose, std::function<void(std::function<void()>)> move,
                                          std::function<void()> completion, bool ticks)
{
    begin(name, token);
    auto finish = std::make_shared<MeasuredMoveFinish>([name, token, completion] {
        end(name, token);
        if (completion)
            completion();
    });
    auto body = [finish, move, fallbackSeconds] {
        if (move)
            move([finish] { finish->finish(); });
        if (fallbackSeconds)
            QTimer::singleShot(int(*fallbackSeconds * 1000), [finish] { finish->finish(); });
    };
    return PendingPlay::play(std::move(pose), std::move(body), ticks);
}

} // namespace pacted::ds::MotionProbe
