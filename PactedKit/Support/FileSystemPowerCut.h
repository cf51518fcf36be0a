#pragma once

#include "PactedKit/Support/FileSystem.h"

#include <QtCore/QMutex>

#include <functional>
#include <map>
#include <utility>

namespace pacted {

// A test mode of the file layer that records what a power cut would keep, and can drop the
// rest. A cut keeps a file's bytes as of its last sync and a folder's names (files created,
// renamed or removed in it, folders made in it) as of the folder's last sync; nothing else.
// That is the least POSIX promises: ext4 in its default mode keeps more, other file systems
// and mount options do not.
//
//   auto cuts = std::make_shared<PowerCutFileSystem>(root); // what is under root now counts as synced
//   auto previous = FileSystem::setShared(cuts);
//   cuts->losePowerAfter(n);  // every changing call after the nth fails with EIO and does nothing
//   ... run the code, note what it acknowledged, let go of its objects ...
//   cuts->powerCut();         // root holds exactly what survived; power is back, recording restarts
//   FileSystem::setShared(previous);
//
// Only calls through the layer are seen: under root, files and folders must be created,
// renamed and removed through it (reads may bypass it). Paths outside root pass through
// untouched and uncounted. Hard links come back as separate files.
class PowerCutFileSystem : public FileSystem
{
public:
    static constexpr qint64 kPageSize = 4096;

    struct CutOptions
    {
        // Asked for each page of a file that differs from the file's synced bytes, with the
        // path the file comes back at and the page's index: true when that page reached the
        // disk anyway (write-back does not keep the order of pages). Pages that did not land
        // hold their synced bytes, zeros past the synced length. When any page landed the
        // file keeps its new length. Empty: no unsynced page lands.
        std::function<bool(const QString &path, qint64 page)> pageLands;
    };

    explicit PowerCutFileSystem(QString root);
    ~PowerCutFileSystem() override;

    const QString &root() const { return m_root; }

    // After `operations` more changing calls under root (opens that may create or write,
    // writes, syncs, renames, truncations, removals, new folders) every further one fails
    // with EIO and changes nothing, as if the machine had stopped. -1: power stays on.
    void losePowerAfter(qint64 operations);
    bool hasLostPower() const;
    // Changing calls under root since construction or the last cut (failed ones included).
    qint64 changingCalls() const;

    // Puts root back to what a power cut at this moment leaves, then records afresh from
    // there with power on.
    FileResult<void> powerCut(const CutOptions &options = {});

    FileResult<FileHandle> open(const QString &path, int flags) override;
    FileResult<void> write(FileHandle &file, QByteArrayView bytes) override;
    FileResult<void> sync(FileHandle &file) override;
    FileResult<void> rename(const QString &from, const QString &to) override;
    FileResult<void> truncate(FileHandle &file, qint64 size) override;
    FileResult<void> remove(const QString &path) override;
    FileResult<void> makeDirectory(const QString &path) override;

private:
    struct Node
    {
        bool directory = false;
        bool synced = false;          // ever synced (or present when recording started)
        QByteArray bytes;             // a file's synced bytes
        std::map<QString, int> names; // a folder's synced names
        int mode = 0600;
    };
    using Identity = std::pair<quint64, quint64>; // device, inode

    bool isUnderRoot(const QString &path) const;
    // Counts a changing call; false when the power is already gone.
    bool admit(const QString &path);
    FileError powerLost(const char *operation, const QString &path) const;
    int nodeFor(const Identity &identity, bool directory, int mode);
    int freshNode(const Identity &identity, bool directory, int mode);
    void recordSync(int fd, const QString &path);
    void recordRoot();
    void recordFolder(const QString &path, int node);

    QString m_root;
    mutable QMutex m_mutex;
    std::map<int, Node> m_nodes;
    std::map<Identity, int> m_live;
    int m_nextNode = 0;
    int m_rootNode = -1;
    qint64 m_calls = 0;
    qint64 m_powerLimit = -1;
};

} // namespace pacted
