#include "PactedKit/Document/DocWordCount.h"

#include "PactedKit/Records/DocRichText.h"
#include "PactedKit/Records/DocTextRuns.h"

#include <QtCore/QTextBoundaryFinder>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace pacted::DocWordCount {

namespace {

class Counter
{
public:
    Counter()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            m_words.reset();
    }

    void add(const QString &text)
    {
        if (text.isEmpty())
            return;
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        while (graphemes.toNextBoundary() >= 0)
            ++counts.characters;
        if (!m_words)
            return;
        const icu::UnicodeString unicode(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
        m_words->setText(unicode);
        for (int32_t end = m_words->next(); end != icu::BreakIterator::DONE; end = m_words->next()) {
            if (m_words->getRuleStatus() != UBRK_WORD_NONE)
                ++counts.words;
        }
    }

    Counts counts;

private:
    std::unique_ptr<icu::BreakIterator> m_words;
};

} // namespace

Counts count(const PactedDocContent &content)
{
    Counter counter;
    const PactedDocContent unwrapped = content.strippingFilingFrames();
    anyBlock(unwrapped.doc.blocks, [&](const PactedDocBlock &block) {
        if (block.type == QLatin1String("divider") || block.type == QLatin1String("image"))
            return false;
        if (block.type == QLatin1String("table_row")) {
            for (const auto &cell : DocRichText::runsFromJSON(block.attr(QStringLiteral("cells"))))
                counter.add(DocTextRuns::text(cell));
        } else if (block.text) {
            counter.add(DocTextRuns::text(*block.text));
        } else if (block.raw) {
            counter.add(*block.raw);
        }
        return false;
    });
    return counter.counts;
}

} // namespace pacted::DocWordCount
