#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

#include <cstdint>
#include <optional>

namespace pacted {

// 64-bit FNV-1a over a byte range (offset basis 14695981039346656037, prime 1099511628211).
constexpr std::uint64_t kFnv1a64OffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnv1a64Prime = 1099511628211ull;
std::uint64_t fnv1a64(QByteArrayView bytes, std::uint64_t hash = kFnv1a64OffsetBasis);

// How far a journal has been validated: its length, the identity of the file and a
// digest of the last (at most 512) bytes before that length. Every number is an exact
// unsigned 64-bit value, on disk too. On disk it also carries a digest of its own numbers
// ("digest"): it is written in place without a sync, so a crash or a power cut can leave a
// mix of two versions, which that digest refuses.
struct JournalCheckpoint {
    static constexpr const char *kSchema = "pacted.ndjson-checkpoint/3";
    static constexpr std::uint64_t kTailWindow = 512;

    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t validatedOffset = 0;
    std::uint64_t tailByteCount = 0;
    std::uint64_t tailDigest = kFnv1a64OffsetBasis;

    bool operator==(const JournalCheckpoint &) const = default;

    // A checkpoint for a file of `size` bytes whose last bytes are `tail`
    // (only the last min(tail.size(), 512) bytes are digested).
    static JournalCheckpoint fromTail(std::uint64_t size, std::uint64_t device, std::uint64_t inode,
                                      QByteArrayView tail);

    // FNV-1a over the five numbers.
    std::uint64_t ownDigest() const;
    // One JSON object with the seven keys, no line feed after it.
    QByteArray encode() const;
    // None for bytes that are not such an object (whitespace may follow it), a foreign
    // schema, a numeric key that is missing, negative, fractional or out of the unsigned
    // 64-bit range, or an own digest that does not match the numbers.
    static std::optional<JournalCheckpoint> decode(QByteArrayView bytes);
};

} // namespace pacted
