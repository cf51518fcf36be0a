#pragma once

#include "PactedKit/Intelligence/AiSettings.h"

#include <QtCore/QByteArray>

#include <qcoro/qcorotask.h>

#include <optional>

namespace pacted {

struct IntelligenceFetchOutcome {
    enum class Kind { settings, notOffered, signedOut, unavailable };
    Kind kind = Kind::unavailable;
    std::optional<AiSettings> value; // settings only

    static IntelligenceFetchOutcome settings(AiSettings s) { return {Kind::settings, std::move(s)}; }
    static IntelligenceFetchOutcome notOffered() { return {Kind::notOffered, std::nullopt}; }
    static IntelligenceFetchOutcome signedOut() { return {Kind::signedOut, std::nullopt}; }
    static IntelligenceFetchOutcome unavailable() { return {Kind::unavailable, std::nullopt}; }
    // The mapping of an HTTP answer to a read.
    static IntelligenceFetchOutcome fromResponse(int status, const QByteArray &body);
    friend bool operator==(const IntelligenceFetchOutcome &, const IntelligenceFetchOutcome &) = default;
};

struct IntelligenceSaveOutcome {
    enum class Kind { saved, consentRequired, conflict, notOffered, rejected, signedOut, unavailable };
    Kind kind = Kind::unavailable;
    std::optional<AiSettings> value; // saved only

    static IntelligenceSaveOutcome saved(AiSettings s) { return {Kind::saved, std::move(s)}; }
    static IntelligenceSaveOutcome of(Kind k) { return {k, std::nullopt}; }
    // The mapping of an HTTP answer to a write.
    static IntelligenceSaveOutcome fromResponse(int status, const QByteArray &body);
    friend bool operator==(const IntelligenceSaveOutcome &, const IntelligenceSaveOutcome &) = default;
};

// Reads and writes the account's AI settings. Neither call throws: every ending
// is an outcome.
class IntelligenceSettingsClient {
public:
    virtual ~IntelligenceSettingsClient() = default;
    virtual QCoro::Task<IntelligenceFetchOutcome> fetch() = 0;
    virtual QCoro::Task<IntelligenceSaveOutcome> save(AiLevel level, std::optional<AiSwitchMap> switches,
                                                      AiSettingsSource source, qint64 expectedRevision) = 0;
};

} // namespace pacted
