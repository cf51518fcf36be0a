#pragma once

#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <string_view>

namespace pacted {

// A named logger on a Qt logging category.
//
//   Logger log("app.pacted.sync", "writequeue");   // category "app.pacted.sync.writequeue"
//   log.info(QStringLiteral("replayed %1 entries").arg(n));
//   qCDebug(log.category()) << "flushing";
//
// Guarantees:
// - One QLoggingCategory per full name for the whole process, created on first
//   use and never destroyed, so `category()` references stay valid forever and
//   logging rules (QT_LOGGING_RULES) apply to every Logger of that name.
// - Cheap to copy; safe to create and use from any thread.
//
// Pass public arguments only: counts, ids of rows, status codes, error kinds.
// Never a token, a secret, an e-mail address or text the user typed.
class Logger
{
public:
    Logger(std::string_view subsystem, std::string_view category);

    // The Qt category named "<subsystem>.<category>".
    const QLoggingCategory &category() const { return *m_category; }
    // The full category name, e.g. "app.pacted.sync.writequeue".
    QString name() const;

    void debug(const QString &message) const;
    // Qt has no "notice" level; notices are written at the info level.
    void info(const QString &message) const;
    void notice(const QString &message) const;
    void warning(const QString &message) const;
    // Errors and faults are written at Qt's critical level.
    void error(const QString &message) const;
    void fault(const QString &message) const;

private:
    const QLoggingCategory *m_category;
};

} // namespace pacted
