#pragma once

#include "PactedKit/Storage/BulkJson.h"
#include "PactedKit/Storage/NDJSONJournalFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace pacted {

// How a journal turns its records into lines and back. The default uses the record's
// `nlohmann::json toJson() const` and `static fromJson(const nlohmann::json&)`, which may
// return the record, std::optional<Record> or tl::expected<Record, E>, or throw; lines are
// read in bulk (BulkJson.h).
// Specialise it for record types that code themselves differently.
template<typename Record>
struct JournalRecordCodec {
    static std::optional<QByteArray> encode(const Record &record)
    {
        try {
            const std::string text = record.toJson().dump();
            return QByteArray(text.data(), qsizetype(text.size()));
        } catch (const std::exception &) {
            return std::nullopt; // e.g. text that is not valid UTF-8
        }
    }

    static std::optional<Record> decode(QByteArrayView line)
    {
        const auto parsed = parseBulkJson(line);
        if (!parsed)
            return std::nullopt;
        const nlohmann::json &json = *parsed;
        try {
            using Decoded = decltype(Record::fromJson(json));
            if constexpr (std::is_same_v<Decoded, std::optional<Record>>) {
                return Record::fromJson(json);
            } else if constexpr (requires(Decoded d) { d.has_value(); d.value(); d.error(); }) {
                auto decoded = Record::fromJson(json);
                if (!decoded)
                    return std::nullopt;
                return std::move(*decoded);
            } else {
                return Record(Record::fromJson(json));
            }
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }
};

// What a replay found.
template<typename Record>
struct DurableNDJSONReplayState {
    enum class Kind {
        readable,   // every record of the file in file order (an absent file: no records)
        unreadable, // the file exists but its attributes or bytes could not be read
        corrupt,    // a complete line is empty or does not decode
    };
    Kind kind = Kind::readable;
    std::vector<Record> records;

    bool isReadable() const { return kind == Kind::readable; }
    static DurableNDJSONReplayState readable(std::vector<Record> records) { return {Kind::readable, std::move(records)}; }
    static DurableNDJSONReplayState unreadable() { return {Kind::unreadable, {}}; }
    static DurableNDJSONReplayState corrupt() { return {Kind::corrupt, {}}; }

    bool operator==(const DurableNDJSONReplayState &other) const
        requires requires(const Record &a, const Record &b) { a == b; }
    {
        return kind == other.kind && (kind != Kind::readable || records == other.records);
    }
};

// An append-only file of JSON records, one a line, that survives a crash in the middle of a
// write. Appends are on stable storage before they report true; a checkpoint file beside the
// journal ("<file>.checkpoint") lets an append validate only the bytes written since the last
// one; replay always reads the whole file; rewrite and transform replace it atomically.
//
// Never throws: failures are a false result or a replay state. Operations are synchronous and
// serialised per instance; they also take an exclusive file lock ("<file>.lock") so no two
// processes interleave their lines. Journals share nothing with each other.
template<typename Record, typename Codec = JournalRecordCodec<Record>>
class DurableNDJSONJournal
{
public:
    using ReplayState = DurableNDJSONReplayState<Record>;
    using Transform = std::function<std::vector<Record>(std::vector<Record>)>;

    // Makes sure the folder exists and the files (when present) are owner-only; reads nothing.
    DurableNDJSONJournal(QString fileURL, QString queueLabel, DurableNDJSONTailPolicy tailPolicy)
        : m_file(std::move(fileURL), std::move(queueLabel), tailPolicy)
    {
    }

    static std::shared_ptr<DurableNDJSONJournal> openJournal(QString fileURL, QString queueLabel,
                                                             DurableNDJSONTailPolicy tailPolicy)
    {
        return std::make_shared<DurableNDJSONJournal>(std::move(fileURL), std::move(queueLabel), tailPolicy);
    }

    const QString &fileURL() const { return m_file.filePath(); }
    const QString &checkpointURL() const { return m_file.checkpointPath(); }
    const QString &lockURL() const { return m_file.lockPath(); }
    DurableNDJSONTailPolicy tailPolicy() const { return m_file.tailPolicy(); }

    // True when the record's line is on stable storage and a fresh checkpoint is written.
    // A false after the write (checkpoint failure) still leaves the line replayable.
    bool appendJournalRecord(const Record &record)
    {
        const auto line = Codec::encode(record);
        if (!line)
            return false;
        return m_file.append(*line, [](QByteArrayView l) { return Codec::decode(l).has_value(); });
    }

    ReplayState replayJournal()
    {
        std::vector<Record> records;
        const auto outcome = m_file.replay(collector(records));
        return stateOf(outcome, std::move(records));
    }

    // Replaces the whole file with `records` (an empty list leaves an empty file).
    bool rewriteJournal(const std::vector<Record> &records)
    {
        const auto buffer = encodeAll(records);
        if (!buffer) {
            m_file.forgetCheckpoint();
            return false;
        }
        return m_file.rewrite(*buffer);
    }

    // Replays, passes the records through `transform` and rewrites with its result, under one
    // lock. False without calling `transform` unless the replay is readable.
    bool transformJournal(const Transform &transform)
    {
        std::vector<Record> records;
        return m_file.transform(collector(records), [&]() { return encodeAll(transform(std::move(records))); });
    }

    DurableNDJSONReadStats readStats() const { return m_file.readStats(); }

    NDJSONJournalFile &file() { return m_file; }

private:
    static NDJSONJournalFile::LineSink collector(std::vector<Record> &records)
    {
        return [&records](QByteArrayView line) {
            auto record = Codec::decode(line);
            if (!record)
                return false;
            records.push_back(std::move(*record));
            return true;
        };
    }

    static ReplayState stateOf(NDJSONJournalFile::ReplayOutcome outcome, std::vector<Record> records)
    {
        switch (outcome) {
        case NDJSONJournalFile::ReplayOutcome::readable:
            return ReplayState::readable(std::move(records));
        case NDJSONJournalFile::ReplayOutcome::unreadable:
            return ReplayState::unreadable();
        case NDJSONJournalFile::ReplayOutcome::corrupt:
            break;
        }
        return ReplayState::corrupt();
    }

    static std::optional<QByteArray> encodeAll(const std::vector<Record> &records)
    {
        QByteArray buffer;
        for (const auto &record : records) {
            const auto line = Codec::encode(record);
            if (!line)
                return std::nullopt;
            buffer.append(*line);
            buffer.append('\n');
        }
        return buffer;
    }

    NDJSONJournalFile m_file;
};

} // namespace pacted
