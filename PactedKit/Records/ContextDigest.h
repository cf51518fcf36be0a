#pragma once

// The service's condensed picture of one person, one row per person in
// "user_context_digest". The digest reads tolerantly (a damaged field falls back on its
// own); its elements and the table row read strictly. The client computes nothing from it.

#include "PactedKit/Records/AreaBalance.h"

namespace pacted {

struct DigestGoal
{
    std::optional<QString> domain;
    QString title;
    std::optional<double> progress;
    std::optional<QString> next;

    PACTED_RECORD_CODING(DigestGoal)
};
PACTED_RECORD_HASH(DigestGoal)

struct DigestPriority
{
    std::optional<QString> taskId;
    QString title;
    std::optional<QString> why;

    PACTED_RECORD_CODING(DigestPriority)
};
PACTED_RECORD_HASH(DigestPriority)

struct DigestMemory
{
    std::optional<QString> kind;
    QString text;
    std::optional<double> weight;

    PACTED_RECORD_CODING(DigestMemory)
};
PACTED_RECORD_HASH(DigestMemory)

struct DigestPattern
{
    QString signal;
    QString finding;
    std::optional<QString> action;
    std::optional<double> confidence;

    PACTED_RECORD_CODING(DigestPattern)
};
PACTED_RECORD_HASH(DigestPattern)

struct DigestMetric
{
    QString key;
    std::optional<double> value;
    std::optional<double> target;
    std::optional<QString> trend;
    std::optional<QString> takeaway;

    PACTED_RECORD_CODING(DigestMetric)
};
PACTED_RECORD_HASH(DigestMetric)

struct DigestOpenLoop
{
    QString ref;
    QString title;
    std::optional<qint64> staleDays;
    std::optional<QString> kind;
    std::optional<QString> action;

    PACTED_RECORD_CODING(DigestOpenLoop)
};
PACTED_RECORD_HASH(DigestOpenLoop)

// The person's daily rhythm, free text as the service writes it.
struct DigestRhythm
{
    std::optional<QString> typicalWake;
    std::optional<QString> typicalDinner;
    std::optional<QString> deepWorkBest;

    PACTED_RECORD_CODING(DigestRhythm)
};
PACTED_RECORD_HASH(DigestRhythm)

// Only a value that is not a JSON object fails; otherwise every field decodes on its own,
// a damaged list (one bad element) becoming empty and a damaged version becoming 2.
struct ContextDigest
{
    qint64 v = 2;
    std::optional<QString> identity;
    QStringList areas;
    std::vector<DigestGoal> goals;
    std::vector<DigestPriority> prioritiesToday;
    std::vector<DigestMemory> memoriesTop;
    std::vector<DigestPattern> patterns;
    std::vector<AreaBalance> balance;
    std::vector<DigestMetric> metricsTop;
    std::vector<DigestOpenLoop> openLoops;
    std::optional<DigestRhythm> rhythm;

    PACTED_RECORD_CODING(ContextDigest)
};
PACTED_RECORD_HASH(ContextDigest)

// One row of "user_context_digest". The row's own open loops, patterns and balance are
// kept beside the digest's as they come.
struct ContextDigestRow
{
    QUuid userId;
    ContextDigest digest;
    std::optional<QString> identityLine;
    std::vector<DigestOpenLoop> openLoops;
    std::vector<DigestPattern> patterns;
    std::vector<AreaBalance> balance;
    std::optional<QString> sourceWatermark;
    std::optional<QString> refreshedAt;

    PACTED_RECORD_CODING(ContextDigestRow)
};
PACTED_RECORD_HASH(ContextDigestRow)

} // namespace pacted
