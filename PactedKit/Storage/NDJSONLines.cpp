#include "PactedKit/Storage/NDJSONLines.h"

namespace pacted {

std::optional<JournalTail> parseNDJSONLines(QByteArrayView bytes,
                                            const std::function<bool(QByteArrayView line)> &take)
{
    qsizetype position = 0;
    const qsizetype size = bytes.size();
    while (position < size) {
        const qsizetype feed = bytes.indexOf('\n', position);
        if (feed < 0) {
            const QByteArrayView fragment = bytes.sliced(position);
            if (take(fragment))
                return JournalTail::unterminated();
            return JournalTail::tornAt(std::uint64_t(position));
        }
        const QByteArrayView line = bytes.sliced(position, feed - position);
        if (line.isEmpty() || !take(line)) {
            if (feed + 1 == size && line.contains('\0'))
                return JournalTail::tornAt(std::uint64_t(position));
            return std::nullopt;
        }
        position = feed + 1;
    }
    return JournalTail::clean();
}

} // namespace pacted
