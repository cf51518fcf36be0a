// A typed table query over 1,000 rows of 12 properties with 6 conditions and
// 3 sorts, printed as a ratio to one pass that reads each row's properties
// ("x_pass", goal: within 10); and the drop verdict on a target holding 5,000
// descendants, as a ratio to walking that target once ("x_walk", goal: far
// below 1, and well under a millisecond).

#include "PactedKit/Document/DocBlockDropPolicy.h"
#include "PactedKit/Document/TypedTable.h"
#include "PactedKit/Document/TypedTableCoding.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace pacted;

namespace {

JSONValue runs(const QString &text) { return JSONArray{JSONValue(JSONObject{{QStringLiteral("t"), text}})}; }

PactedDocBlock bigTable()
{
    PactedTableAttrs attrs;
    attrs.headerRowID = QStringLiteral("h");
    attrs.defaultViewID = QStringLiteral("v");
    attrs.columns.push_back({QStringLiteral("p0"), QStringLiteral("Name"), QStringLiteral("title"), {}, {}, {}, {}, {}});
    std::vector<PactedTableOption> options;
    for (int o = 0; o < 5; ++o)
        options.push_back({QStringLiteral("o%1").arg(o), QStringLiteral("Option %1").arg(o), std::nullopt, {}});
    const char *types[] = {"text", "number", "select", "date", "checkbox", "link", "text", "number", "multi_select", "date", "text"};
    for (int i = 1; i < 12; ++i) {
        PactedTableColumn column{QStringLiteral("p%1").arg(i), QStringLiteral("P%1").arg(i), QString::fromLatin1(types[i - 1]), {}, {}, {}, {}, {}};
        if (column.type.contains(QLatin1String("select")))
            column.options = options;
        attrs.columns.push_back(column);
    }
    PactedTableView view;
    view.id = QStringLiteral("v");
    view.definition.kind = QStringLiteral("table");
    view.definition.filters.id = QStringLiteral("f");
    const auto condition = [](const char *id, const char *property, PactedTableFilterOperator op, PactedTableFilterValue value) {
        return PactedTableFilterItem{PactedTableFilterCondition{QString::fromLatin1(id), QString::fromLatin1(property), op, value, {}}};
    };
    using Op = PactedTableFilterOperator;
    using V = PactedTableFilterValue;
    view.definition.filters.items = {
        condition("c1", "p1", Op::contains, V{V::Kind::string, QStringLiteral("row"), {}, {}, {}}),
        condition("c2", "p2", Op::greaterThan, V{V::Kind::string, QStringLiteral("10"), {}, {}, {}}),
        condition("c3", "p3", Op::isNot, V{V::Kind::string, QStringLiteral("o4"), {}, {}, {}}),
        condition("c4", "p4", Op::onOrAfter, V{V::Kind::string, QStringLiteral("2020-01-01"), {}, {}, {}}),
        condition("c5", "p5", Op::checked, V{}),
        condition("c6", "p9", Op::containsAny, V{V::Kind::strings, {}, {QStringLiteral("o1"), QStringLiteral("o2")}, {}, {}}),
    };
    view.definition.sorts = {{QStringLiteral("p3"), false, {}}, {QStringLiteral("p2"), true, {}}, {QStringLiteral("p0"), false, {}}};
    for (const auto &column : attrs.columns)
        view.definition.visiblePropertyIDs.append(column.id);
    attrs.views = {view};

    PactedDocBlock table(QStringLiteral("t"), QStringLiteral("table"));
    table.attrs = PactedTableCoding::json(attrs);
    PactedDocBlocks rows{PactedDocBlock(QStringLiteral("h"), QStringLiteral("table_row"))};
    for (int r = 0; r < 1000; ++r) {
        JSONObject props{{QStringLiteral("p0"), runs(QStringLiteral("Row %1").arg(r))},
                         {QStringLiteral("p1"), runs(QStringLiteral("row text %1").arg(r % 7))},
                         {QStringLiteral("p2"), QString::number(r % 50)},
                         {QStringLiteral("p3"), QStringLiteral("o%1").arg(r % 5)},
                         {QStringLiteral("p4"), QStringLiteral("20%1-03-0%2").arg(10 + r % 15).arg(1 + r % 9)},
                         {QStringLiteral("p6"), QStringLiteral("https://e.org/%1").arg(r)},
                         {QStringLiteral("p7"), runs(QStringLiteral("note %1").arg(r))},
                         {QStringLiteral("p8"), QString::number(r)},
                         {QStringLiteral("p9"), JSONArray{QStringLiteral("o%1").arg(r % 5)}},
                         {QStringLiteral("p10"), QStringLiteral("2024-01-01")},
                         {QStringLiteral("p11"), runs(QStringLiteral("x"))}};
        if (r % 3)
            props.emplace(QStringLiteral("p5"), true);
        rows.emplace_back(QStringLiteral("r%1").arg(r), QStringLiteral("table_row"), std::nullopt, std::nullopt,
                          JSONObject{{QStringLiteral("props"), props}});
    }
    table.children = std::move(rows);
    return table;
}

template <class Work>
double nanosecondsPerRound(Work work, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void report(benchmark::State &state, const char *name, double baseline, std::chrono::steady_clock::time_point start,
            std::int64_t n)
{
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (n > 0 && baseline > 0)
        state.counters[name] = (ns / double(n)) / baseline;
}

void BM_TableQuery(benchmark::State &state)
{
    const PactedDocBlock table = bigTable();
    // The baseline: one pass that reads every row's properties.
    const double pass = nanosecondsPerRound(
        [&] {
            std::size_t seen = 0;
            for (const auto &row : *table.children) {
                auto props = decodeTableRowValues(row.attr(QStringLiteral("props")));
                seen += props ? props->size() : 0;
            }
            benchmark::DoNotOptimize(seen);
        },
        20);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        auto result = PactedTableQuery::run(table, QStringLiteral("v"));
        benchmark::DoNotOptimize(result);
        ++n;
    }
    report(state, "x_pass", pass, start, n);
}
BENCHMARK(BM_TableQuery)->Unit(benchmark::kMillisecond);

void BM_DropVerdict(benchmark::State &state)
{
    PactedDocBlocks nested;
    for (int i = 0; i < 5000; ++i)
        nested.emplace_back(QStringLiteral("n%1").arg(i), QStringLiteral("paragraph"),
                            PactedDocTextRuns{PactedDocTextRun(QStringLiteral("x"))});
    PactedDocBlock target(QStringLiteral("target"), QStringLiteral("list_item"), PactedDocTextRuns{});
    target.children = std::move(nested);
    PactedDocBlock moving(QStringLiteral("moving"), QStringLiteral("paragraph"), PactedDocTextRuns{PactedDocTextRun(QStringLiteral("m"))});
    auto model = std::move(*DocModel::make(PactedDocContent::fromBlocks({moving, target})));
    const double walk = nanosecondsPerRound([&] { benchmark::DoNotOptimize(model->materializedBlock(QStringLiteral("target"))); }, 20);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        auto verdict = DocBlockDropPolicy::verdict(QStringLiteral("moving"), QStringLiteral("target"),
                                                   DocBlockDropDestination::Kind::inside, *model, 700, {});
        benchmark::DoNotOptimize(verdict);
        ++n;
    }
    report(state, "x_walk", walk, start, n);
}
BENCHMARK(BM_DropVerdict)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
