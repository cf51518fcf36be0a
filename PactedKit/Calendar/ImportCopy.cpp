#include "PactedKit/Calendar/ImportCopy.h"

#include "PactedKit/Calendar/PersonLocale.h"
#include "PactedKit/Calendar/Temporal.h"

namespace pacted::ImportCopy {

namespace {
const QChar kNoBreak(0x00A0);
const QString kDot = QStringLiteral(" \u00B7 ");
} // namespace

QString bringYourNotion() { return QStringLiteral("Bring your Notion"); }
QString supportedContent()
{
    return QStringLiteral("Bring supported page text and task lists. Page layout, nested blocks and database "
                          "features may change or be left out.");
}
QString connectNotion() { return QStringLiteral("Connect Notion"); }
QString openingNotion() { return QStringLiteral("Opening Notion\u2026"); }
QString notNow() { return QStringLiteral("Not now"); }
QString tryAgain() { return QStringLiteral("Try again"); }
QString choosePages() { return QStringLiteral("Choose pages"); }
QString onItsWay() { return QStringLiteral("Notion is on its way"); }
QString onItsWayWillTell()
{
    return QStringLiteral("Imports take a few minutes. Keep going \u00B7 Pacted will tell you when everything is in.");
}
QString onItsWayFolder()
{
    return QStringLiteral("Imports take a few minutes. Keep going \u00B7 your pages will be in the Notion folder in Notes.");
}
QString notifyWhenDone() { return QStringLiteral("Notify me when it's done"); }
QString continueLabel() { return QStringLiteral("Continue"); }
QString connectHelp() { return QStringLiteral("Opens Notion so you can choose which pages come to Pacted."); }
QString notion() { return QStringLiteral("Notion"); }
QString importing() { return QStringLiteral("Importing"); }
QString imported() { return QStringLiteral("Imported"); }
QString stopped() { return QStringLiteral("Stopped"); }
QString stopImport() { return QStringLiteral("Stop import"); }
QString stopQuestion() { return QStringLiteral("Stop the import? What arrived stays in Pacted."); }
QString keepImporting() { return QStringLiteral("Keep importing"); }
QString whatArrivedStays() { return QStringLiteral("What already arrived stays in Pacted."); }
QString openNotionFolder() { return QStringLiteral("Open Notion folder"); }
QString importAgain() { return QStringLiteral("Import again"); }
QString doneHeadline() { return QStringLiteral("Your Notion is in Pacted"); }
QString open() { return QStringLiteral("Open"); }
QString notionImport() { return QStringLiteral("Notion import"); }

QString countPhrase(qint64 count, const QString &singular, const QString &plural)
{
    return PersonLocale::current().toString(count) + kNoBreak + (count == 1 ? singular : plural);
}

std::optional<QString> importedSummary(const ImportJobCounts &counts)
{
    QStringList parts;
    if (counts.tasksImported > 0)
        parts << countPhrase(counts.tasksImported, QStringLiteral("task"), QStringLiteral("tasks"));
    if (counts.notesImported > 0)
        parts << countPhrase(counts.notesImported, QStringLiteral("note"), QStringLiteral("notes"));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" and "));
}

QString phaseLabel(const ImportJob &job)
{
    if (job.status == ImportJobStatus::queued)
        return QStringLiteral("Starting");
    switch (job.phase.value_or(ImportJobPhase::discovering)) {
    case ImportJobPhase::tasks:
        return QStringLiteral("Bringing your tasks");
    case ImportJobPhase::notes:
        return QStringLiteral("Bringing your notes");
    case ImportJobPhase::finishing:
        return QStringLiteral("Finishing up");
    case ImportJobPhase::discovering:
        break;
    }
    return QStringLiteral("Finding your pages");
}

bool showsItemProgress(const ImportJob &job)
{
    return isInFlight(job.status) && job.phase && *job.phase != ImportJobPhase::discovering
           && job.counts.discovered > 0;
}

QString progressDetail(const ImportJob &job)
{
    const QLocale locale = PersonLocale::current();
    if (!showsItemProgress(job))
        return locale.toString(job.counts.discovered) + QStringLiteral(" found so far");
    return locale.toString(job.counts.processed) + QStringLiteral(" of ") + locale.toString(job.counts.discovered)
           + kDot + countPhrase(job.counts.tasksImported, QStringLiteral("task"), QStringLiteral("tasks"))
           + QStringLiteral(", ") + countPhrase(job.counts.notesImported, QStringLiteral("note"), QStringLiteral("notes"));
}

