#pragma once

#include <QtWidgets/QProxyStyle>

namespace pacted::ds {

// Fusion under our proxy, so every desktop (and every offscreen run) draws
// the same: the few standard controls we keep take the token palette, focus
// frames are ours, and scroll bars are the design system's thin scroller.
class Style : public QProxyStyle
{
    Q_OBJECT
public:
    Style();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};

} // namespace pacted::ds
