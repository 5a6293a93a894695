/*
 * Computes centred positions in doubles and cuts only the corners to whole numbers.
 */
#include "app/window_geometry.h"

#include <algorithm>

namespace tallyrin::app {

PicturePlacement fitPicture(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight)
{
    PicturePlacement placement;
    // A picture without area keeps the all-zero placement, so the divisions below never meet a
    // zero divisor.
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return placement;
    const double W = canvasWidth, H = canvasHeight, w = pictureWidth, h = pictureHeight;
    if (w <= W && h <= H) {
        placement.width = w;
        placement.height = h;
    } else {
        // The tighter side decides: 400 x 100 in 200 x 100 gives r = 0.5, so 200 x 50 at y = 25.
        const double r = std::min(W / w, H / h);
        placement.width = w * r;
        placement.height = h * r;
    }
    placement.x = static_cast<int>((W - placement.width) / 2);
    placement.y = static_cast<int>((H - placement.height) / 2);
    return placement;
}

Corner centreOn(int left, int top, int width, int height, int windowWidth, int windowHeight)
{
    return { static_cast<int>((width - windowWidth) / 2.0 + left),
        static_cast<int>((height - windowHeight) / 2.0 + top) };
}

} // namespace tallyrin::app
