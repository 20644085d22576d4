// tesk-scan's pictures (see picture.h).
#include "picture.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <stdexcept>

namespace scan {

namespace {

// matplotlib's viridis, sampled at 256 evenly spaced points and rounded to bytes.
const uint8_t viridis[256][3] = {
    {68, 1, 84}, {68, 2, 86}, {69, 4, 87}, {69, 5, 89}, {70, 7, 90}, {70, 8, 92},
    {70, 10, 93}, {70, 11, 94}, {71, 13, 96}, {71, 14, 97}, {71, 16, 99}, {71, 17, 100},
    {71, 19, 101}, {72, 20, 103}, {72, 22, 104}, {72, 23, 105}, {72, 24, 106}, {72, 26, 108},
    {72, 27, 109}, {72, 28, 110}, {72, 29, 111}, {72, 31, 112}, {72, 32, 113}, {72, 33, 115},
    {72, 35, 116}, {72, 36, 117}, {72, 37, 118}, {72, 38, 119}, {72, 40, 120}, {72, 41, 121},
    {71, 42, 122}, {71, 44, 122}, {71, 45, 123}, {71, 46, 124}, {71, 47, 125}, {70, 48, 126},
    {70, 50, 126}, {70, 51, 127}, {70, 52, 128}, {69, 53, 129}, {69, 55, 129}, {69, 56, 130},
    {68, 57, 131}, {68, 58, 131}, {68, 59, 132}, {67, 61, 132}, {67, 62, 133}, {66, 63, 133},
    {66, 64, 134}, {66, 65, 134}, {65, 66, 135}, {65, 68, 135}, {64, 69, 136}, {64, 70, 136},
    {63, 71, 136}, {63, 72, 137}, {62, 73, 137}, {62, 74, 137}, {62, 76, 138}, {61, 77, 138},
    {61, 78, 138}, {60, 79, 138}, {60, 80, 139}, {59, 81, 139}, {59, 82, 139}, {58, 83, 139},
    {58, 84, 140}, {57, 85, 140}, {57, 86, 140}, {56, 88, 140}, {56, 89, 140}, {55, 90, 140},
    {55, 91, 141}, {54, 92, 141}, {54, 93, 141}, {53, 94, 141}, {53, 95, 141}, {52, 96, 141},
    {52, 97, 141}, {51, 98, 141}, {51, 99, 141}, {50, 100, 142}, {50, 101, 142}, {49, 102, 142},
    {49, 103, 142}, {49, 104, 142}, {48, 105, 142}, {48, 106, 142}, {47, 107, 142}, {47, 108, 142},
    {46, 109, 142}, {46, 110, 142}, {46, 111, 142}, {45, 112, 142}, {45, 113, 142}, {44, 113, 142},
    {44, 114, 142}, {44, 115, 142}, {43, 116, 142}, {43, 117, 142}, {42, 118, 142}, {42, 119, 142},
    {42, 120, 142}, {41, 121, 142}, {41, 122, 142}, {41, 123, 142}, {40, 124, 142}, {40, 125, 142},
    {39, 126, 142}, {39, 127, 142}, {39, 128, 142}, {38, 129, 142}, {38, 130, 142}, {38, 130, 142},
    {37, 131, 142}, {37, 132, 142}, {37, 133, 142}, {36, 134, 142}, {36, 135, 142}, {35, 136, 142},
    {35, 137, 142}, {35, 138, 141}, {34, 139, 141}, {34, 140, 141}, {34, 141, 141}, {33, 142, 141},
    {33, 143, 141}, {33, 144, 141}, {33, 145, 140}, {32, 146, 140}, {32, 146, 140}, {32, 147, 140},
    {31, 148, 140}, {31, 149, 139}, {31, 150, 139}, {31, 151, 139}, {31, 152, 139}, {31, 153, 138},
    {31, 154, 138}, {30, 155, 138}, {30, 156, 137}, {30, 157, 137}, {31, 158, 137}, {31, 159, 136},
    {31, 160, 136}, {31, 161, 136}, {31, 161, 135}, {31, 162, 135}, {32, 163, 134}, {32, 164, 134},
    {33, 165, 133}, {33, 166, 133}, {34, 167, 133}, {34, 168, 132}, {35, 169, 131}, {36, 170, 131},
    {37, 171, 130}, {37, 172, 130}, {38, 173, 129}, {39, 173, 129}, {40, 174, 128}, {41, 175, 127},
    {42, 176, 127}, {44, 177, 126}, {45, 178, 125}, {46, 179, 124}, {47, 180, 124}, {49, 181, 123},
    {50, 182, 122}, {52, 182, 121}, {53, 183, 121}, {55, 184, 120}, {56, 185, 119}, {58, 186, 118},
    {59, 187, 117}, {61, 188, 116}, {63, 188, 115}, {64, 189, 114}, {66, 190, 113}, {68, 191, 112},
    {70, 192, 111}, {72, 193, 110}, {74, 193, 109}, {76, 194, 108}, {78, 195, 107}, {80, 196, 106},
    {82, 197, 105}, {84, 197, 104}, {86, 198, 103}, {88, 199, 101}, {90, 200, 100}, {92, 200, 99},
    {94, 201, 98}, {96, 202, 96}, {99, 203, 95}, {101, 203, 94}, {103, 204, 92}, {105, 205, 91},
    {108, 205, 90}, {110, 206, 88}, {112, 207, 87}, {115, 208, 86}, {117, 208, 84}, {119, 209, 83},
    {122, 209, 81}, {124, 210, 80}, {127, 211, 78}, {129, 211, 77}, {132, 212, 75}, {134, 213, 73},
    {137, 213, 72}, {139, 214, 70}, {142, 214, 69}, {144, 215, 67}, {147, 215, 65}, {149, 216, 64},
    {152, 216, 62}, {155, 217, 60}, {157, 217, 59}, {160, 218, 57}, {162, 218, 55}, {165, 219, 54},
    {168, 219, 52}, {170, 220, 50}, {173, 220, 48}, {176, 221, 47}, {178, 221, 45}, {181, 222, 43},
    {184, 222, 41}, {186, 222, 40}, {189, 223, 38}, {192, 223, 37}, {194, 223, 35}, {197, 224, 33},
    {200, 224, 32}, {202, 225, 31}, {205, 225, 29}, {208, 225, 28}, {210, 226, 27}, {213, 226, 26},
    {216, 226, 25}, {218, 227, 25}, {221, 227, 24}, {223, 227, 24}, {226, 228, 24}, {229, 228, 25},
    {231, 228, 25}, {234, 229, 26}, {236, 229, 27}, {239, 229, 28}, {241, 229, 29}, {244, 230, 30},
    {246, 230, 32}, {248, 230, 33}, {251, 231, 35}, {253, 231, 37},
};

// White throughout, so a draw callback that returns without touching its pixel leaves it white;
// distanceImage relies on this. With 0 blocks the buffer is empty.
Image blank(const recurrence::BlockPlot& plot) {
    Image image;
    image.width = image.height = plot.blocks;
    image.rgb.assign(static_cast<size_t>(plot.blocks * plot.blocks) * 3, 255);
    return image;
}

// Block (bi, bj) lands in column bi of row blocks-1-bj from the top.
template <class Colour>
Image draw(const recurrence::BlockPlot& plot, Colour colour) {
    // The callback gets two positions that differ vertically: cell counts rows from the bottom, as
    // the plot's vectors are indexed, while the pixel counts them from the top. With 4 blocks, bi
    // = 1 and bj = 0, cell is 1 but the pixel starts at byte ((4 - 1 - 0) * 4 + 1) * 3 = 39, in
    // the last row.
    Image image = blank(plot);
    for (int64_t bj = 0; bj < plot.blocks; ++bj)
        for (int64_t bi = 0; bi < plot.blocks; ++bi) {
            uint8_t* pixel = &image.rgb[static_cast<size_t>(((plot.blocks - 1 - bj) * plot.blocks + bi) * 3)];
            colour(static_cast<size_t>(bj * plot.blocks + bi), pixel);
        }
    return image;
}

// libpng calls this with each piece of output; the io pointer is the string that pngBytes
// registered with png_set_write_fn, so the file grows in memory in writing order.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

// libpng's errors end in a jump back to pngBytes, never in a print.
[[noreturn]] void pngFailed(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarned(png_structp, png_const_charp) {}

}  // namespace

Image recurrenceImage(const recurrence::BlockPlot& plot, bool absoluteGrey) {
    // The scan for the largest share starts at 0, so a plot without a recurrent pair keeps 0 and
    // comes out white through the guard below instead of dividing by 0.
    double largest = absoluteGrey ? 1.0 : 0.0;
    if (!absoluteGrey)
        for (double share : plot.share) largest = std::max(largest, share);
    return draw(plot, [&](size_t cell, uint8_t* pixel) {
        const double shade = largest > 0 ? plot.share[cell] / largest : 0.0;
        // Rounded to the nearest grey, not cut off: share 0.02 under a largest share of 0.08 gives
        // shade 0.25 and 255 * 0.75 = 191.25, so 191; with absoluteGrey the same share gives
        // 249.9, so 250.
        const uint8_t grey = static_cast<uint8_t>(std::lround(255.0 * (1.0 - shade)));
        pixel[0] = pixel[1] = pixel[2] = grey;
    });
}

Image distanceImage(const recurrence::BlockPlot& plot) {
    return draw(plot, [&](size_t cell, uint8_t* pixel) {
        const double d = plot.meanDistance[cell];
        // This return has to come before the scaling, as rounding a NaN or an infinity gives no
        // usable table index.
        if (!std::isfinite(d)) return;
        const double scaled = plot.largestMean > 0 ? d / plot.largestMean : 0.0;
        // Clamping to 0..1 before rounding keeps the index within the table's 256 rows, even for a
        // mean above largestMean. A mean of 1.5 under a largest of 6 scales to 0.25, and 63.75
        // rounds to row 64.
        const uint8_t* c = viridis[std::lround(255.0 * std::min(1.0, std::max(0.0, scaled)))];
        pixel[0] = c[0];
        pixel[1] = c[1];
        pixel[2] = c[2];
    });
}

std::string pngBytes(const Image& image) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngWarned);
    if (!png) throw std::runtime_error("libpng could not start");
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first reached and 1 when pngFailed jumps back, so a libpng error in
    // the block below lands here and becomes an exception. It has to stand before the writing
    // calls that can fail. A null info skips it, and png_destroy_write_struct accepts that null.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not encode the image");
    }
    {
        png_set_write_fn(png, &bytes, appendBytes, nullptr);
        // The header fixes the row layout: 8 bits in three channels, matching the 3 bytes per
        // pixel of Image::rgb. libpng refuses a width or height of 0, so an empty image ends in
        // the exception above.
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int64_t row = 0; row < image.height; ++row)
            png_write_row(png, const_cast<png_bytep>(&image.rgb[static_cast<size_t>(row * image.width * 3)]));
        // Compressed data may still be held back after the last row; bytes is a complete file only
        // once this call has flushed it and added the closing chunk.
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace scan
