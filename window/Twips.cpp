/*
 * Converts twips, 1440 per inch, to pixels at the widget's logical DPI.
 */
#include "window/Twips.h"

#include <QWidget>

namespace {
constexpr int TwipsPerInch = 1440;
}

int twipsToPixels(int twips, int dpi)
{
    // Adding half an inch rounds: 6975 twips at 96 dpi gives (669600+720)/1440 = 465.
    return (twips * dpi + TwipsPerInch / 2) / TwipsPerInch;
}

QRect toPixels(const TwipsRect& t, const QWidget& on)
{
    const int dpiX = on.logicalDpiX();
    const int dpiY = on.logicalDpiY();
    return {twipsToPixels(t.left, dpiX), twipsToPixels(t.top, dpiY), twipsToPixels(t.width, dpiX),
            twipsToPixels(t.height, dpiY)};
}
