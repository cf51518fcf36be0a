#pragma once

#include <QtCore/QByteArrayView>

#include <cstdint>
#include <functional>
#include <optional>

namespace pacted {

// How the bytes of a journal end.
struct JournalTail {
    enum class Kind {
        tornAt,       // the bytes after the last line feed do not decode; `offset` is where they start
        clean,        // empty, or ending with a line feed
        unterminated, // the bytes after the last line feed decode as a record (taken) but lack their line feed
    };
    Kind kind = Kind::clean;
    std::uint64_t offset = 0;

    static JournalTail clean() { return {Kind::clean, 0}; }
    static JournalTail unterminated() { return {Kind::unterminated, 0}; }
    static JournalTail tornAt(std::uint64_t at) { return {Kind::tornAt, at}; }
    bool isClean() const { return kind == Kind::clean; }
    bool operator==(const JournalTail &) const = default;
};

// Splits a byte buffer into line-feed terminated lines and hands each one to `take`, which
// answers whether the line decodes as a record (and keeps it when it does). A complete line
// that is empty or does not decode fails the whole split (none: the caller reports corrupt),
// except the last one when it holds a zero byte: that is a line whose earlier page never
// reached the disk before a power cut (lost pages read back as zeros, and no encoded record
// holds one), so the tail is torn at its first byte. A final fragment without its line feed
// is offered to `take` too: decoded it makes the tail unterminated, otherwise torn at its
// first byte. A carriage return is part of its line.
std::optional<JournalTail> parseNDJSONLines(QByteArrayView bytes,
                                            const std::function<bool(QByteArrayView line)> &take);

} // namespace pacted
