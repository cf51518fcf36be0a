#pragma once

#include "PactedKit/Records/PactedDocContent.h"

#include <QtCore/QSet>

namespace pacted {

// Recognises the scaffolding that overnight filing writes into notes and
// removes it from block trees and texts.
namespace PactedFilingPresentation {

// "frame", "region", "summary", "earlier".
const QSet<QString> &frameRoles();
extern const QString summaryLine;

// The block carries a readable filing mark whose role is scaffolding.
bool isFilingFrame(const PactedDocBlock &block);
// Some block, at any depth, holds the key "pacted_filing" (whatever its value).
bool containsFilingMark(const PactedDocBlocks &blocks);
// Scaffolding blocks replaced by their (processed) children, order kept.
PactedDocBlocks strippingFilingFrames(const PactedDocBlocks &blocks);
// The text without the generated "filed last night" banner.
QString strippingFiledOvernightBanner(const QString &text);

} // namespace PactedFilingPresentation

} // namespace pacted
