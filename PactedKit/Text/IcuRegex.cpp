#include "PactedKit/Text/IcuRegex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace pacted {

namespace {
icu::UnicodeString unicode(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}
} // namespace

struct IcuRegex::Private
{
    std::unique_ptr<icu::RegexPattern> pattern;
};

IcuRegex::IcuRegex(const QString &pattern, bool caseInsensitive) : d(std::make_unique<Private>())
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    d->pattern.reset(icu::RegexPattern::compile(unicode(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0,
                                                parseError, status));
    if (U_FAILURE(status))
        d->pattern.reset();
}

IcuRegex::~IcuRegex() = default;

bool IcuRegex::isValid() const
{
    return d->pattern != nullptr;
}

bool IcuRegex::matchesWhole(const QString &text) const
{
    if (!d->pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(subject, status));
    return U_SUCCESS(status) && matcher->matches(status) && U_SUCCESS(status);
}

bool IcuRegex::containsMatch(const QString &text) const
{
    if (!d->pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString subject = unicode(text);
    std::unique_ptr<icu::RegexMatcher> matcher(d->pattern->matcher(subject, status));
    return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

} // namespace pacted
