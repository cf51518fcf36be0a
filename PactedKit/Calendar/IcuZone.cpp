#include "PactedKit/Calendar/IcuZone.h"

#include <unicode/simpletz.h>

namespace pacted {

icu::TimeZone *createIcuTimeZone(const QTimeZone &zone)
{
    const QByteArray id = zone.isValid() ? zone.id() : QByteArray("UTC");
    icu::TimeZone *made = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id.constData()));
    icu::UnicodeString madeId;
    made->getID(madeId);
    if (madeId != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID) || !zone.isValid())
        return made;
    delete made;
    const int offsetSeconds = zone.offsetFromUtc(QDateTime::currentDateTimeUtc());
    return new icu::SimpleTimeZone(offsetSeconds * 1000, icu::UnicodeString::fromUTF8(id.constData()));
}

} // namespace pacted
