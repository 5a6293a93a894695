#pragma once

namespace tallyrin::app {

// Where a picture of w x h is drawn in a canvas of W x H: at its own size and
// centred when it fits, else shrunk uniformly until it fits and centred. The
// corner is truncated toward zero; the size is not rounded.
struct PicturePlacement {
    int x = 0;
    int y = 0;
    double width = 0;
    double height = 0;
};
PicturePlacement fitPicture(int canvasWidth, int canvasHeight, int pictureWidth, int pictureHeight);

// The top-left corner that centres a window of w x h on a rectangle.
struct Corner {
    int left = 0;
    int top = 0;
};
Corner centreOn(int left, int top, int width, int height, int windowWidth, int windowHeight);

} // namespace tallyrin::app
