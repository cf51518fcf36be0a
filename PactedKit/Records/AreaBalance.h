#pragma once

// The service's judgement of how one of the person's life areas is going. Carried inside
// the metrics answer, the context digest and the daily briefing; nothing here computes
// or clamps a score or derives a state.

#include "PactedKit/Support/Json.h"

namespace pacted {

enum class AreaBalanceState { excelling, steady, slipping, neglected, noData };

template <>
struct WireNames<AreaBalanceState>
{
    static constexpr std::pair<AreaBalanceState, const char *> names[] = {
        {AreaBalanceState::excelling, "excelling"}, {AreaBalanceState::steady, "steady"},
        {AreaBalanceState::slipping, "slipping"},   {AreaBalanceState::neglected, "neglected"},
        {AreaBalanceState::noData, "no_data"},
    };
};

inline size_t qHash(AreaBalanceState state, size_t seed = 0) noexcept { return qHash(enumToWire(state), seed); }

// The two follow-up paths offered for an area, passed on unchanged.
struct AreaBalancePaths
{
    std::optional<QString> addSignal;
    std::optional<QString> reflect;

    PACTED_RECORD_CODING(AreaBalancePaths)
};
PACTED_RECORD_HASH(AreaBalancePaths)

// One area's judgement, identified by its area key. `state` is plain text: a state word
// the client does not know still reads and writes back unchanged.
struct AreaBalance
{
    QString area;
    std::optional<QString> label;
    QString state;
    std::optional<qint64> sinceDays;
    std::optional<double> score;
    std::optional<QString> finding;
    std::optional<QString> action;
    std::optional<AreaBalancePaths> paths;

    const QString &id() const { return area; }

    PACTED_RECORD_CODING(AreaBalance)
};
PACTED_RECORD_HASH(AreaBalance)

} // namespace pacted
