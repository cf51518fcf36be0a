#include "PactedKit/Document/PactedDocContentHTML.h"

#include "PactedKit/Document/DocColumnsLayout.h"
#include "PactedKit/Records/DocModelTypes.h"
#include "PactedKit/Records/DocRichText.h"
#include "PactedKit/Text/IcuRegex.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <cmath>

namespace pacted {

namespace PactedDocContentHTML {

namespace {

QString wrap(const char *element, const QString &content)
{
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(element), content);
}

QString wrapWith(const char *element, const QString &attributes, const QString &content)
{
    return QStringLiteral("<%1%2>%3</%1>").arg(QLatin1String(element), attributes, content);
}

QString attribute(const char *name, const QString &value)
{
    return QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value);
}

std::optional<QString> stringAttr(const PactedDocBlock &block, const char *key)
{
    return block.attr(QString::fromLatin1(key)).asString();
}

bool boolAttrIsTrue(const PactedDocBlock &block, const char *key)
{
    return block.attr(QString::fromLatin1(key)).asBool() == true;
}

bool isScaffold(const PactedDocBlock &block)
{
    const JSONValue prov = block.attr(QStringLiteral("prov"));
    return prov.isObject() && !prov.object().empty() && prov[QStringLiteral("kind")].asString() == QStringLiteral("scaffold");
}

QString inlineOf(const PactedDocBlock &block)
{
    if (block.text)
        return inlineHTML(block.text);
    return block.raw ? escapeText(*block.raw) : QString();
}

QString childrenHTML(const PactedDocBlock &block)
{
    return block.children ? htmlFragments(*block.children).join(QString()) : QString();
}

int headingLevel(const PactedDocBlock &block)
{
    const auto level = block.attr(QStringLiteral("level")).asNumber();
    if (!level || !std::isfinite(*level))
        return 2;
    return int(std::clamp(std::trunc(*level), 1.0, 3.0));
}

bool isSchemeCharacter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '+' || u == '.'
           || u == '-';
}

} // namespace

