#pragma once

#include <QtCore/QString>

#include <memory>

namespace pacted {

// A regular expression written in ICU syntax, compiled once. Safe to share
// between threads: each match uses its own matcher.
class IcuRegex
{
public:
    explicit IcuRegex(const QString &pattern, bool caseInsensitive = false);
    ~IcuRegex();
    IcuRegex(const IcuRegex &) = delete;
    IcuRegex &operator=(const IcuRegex &) = delete;

    bool isValid() const;
    // The whole text matches the pattern.
    bool matchesWhole(const QString &text) const;
    // The text holds a match somewhere.
    bool containsMatch(const QString &text) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace pacted
