#pragma once

// Every text of the Notion import: fixed labels and the sentences chosen from
// a job's status, phase and counts. English only. A count phrase is the number
// (grouped in the person's locale unless a rule says plain digits), a no-break
// space and the singular noun for exactly 1, the plural otherwise.

#include "PactedKit/Calendar/ImportJob.h"

#include <QtCore/QDate>

namespace pacted::ImportCopy {

QString bringYourNotion();
QString supportedContent();
QString connectNotion();
QString openingNotion();
QString notNow();
QString tryAgain();
QString choosePages();
QString onItsWay();
QString onItsWayWillTell();
QString onItsWayFolder();
QString notifyWhenDone();
QString continueLabel();
QString connectHelp();
QString notion();
QString importing();
QString imported();
QString stopped();
QString stopImport();
QString stopQuestion();
QString keepImporting();
QString whatArrivedStays();
QString openNotionFolder();
QString importAgain();
QString doneHeadline();
QString open();
QString notionImport();

QString countPhrase(qint64 count, const QString &singular, const QString &plural);

std::optional<QString> importedSummary(const ImportJobCounts &counts);
QString phaseLabel(const ImportJob &job);
bool showsItemProgress(const ImportJob &job);
QString progressDetail(const ImportJob &job);
QString progressLine(const ImportJob &job);
QString receiptLine(const ImportJob &job, const std::optional<QDate> &date);
QString receiptDate(const QDate &date);
std::optional<QString> skippedLine(const ImportJobCounts &counts);
std::optional<QString> failedPagesLine(const ImportJobCounts &counts);
QString stoppedMessage(const ImportJobCounts &counts);
std::optional<QString> finishAnnouncement(const ImportJob &job);
std::optional<QString> failureMessage(ImportErrorCode code, const ImportJobCounts &counts);
std::optional<QString> failureAction(ImportErrorCode code);

} // namespace pacted::ImportCopy
