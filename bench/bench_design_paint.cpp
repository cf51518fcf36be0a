// Painting a list of 500 design-system check boxes and pills offscreen, as a
// ratio to painting the same count of plain QCheckBox and QPushButton in the
// same run: what the design system's own drawing costs over the stock style.
#include "Pacted/DesignSystem/CheckBox.h"
#include "Pacted/DesignSystem/Faces.h"
#include "Pacted/DesignSystem/Pill.h"
#include "Pacted/DesignSystem/Theme.h"

#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QPushButton>

#include <chrono>
#include <memory>

namespace {

constexpr int kControls = 500;

using namespace pacted;

std::unique_ptr<QWidget> plainList()
{
    auto root = std::make_unique<QWidget>();
    auto *grid = new QGridLayout(root.get());
    for (int i = 0; i < kControls / 2; ++i) {
        grid->addWidget(new QCheckBox(QStringLiteral("Task %1").arg(i)), i / 10, (i % 10) * 2);
        grid->addWidget(new QPushButton(QStringLiteral("Plan")), i / 10, (i % 10) * 2 + 1);
    }
    root->resize(root->sizeHint());
    return root;
}

std::unique_ptr<QWidget> designList()
{
    auto root = std::make_unique<QWidget>();
    auto *grid = new QGridLayout(root.get());
    for (int i = 0; i < kControls / 2; ++i) {
        auto *box = new ds::CheckBox(ds::CheckBoxMetrics::rowCompact(), ds::CheckBoxCompletion::pop,
                                     ds::CheckBoxFeedback::box);
        box->setDone(i % 3 == 0);
        grid->addWidget(box, i / 10, (i % 10) * 2);
        grid->addWidget(new ds::PillButton(QStringLiteral("Plan"), ds::PillButton::Tone::tone,
                                           ds::PillButton::Size::small),
                        i / 10, (i % 10) * 2 + 1);
    }
    root->resize(root->sizeHint());
    return root;
}

void paint(QWidget *root, QImage &target)
{
    target.fill(Qt::white);
    root->render(&target);
}

double g_plainNsPerPaint = 0;

double measure(QWidget *root, int rounds)
{
    QImage target(root->size(), QImage::Format_ARGB32_Premultiplied);
    paint(root, target); // warm caches
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        paint(root, target);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

template<class F>
void timed(benchmark::State &state, QWidget *root, F &&body)
{
    QImage target(root->size(), QImage::Format_ARGB32_Premultiplied);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        body(target);
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    if (n > 0 && g_plainNsPerPaint > 0)
        state.counters["x_plain"] = (ns / double(n)) / g_plainNsPerPaint;
    state.SetItemsProcessed(n * kControls);
}

void BM_PaintPlainControls(benchmark::State &state)
{
    auto root = plainList();
    timed(state, root.get(), [&](QImage &target) { paint(root.get(), target); });
}
BENCHMARK(BM_PaintPlainControls)->Unit(benchmark::kMillisecond);

void BM_PaintDesignControls(benchmark::State &state)
{
    auto root = designList();
    timed(state, root.get(), [&](QImage &target) { paint(root.get(), target); });
}
BENCHMARK(BM_PaintDesignControls)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ds::registerResourceFonts();
    ds::installStyle();
    QApplication::setPalette(ds::palette(ds::Appearance::Light));
    {
        auto plain = plainList();
        g_plainNsPerPaint = measure(plain.get(), 20);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
