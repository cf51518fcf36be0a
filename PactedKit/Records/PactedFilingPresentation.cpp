#include "PactedKit/Records/PactedFilingPresentation.h"

#include "PactedKit/Records/PactedFilingMark.h"
#include "PactedKit/Text/PactedHTMLText.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

namespace pacted {

namespace PactedFilingPresentation {

const QString summaryLine = QStringLiteral("Summary \u00B7 Pacted filed these overnight.");

const QSet<QString> &frameRoles()
{
    static const QSet<QString> roles{QStringLiteral("frame"), QStringLiteral("region"),
                                     QStringLiteral("summary"), QStringLiteral("earlier")};
    return roles;
}

bool isFilingFrame(const PactedDocBlock &block)
{
    if (!block.hasAttr(QStringLiteral("pacted_filing")))
        return false;
    const auto mark = PactedFilingMark::fromJSON(block.attr(QStringLiteral("pacted_filing")));
    return mark && frameRoles().contains(mark->role);
}

bool containsFilingMark(const PactedDocBlocks &blocks)
{
    return anyBlock(blocks, [](const PactedDocBlock &block) {
        return block.attrs && !block.attrs->empty() && block.hasAttr(QStringLiteral("pacted_filing"));
    });
}

PactedDocBlocks strippingFilingFrames(const PactedDocBlocks &blocks)
{
    PactedDocBlocks out;
    out.reserve(blocks.size());
    for (const auto &block : blocks) {
        std::optional<PactedDocBlocks> children;
        if (block.children)
            children = strippingFilingFrames(*block.children);
        if (isFilingFrame(block)) {
            if (children) {
                for (auto &child : *children)
                    out.push_back(std::move(child));
            }
            continue;
        }
        PactedDocBlock kept = block;
        kept.children = std::move(children);
        out.push_back(std::move(kept));
    }
    return out;
}

namespace {

const icu::RegexPattern *bannerPattern()
{
    static const std::unique_ptr<icu::RegexPattern> pattern = []() -> std::unique_ptr<icu::RegexPattern> {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        const QString source = QStringLiteral(
            "(?:Pacted maintains this note[\\s\u00B7]*)?Pacted keeps this\\s*\u00B7\\s*\\d+\\s+filed "
            "last night\\s*\u00B7\\s*Undo(?:[\\s\u00B7]*Summary\\s*\u00B7\\s*Pacted filed these "
            "overnight\\.)?[\\s\u00B7]*");
        icu::UnicodeString text(reinterpret_cast<const UChar *>(source.utf16()), int32_t(source.size()));
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(text, 0, parseError, status));
        if (U_FAILURE(status))
            return nullptr;
        return compiled;
    }();
    return pattern.get();
}

bool isBannerTrim(QChar c)
{
    return c.isSpace() || c == QChar(0x00B7);
}

QString trimmedBanner(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBannerTrim(text.at(start)))
        ++start;
    while (end > start && isBannerTrim(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace

QString strippingFiledOvernightBanner(const QString &text)
{
    if (!text.contains(QStringLiteral("Pacted keeps this")))
        return text;
    const icu::RegexPattern *pattern = bannerPattern();
    if (!pattern)
        return text;
    const QString working = text.contains(QLatin1Char('<')) ? PactedHTMLText::plainText(text) : text;
    icu::UnicodeString subject(reinterpret_cast<const UChar *>(working.utf16()), int32_t(working.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(subject, status));
    if (U_FAILURE(status))
        return text;
    QString cleaned;
    qsizetype copiedUpTo = 0;
    qsizetype lastEnd = -1;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const qsizetype start = matcher->start(status);
        const qsizetype end = matcher->end(status);
        cleaned += working.mid(copiedUpTo, start - copiedUpTo);
        copiedUpTo = end;
        lastEnd = end;
    }
    if (lastEnd < 0)
        return text;
    cleaned += working.mid(copiedUpTo);
    cleaned = trimmedBanner(cleaned);
    const QString tail = trimmedBanner(working.mid(lastEnd));
    if (!tail.isEmpty() && summaryLine.startsWith(tail) && cleaned.endsWith(tail))
        cleaned.chop(tail.size());
    return trimmedBanner(cleaned);
}

} // namespace PactedFilingPresentation

} // namespace pacted