QString escapeText(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

QString escapeAttribute(const QString &text)
{
    QString out = escapeText(text);
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

std::optional<QString> paletteHex(const QString &name)
{
    static const QHash<QString, QString> palette{{"ink", "#173362"},  {"sage", "#2F5D4A"},  {"clay", "#C2613D"},
                                                 {"sky", "#3A5BA0"},  {"blush", "#B0567A"}, {"mist", "#667085"}};
    auto it = palette.constFind(name);
    if (it == palette.constEnd())
        return std::nullopt;
    return *it;
}

QString calloutTint(const std::optional<QString> &kind)
{
    if (!kind || *kind == QLatin1String("decision"))
        return QStringLiteral("mist");
    if (*kind == QLatin1String("question"))
        return QStringLiteral("blush");
    if (*kind == QLatin1String("warning"))
        return QStringLiteral("clay");
    return QStringLiteral("sky");
}

QString safeURL(const std::optional<QString> &text, bool imageDataAllowed)
{
    if (!text)
        return QString();
    QString cleaned;
    cleaned.reserve(text->size());
    for (QChar c : *text) {
        const ushort u = c.unicode();
        if (u <= 32 || (u >= 127 && u <= 159))
            continue;
        cleaned.append(c);
    }
    if (cleaned.isEmpty())
        return QString();
    const qsizetype colon = cleaned.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return cleaned;
    const QString scheme = cleaned.left(colon);
    if (scheme.isEmpty() || !std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter))
        return cleaned;
    static const QSet<QString> allowed{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")};
    if (allowed.contains(scheme.toLower()))
        return cleaned;
    static const IcuRegex imageData(
        QStringLiteral("^data:image/(png|jpeg|jpg|gif|webp|avif);base64,[A-Za-z0-9+/=]+$"), IcuRegex::CaseInsensitive);
    if (imageDataAllowed && imageData.matchesWhole(cleaned))
        return cleaned;
    return QString();
}

QString runHTML(const PactedDocTextRun &run)
{
    QString html = escapeText(run.t);
    if (run.marks) {
        for (const QString &mark : *run.marks) {
            if (mark == QLatin1String("bold"))
                html = wrap("b", html);
            else if (mark == QLatin1String("italic"))
                html = wrap("i", html);
            else if (mark == QLatin1String("underline"))
                html = wrap("u", html);
            else if (mark == QLatin1String("strike"))
                html = wrap("s", html);
            else if (mark == QLatin1String("mark"))
                html = wrap("mark", html);
            else if (mark == QLatin1String("code"))
                html = wrap("code", html);
            else if (mark == QLatin1String("link"))
                html = wrapWith("a", attribute("href", escapeAttribute(safeURL(run.href, false))), html);
        }
    }
    if (run.color) {
        if (auto hex = paletteHex(*run.color))
            html = wrapWith("span", attribute("data-pacted-color", *run.color) + attribute("style", QStringLiteral("color:") + *hex),
                            html);
    }
    return html;
}

QString inlineHTML(const std::optional<PactedDocTextRuns> &runs)
{
    QString out;
    if (runs) {
        for (const auto &run : *runs)
            out += runHTML(run);
    }
    return out;
}

QString listStyle(const PactedDocBlock &block)
{
    if (stringAttr(block, "listStyle") == QStringLiteral("ordered") || boolAttrIsTrue(block, "ordered"))
        return QStringLiteral("ordered");
    return QStringLiteral("unordered");
}

std::vector<PactedDocTextRuns> rowCells(const PactedDocBlock &row)
{
    const JSONValue cells = row.attr(QStringLiteral("cells"));
    if (!cells.isArray())
        return {};
    return DocRichText::runsFromJSON(cells);
}

QString rowHTML(const PactedDocBlock &row, bool wholeRowIsHeader, bool firstCellIsHeader)
{
    QString cells;
    const auto list = rowCells(row);
    for (size_t i = 0; i < list.size(); ++i) {
        const bool header = wholeRowIsHeader || (i == 0 && firstCellIsHeader);
        cells += wrap(header ? "th" : "td", inlineHTML(list[i]));
    }
    return wrap("tr", cells);
}

QString tableHTML(const PactedDocBlock &table)
{
    PactedDocBlocks rows;
    if (table.children) {
        for (const auto &child : *table.children) {
            if (child.type == QLatin1String("table_row"))
                rows.push_back(child);
        }
    }
    if (rows.empty())
        return wrap("table", wrap("tbody", QString()));
    const bool headerColumn = boolAttrIsTrue(table, "header_col");
    QString head;
    size_t first = 0;
    if (boolAttrIsTrue(table, "header_row")) {
        head = wrap("thead", rowHTML(rows[0], true, headerColumn));
        first = 1;
    }
    QString body;
    for (size_t i = first; i < rows.size(); ++i)
        body += rowHTML(rows[i], false, headerColumn);
    return wrap("table", head + wrap("tbody", body));
}

std::optional<QString> imageAssetPath(const std::optional<JSONObject> &attrs)
{
    if (!attrs)
        return std::nullopt;
    static const QString uuid = QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    static const IcuRegex assetPattern(QStringLiteral("^%1/%1\\.jpg$").arg(uuid), IcuRegex::CaseInsensitive);
    static const IcuRegex srcPattern(QStringLiteral("^pacted-asset://(%1)/(%1\\.jpg)$").arg(uuid), IcuRegex::CaseInsensitive);
    auto find = [&](const char *key) -> std::optional<QString> {
        auto it = attrs->find(QString::fromLatin1(key));
        return it == attrs->end() ? std::nullopt : it->second.asString();
    };
    if (auto path = find("asset_path"); path && assetPattern.matchesWhole(*path))
        return path->toLower();
    if (auto src = find("src"); src && srcPattern.matchesWhole(*src))
        return src->mid(QStringLiteral("pacted-asset://").size()).toLower();
    return std::nullopt;
}

QStringList blockFragments(const PactedDocBlock &block, const QString &inlineHTML)
{
    const QString &type = block.type;
    auto withFollowing = [&](const QString &fragment) {
        QStringList out{fragment};
        if (block.children)
            out += htmlFragments(*block.children);
        return out;
    };
    if (type == QLatin1String("heading")) {
        const char *tags[] = {"h1", "h2", "h3"};
        return withFollowing(wrap(tags[headingLevel(block) - 1], inlineHTML));
    }
    if (type == QLatin1String("quote"))
        return {wrap("blockquote", inlineHTML + childrenHTML(block))};
    if (type == QLatin1String("todo")) {
        const QString box = boolAttrIsTrue(block, "checked") ? QStringLiteral("\u2611\u00A0") : QStringLiteral("\u2610\u00A0");
        return withFollowing(wrap("p", box + inlineHTML));
    }
    if (type == QLatin1String("code"))
        return {wrap("pre", inlineHTML + childrenHTML(block))};
    if (type == QLatin1String("divider"))
        return withFollowing(wrapWith("p", attribute("style", QStringLiteral("color:#667085")), QStringLiteral("\u2022\u2022\u2022")));
    if (type == QLatin1String("image")) {
        QString attributes;
        if (auto path = imageAssetPath(block.attrs))
            attributes = attribute("data-pacted-asset-path", escapeAttribute(*path));
        else
            attributes = attribute("src", escapeAttribute(safeURL(stringAttr(block, "src"), true)));
        if (auto alt = stringAttr(block, "alt"))
            attributes += attribute("alt", escapeAttribute(*alt));
        return withFollowing(QStringLiteral("<img%1/>").arg(attributes));
    }
    if (type == QLatin1String("callout")) {
        const QString tint = stringAttr(block, "tint").value_or(calloutTint(stringAttr(block, "kind")));
        const QString colour = paletteHex(tint).value_or(QStringLiteral("#667085"));
        const QString style = QStringLiteral("border-left:4px solid ") + colour + QStringLiteral(";padding-left:12px");
        const QString marker = wrapWith("a", attribute("href", QStringLiteral("pacted-callout:") + escapeAttribute(tint)),
                                        QStringLiteral("\u2063"));
        return {wrapWith("blockquote", attribute("style", style), marker + inlineHTML + childrenHTML(block))};
    }
    if (type == QLatin1String("table")) {
        QStringList out{tableHTML(block)};
        if (block.children) {
            PactedDocBlocks leftovers;
            for (const auto &child : *block.children) {
                if (child.type != QLatin1String("table_row"))
                    leftovers.push_back(child);
            }
            out += htmlFragments(leftovers);
        }
        return out;
    }
    if (type == QLatin1String("table_row"))
        return withFollowing(wrap("table", wrap("tbody", rowHTML(block, false, false))));
    if (type == QLatin1String("toggle")) {
        const QString open = boolAttrIsTrue(block, "collapsed") ? QString() : QStringLiteral(" open");
        return {wrapWith("details", open, wrap("summary", inlineHTML) + childrenHTML(block))};
    }
    if (type == QLatin1String("columns")) {
        QString lanes;
        for (const auto &lane : DocColumnsLayout::lanes(block)) {
            lanes += wrapWith("div",
                              attribute("class", QStringLiteral("pacted-column"))
                                  + attribute("style", QStringLiteral("flex:") + DocColumnsLayout::flexText(lane.width)),
                              htmlFragments(lane.children).join(QString()));
        }
        return {wrapWith("div", attribute("class", QStringLiteral("pacted-columns")), lanes)};
    }
    if (type == QLatin1String("file")) {
        const QString path = escapeAttribute(stringAttr(block, "asset_path").value_or(QString()));
        const QString name = stringAttr(block, "name").value_or(QString());
        const QString label = name.isEmpty() ? inlineHTML : escapeText(name);
        return withFollowing(wrap("p", wrapWith("span", attribute("data-pacted-file", path), label)));
    }
    if (type == QLatin1String("bookmark")) {
        const auto url = stringAttr(block, "url");
        const QString target = escapeAttribute(safeURL(url, false));
        const QString label = inlineHTML.isEmpty() ? escapeText(url.value_or(QString())) : inlineHTML;
        return withFollowing(wrap("p", wrapWith("a", attribute("href", target), label)));
    }
    if (inlineHTML.isEmpty()) {
        if (block.children && !block.children->empty())
            return htmlFragments(*block.children);
        return {wrap("p", QString())};
    }
    return withFollowing(wrap("p", inlineHTML));
}

QStringList htmlFragments(const PactedDocBlocks &blocks)
{
    QStringList fragments;
    size_t i = 0;
    while (i < blocks.size()) {
        const PactedDocBlock &block = blocks[i];
        if (isScaffold(block)) {
            ++i;
            continue;
        }
        if (block.type == QLatin1String("list_item")) {
            const QString style = listStyle(block);
            QString items;
            while (i < blocks.size() && blocks[i].type == QLatin1String("list_item") && listStyle(blocks[i]) == style) {
                items += wrap("li", inlineOf(blocks[i]) + childrenHTML(blocks[i]));
                ++i;
            }
            fragments.append(wrap(style == QLatin1String("ordered") ? "ol" : "ul", items));
            continue;
        }
        fragments += blockFragments(block, inlineOf(block));
        ++i;
    }
    return fragments;
}

QString html(const PactedDocContent &content)
{
    return htmlFragments(content.doc.blocks).join(QString());
}

QString exportHTML(const PactedDocContent &content, const TodayEmbedText &todayText)
{
    return htmlFragments(resolvedTodayEmbeds(content.doc.blocks, todayText)).join(QString());
}

} // namespace PactedDocContentHTML

PactedDocBlocks resolvedTodayEmbeds(const PactedDocBlocks &blocks, const PactedDocContentHTML::TodayEmbedText &todayText)
{
    PactedDocBlocks out;
    out.reserve(blocks.size());
    for (const auto &block : blocks) {
        std::optional<PactedDocBlocks> children;
        if (block.children)
            children = resolvedTodayEmbeds(*block.children, todayText);
        if (isTodayEmbedBlock(block)) {
            const QString text = todayText ? todayText(block) : QString();
            PactedDocBlock paragraph(block.id, QStringLiteral("paragraph"), PactedDocTextRuns{PactedDocTextRun(text)}, text);
            paragraph.children = std::move(children);
            out.push_back(std::move(paragraph));
            continue;
        }
        PactedDocBlock kept = block;
        kept.children = std::move(children);
        out.push_back(std::move(kept));
    }
    return out;
}

} // namespace pacted
