#include "WebPrinterInterface.h"

#include <QMarginsF>
#include <QPageSize>
#include <QSizeF>
#include <algorithm>

QPageLayout WebPageLayout(double paperWidth, double paperHeight, double leftMargin, double rightMargin,
                          double topMargin, double bottomMargin, bool landscape) {
    const QPageSize size(QSizeF(paperWidth, paperHeight), QPageSize::Point, QString(), QPageSize::ExactMatch);
    const QMarginsF margins(std::max(leftMargin, 0.0), std::max(topMargin, 0.0), std::max(rightMargin, 0.0),
                            std::max(bottomMargin, 0.0));
    QPageLayout layout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Point);
    // Full-page mode takes the margins as given instead of dropping ones that do not fit the paper; the
    // engine then answers with a failed print rather than silently printing other margins.
    layout.setMode(QPageLayout::FullPageMode);
    layout.setMargins(margins);
    return layout;
}
