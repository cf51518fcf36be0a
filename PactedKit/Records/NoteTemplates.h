#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

#include <optional>
#include <vector>

namespace pacted {

// Records of the service's note template library and the template data that
// blocks made from a template carry. JSON keys are the field names.

// Where a block came from: "scaffold" from a template slot and not yet
// written in, "authored" once written in.
struct BlockProvenance
{
    QString kind;
    QString slotKey;

    static tl::expected<BlockProvenance, QString> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    friend bool operator==(const BlockProvenance &, const BlockProvenance &) = default;
};

struct SlotRoute
{
    QString kind;
    QString predicate;

    static tl::expected<SlotRoute, QString> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    friend bool operator==(const SlotRoute &, const SlotRoute &) = default;
};

struct SlotAttrs
{
    std::optional<qint64> level;
    std::optional<QString> kind;

    static tl::expected<SlotAttrs, QString> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    friend bool operator==(const SlotAttrs &, const SlotAttrs &) = default;
};

struct TemplateSlot
{
    QString key;
    QString type; // one of the ten legacy block type names
    QString role;
    std::optional<QString> placeholder;
    std::optional<SlotAttrs> attrs;
    std::optional<SlotRoute> routeTo;
    std::optional<QString> promoteHint;
    std::optional<QString> fillHint;
    std::optional<bool> freeform;
    std::optional<bool> mono;

    static tl::expected<TemplateSlot, QString> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    friend bool operator==(const TemplateSlot &, const TemplateSlot &) = default;
};

// A slot's metadata as carried by a block made from it.
struct SlotMeta
{
    std::optional<QString> role;
    std::optional<SlotRoute> routeTo;
    std::optional<QString> promoteHint;
    std::optional<QString> fillHint;
    std::optional<bool> freeform;
    std::optional<bool> mono;
    std::optional<double> salience;
    std::optional<QString> placeholder;

    static tl::expected<SlotMeta, QString> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    friend bool operator==(const SlotMeta &, const SlotMeta &) = default;
};

struct NoteTemplate
{
    QString id;
    QString name;
    QString noteShape;
    QStringList triggers;
    QString origin;
    std::optional<QString> context;
    std::optional<QString> category;
    std::optional<QString> captureSlot;
    std::optional<QString> icon;
    std::optional<QString> routeTag;
    std::optional<QString> demand;
    std::optional<qint64> used;
    std::vector<TemplateSlot> skeleton;

    static tl::expected<NoteTemplate, QString> fromJson(const nlohmann::json &json);
    nlohmann::json toJson() const;
    friend bool operator==(const NoteTemplate &, const NoteTemplate &) = default;
};

namespace PactedTemplates {
// The salience of a slot role; none for roles outside the table (case-sensitive).
std::optional<double> roleSalience(const QString &role);
} // namespace PactedTemplates

} // namespace pacted