QString progressLine(const ImportJob &job)
{
    if (!showsItemProgress(job))
        return phaseLabel(job) + QStringLiteral(", ") + QString::number(job.counts.discovered)
               + QStringLiteral(" found so far");
    return phaseLabel(job) + QStringLiteral(", ") + QString::number(job.counts.processed) + QStringLiteral(" of ")
           + QString::number(job.counts.discovered);
}

QString receiptDate(const QDate &date)
{
    return Temporal::localizedString(date, QStringLiteral("MMMd"), PersonLocale::current());
}

QString receiptLine(const ImportJob &job, const std::optional<QDate> &date)
{
    QStringList items{countPhrase(job.counts.tasksImported, QStringLiteral("task"), QStringLiteral("tasks")),
                      countPhrase(job.counts.notesImported, QStringLiteral("note"), QStringLiteral("notes"))};
    if (job.counts.imagesImported > 0)
        items << countPhrase(job.counts.imagesImported, QStringLiteral("image"), QStringLiteral("images"));
    const QString line = items.join(QStringLiteral(", "));
    return date ? receiptDate(*date) + kDot + line : line;
}

std::optional<QString> skippedLine(const ImportJobCounts &counts)
{
    if (counts.skipped < 1)
        return std::nullopt;
    return countPhrase(counts.skipped, QStringLiteral("page was"), QStringLiteral("pages were"))
           + QStringLiteral(" left as they are \u00B7 unchanged in Notion or edited in Pacted.");
}

std::optional<QString> failedPagesLine(const ImportJobCounts &counts)
{
    if (counts.failed < 1)
        return std::nullopt;
    return countPhrase(counts.failed, QStringLiteral("page"), QStringLiteral("pages"))
           + QStringLiteral(" didn't come across. Import again to retry them. Nothing is duplicated.");
}

QString stoppedMessage(const ImportJobCounts &counts)
{
    const auto summary = importedSummary(counts);
    if (!summary)
        return QStringLiteral("You stopped the import. Nothing changed in Pacted.");
    return QStringLiteral("You stopped the import. ") + *summary + QStringLiteral(" arrived and stay in Pacted.");
}

std::optional<QString> finishAnnouncement(const ImportJob &job)
{
    if (job.status == ImportJobStatus::failed)
        return QStringLiteral("Notion import stopped.");
    if (job.status != ImportJobStatus::completed)
        return std::nullopt;
    const auto summary = importedSummary(job.counts);
    return doneHeadline() + (summary ? QStringLiteral(". ") + *summary : QString()) + QLatin1Char('.');
}

std::optional<QString> failureMessage(ImportErrorCode code, const ImportJobCounts &counts)
{
    const auto summary = importedSummary(counts);
    switch (code) {
    case ImportErrorCode::accessDenied:
        return std::nullopt;
    case ImportErrorCode::notConfigured:
        return QStringLiteral("Notion import isn't available right now. Nothing changed in Pacted.");
    case ImportErrorCode::tokenExchangeFailed:
        return QStringLiteral("Notion didn't finish connecting. Nothing was imported. Try again.");
    case ImportErrorCode::notionUnavailable:
        if (summary)
            return QStringLiteral("Notion stopped responding. ") + *summary
                   + QStringLiteral(" stay in Pacted \u00B7 try again in a few minutes to bring the rest.");
        return QStringLiteral("Notion stopped responding. Nothing changed in Pacted \u00B7 try again in a few minutes.");
    case ImportErrorCode::nothingShared:
        return QStringLiteral("Notion connected, but no pages were shared with Pacted. Try again and pick the pages to bring.");
    case ImportErrorCode::offline:
        return QStringLiteral("You're offline, so nothing changed in Pacted. Try again once you're connected.");
    case ImportErrorCode::internal:
        if (summary)
            return QStringLiteral("Pacted hit a problem on its side. ") + *summary
                   + QStringLiteral(" stay in Pacted \u00B7 try again to bring the rest.");
        return QStringLiteral("Pacted hit a problem on its side. Nothing changed in Pacted \u00B7 try again.");
    }
    return std::nullopt;
}

std::optional<QString> failureAction(ImportErrorCode code)
{
    if (code == ImportErrorCode::notConfigured)
        return std::nullopt;
    if (code == ImportErrorCode::nothingShared)
        return choosePages();
    return tryAgain();
}

} // namespace pacted::ImportCopy
