#pragma once

#include "PactedKit/Support/FileSystem.h"

#include <QtCore/QRandomGenerator>

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace pacted::test {

// For crash loops: the nth write to a file whose path ends with `suffix` puts only part of
// its bytes (at least one, never all) into the file, then the process kills itself, as a
// crash in the middle of a write would. Install it with FileSystem::setShared in the child.
class TearingFileSystem : public FileSystem
{
public:
    TearingFileSystem(QString suffix, int nth) : m_suffix(std::move(suffix)), m_nth(nth) {}

    FileResult<void> write(FileHandle &file, QByteArrayView bytes) override
    {
        if (bytes.size() > 1 && file.path().endsWith(m_suffix) && ++m_seen == m_nth) {
            const qsizetype keep = 1 + qsizetype(QRandomGenerator::global()->bounded(quint32(bytes.size() - 1)));
            (void)FileSystem::write(file, bytes.first(keep));
            ::kill(::getpid(), SIGKILL);
        }
        return FileSystem::write(file, bytes);
    }

private:
    QString m_suffix;
    int m_nth;
    std::atomic<int> m_seen{0};
};

// The kill count of a crash loop: PACTED_CRASH_LOOP_KILLS when set (for long runs), else
// `quick`.
inline int crashLoopKills(int quick)
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("PACTED_CRASH_LOOP_KILLS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : quick;
}

} // namespace pacted::test
