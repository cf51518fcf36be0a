#include "PactedKit/Records/Folder.h"

namespace pacted {

namespace {

const auto &folderFields()
{
    using T = Folder;
    static const auto table = std::tuple{
        field("id", &T::id, Rule::Required),
        field("key", &T::key, Rule::Tolerant),
        field("name", &T::name, Rule::Required),
        field("parent_id", &T::parentId, Rule::Tolerant),
        field("glyph", &T::glyph, Rule::Tolerant),
        field("tint", &T::tint, Rule::Tolerant),
        field("emoji", &T::emoji, Rule::Tolerant),
        field("color", &T::color, Rule::Tolerant),
        field("kind", &T::kind, Rule::Tolerant),
        field("origin", &T::origin, Rule::Tolerant),
        field("position", &T::position, Rule::Tolerant),
        field("is_system", &T::isSystem, Rule::Tolerant),
        field("archived_at", &T::archivedAt, Rule::Tolerant),
    };
    return table;
}

} // namespace

PACTED_DEFINE_RECORD_CODING(Folder, folderFields)

} // namespace pacted
