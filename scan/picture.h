// tesk-scan's pictures: block plots of the library drawn into PNG files.
// Only formats; the blocks come computed.
#ifndef TESK_SCAN_PICTURE_H
#define TESK_SCAN_PICTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tesk.h"

namespace scan {

// Rows from the top, 3 bytes (RGB) per pixel.
struct Image {
    int64_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Index i left to right, j bottom to top. Recurrence blocks in grey,
// round(255 * (1 - share / largest)), largest the largest block share in the
// picture, so that the blocks that recur most are black even where every
// share is small (a long series, a low rate); with absoluteGrey largest is 1,
// the share itself: a block all of whose pairs recur is black. One vector a
// block, both are the same: a recurrent pair black on white. Distance blocks
// in viridis from 0 to the largest mean drawn; a block without a distance white.
Image recurrenceImage(const recurrence::BlockPlot& plot, bool absoluteGrey = false);
Image distanceImage(const recurrence::BlockPlot& plot);

// The PNG file of an image (8-bit RGB, no time stamp, so the same image gives
// the same bytes). Throws std::runtime_error with the reason.
std::string pngBytes(const Image& image);

}  // namespace scan

#endif
