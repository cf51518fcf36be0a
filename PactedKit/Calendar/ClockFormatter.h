#pragma once

// A date formatter for one locale, time zone and skeleton ("jmm" for a clock
// time in the locale's preferred hour cycle, "j", "MMMd" ...), its pattern
// chosen by ICU's date-time pattern generator. Copies share one formatter;
// formatting is safe from several threads.

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtCore/QTimeZone>

#include <memory>

namespace pacted {

class ClockFormatter
{
public:
    ClockFormatter(const QLocale &locale, const QTimeZone &zone,
                   const QString &skeleton = QStringLiteral("jmm"));

    const QLocale &locale() const;
    const QTimeZone &timeZone() const;
    // The pattern the generator chose for the skeleton ("h:mm a", "HH:mm").
    QString pattern() const;
    QString amSymbol() const;
    QString pmSymbol() const;
    // The instant written in the formatter's zone; empty for an invalid one.
    QString format(const QDateTime &instant) const;

    // The skeleton's best pattern for a locale.
    static QString bestPattern(const QLocale &locale, const QString &skeleton);

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace pacted
