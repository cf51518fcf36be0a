#include "Pacted/DesignSystem/TodayMetrics.h"

namespace pacted::ds {

const TodayRowMetrics &TodayRowMetrics::standard()
{
    static const TodayRowMetrics m{36, 16, 22, 7, 8, 10, 2.5, CheckBoxMetrics::rowRegular(), 13, 17, 13, 0.04, 6, 0.35};
    return m;
}

const TodayRowMetrics &TodayRowMetrics::compact()
{
    static const TodayRowMetrics m{28, 15, 20, 4, 8, 9, 2, CheckBoxMetrics::rowCompact(), 12.5, 16, 13, 0.04, 6, 0.35};
    return m;
}

namespace TodayRamp {

Entry entry(TodayType::Role role)
{
    using R = TodayType::Role;
    switch (role) {
    case R::display: return {displayLarge, std::nullopt, QFont::Light};
    case R::slipTitle: return {15.5, 20, QFont::DemiBold};
    case R::todayStep: return {12.5, 18, QFont::Normal};
    case R::why: return {12, 17, QFont::Normal};
    case R::timeChip: return {11, 15, QFont::Bold};
    case R::verb: return {13, 18, QFont::DemiBold};
    case R::eyebrow: return {10.5, std::nullopt, QFont::Bold};
    case R::pageStep: return {17, 24, QFont::DemiBold};
    case R::pageBody: return {13, 20, QFont::Normal};
    case R::menuTitle: return {13, std::nullopt, QFont::DemiBold};
    case R::menuNote: return {11.5, std::nullopt, QFont::Normal};
    }
    return {};
}

QFont font(TodayType::Role role)
{
    const Entry e = entry(role);
    return TodayType::font(role, e.size, e.weight);
}

} // namespace TodayRamp

} // namespace pacted::ds
