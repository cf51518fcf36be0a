#pragma once

#include "PactedKit/Support/FileSystemPowerCut.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

namespace pacted::test {

// One simulated run between power cuts: a fresh folder recorded by a PowerCutFileSystem that
// is the shared file layer while the run lives (the previous layer comes back afterwards).
struct PowerCutRun
{
    QTemporaryDir dir;
    std::shared_ptr<PowerCutFileSystem> fs = std::make_shared<PowerCutFileSystem>(dir.path());
    std::shared_ptr<FileSystem> previous = FileSystem::setShared(fs);

    PowerCutRun() = default;
    PowerCutRun(const PowerCutRun &) = delete;
    PowerCutRun &operator=(const PowerCutRun &) = delete;
    ~PowerCutRun() { FileSystem::setShared(previous); }
};

// Runs `run(cutAfter)` for cutAfter = 0, 1, 2, ...: each run loses power after that many
// changing calls, until one finishes with the power still on (run answers whether it did)
// or a check fails.
template<typename Run>
void forEachCutPoint(Run &&run)
{
    for (qint64 cutAfter = 0; cutAfter < 2000; ++cutAfter) {
        const bool finished = run(cutAfter);
        if (finished || QTest::currentTestFailed())
            return;
    }
    QFAIL("the run never finished with the power on");
}

} // namespace pacted::test
