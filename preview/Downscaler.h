#pragma once

#include <cstdint>
#include <vector>

// Makes a smaller picture of a camera frame for a preview view: each output
// pixel is blended from the 2 x 2 source pixels around its centre (bilinear;
// from two thirds of the size down, the mean of the 2 x 2 pixels nearest the
// centre; from three rows per output row down, the mean of the two pixels
// nearest the centre in the row nearest it), so a picture costs at most four
// reads per output pixel whatever the frame's size. At the frame's own size
// it is a copy in the output's order.
// Input: the frame layout (RGBA, top row first, rows of width * 4 bytes).
// Output: opaque 32-bit pixels 0xffRRGGBB in the machine's byte order
// (QImage::Format_RGB32), rows of outWidth * 4 bytes: what the software
// renderer's window buffers hold, and what OpenGL uploads as it is (BGRA).
// The tables of source positions are kept between calls and rebuilt only when
// a size changes. One thread at a time.
class Downscaler
{
public:
    // Scales the whole frame to outWidth x outHeight. Returns false and
    // writes nothing unless 1 <= outWidth <= width and 1 <= outHeight <= height.
    bool scale(const uint8_t *rgba, int width, int height, uint8_t *out, int outWidth, int outHeight);

private:
    void scaleBilinear(const uint8_t *rgba, int width, uint8_t *out, int outWidth, int outHeight);
    void scaleByMeans(const uint8_t *rgba, int width, uint8_t *out, int outWidth, int outHeight) const;
    void scaleByRowMeans(const uint8_t *rgba, int width, int height, uint8_t *out, int outWidth,
                         int outHeight) const;

    // One output column or row: the two source pixels it is blended from and
    // the second one's weight in 1/256 (128 for a mean).
    struct Tap
    {
        int first = 0;
        int second = 0;
        uint32_t weight = 0;
    };
    static void buildTaps(std::vector<Tap> &taps, int sourceSize, int outSize);

    std::vector<Tap> m_columns;
    std::vector<Tap> m_rows;
    // one source row blended down (bilinear steps only)
    std::vector<uint8_t> m_blendedRow;
    int m_width = 0, m_height = 0, m_outWidth = 0, m_outHeight = 0;
};
