#include "preview/Downscaler.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// From this many source pixels per output pixel on, an output pixel is the
// mean of the two source pixels nearest its centre (per direction).
constexpr double kMeanStep = 1.5;

// From this many source rows per output row on, an output pixel is the mean
// of the two pixels nearest its centre in the one row nearest its centre. Two
// rows of three or more would still leave most of the footprint unread, and
// the preview of a large camera is bound by how much of the frame it reads
// (a frame the capture thread just wrote is never in this core's cache): one
// row halves it.
constexpr double kSingleRowStep = 3.0;

// a + (b - a) * weight / 256, rounded, on the four 8-bit channels at once: two
// channels at a time in 16-bit lanes, which the largest sum (255 * 256 + 128)
// never overflows.
inline uint32_t blend(uint32_t a, uint32_t b, uint32_t weight)
{
    const uint32_t keep = 256 - weight;
    const uint32_t oddChannels =
        (((a & 0x00ff00ffu) * keep + (b & 0x00ff00ffu) * weight + 0x00800080u) >> 8) & 0x00ff00ffu;
    const uint32_t evenChannels =
        (((a >> 8) & 0x00ff00ffu) * keep + ((b >> 8) & 0x00ff00ffu) * weight + 0x00800080u) & 0xff00ff00u;
    return oddChannels | evenChannels;
}

// The mean of two pixels, channel by channel, rounded down or up (a mean of
// four as the rounded-up mean of two rounded-down ones stays close to exact).
inline uint32_t meanDown(uint32_t a, uint32_t b)
{
    return (a & b) + (((a ^ b) & 0xfefefefeu) >> 1);
}

inline uint32_t meanUp(uint32_t a, uint32_t b)
{
    return (a | b) - (((a ^ b) & 0xfefefefeu) >> 1);
}

inline uint32_t load(const uint8_t *pixel)
{
    uint32_t value;
    std::memcpy(&value, pixel, 4);
    return value;
}

// Bytes R, G, B, A as loaded into a 32-bit value, stored as opaque 0xffRRGGBB.
inline void store(uint8_t *pixel, uint32_t loaded)
{
    uint32_t argb;
    if constexpr (std::endian::native == std::endian::little) // loaded 0xAABBGGRR
        argb = 0xff000000u | ((loaded & 0xffu) << 16) | (loaded & 0x0000ff00u) | ((loaded >> 16) & 0xffu);
    else // loaded 0xRRGGBBAA
        argb = 0xff000000u | (loaded >> 8);
    std::memcpy(pixel, &argb, 4);
}

// out = upper + (lower - upper) * weight / 256, rounded, byte by byte (16-bit
// sums: at most 255 * 256 + 128).
void blendRows(const uint8_t *__restrict upper, const uint8_t *__restrict lower, uint8_t *__restrict out,
               std::size_t bytes, uint32_t weight)
{
    const uint16_t down = uint16_t(weight), keep = uint16_t(256 - weight);
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = uint8_t(uint16_t(upper[i] * keep + lower[i] * down + 128) >> 8);
}

// The frame at its own size: every pixel only changes its byte order.
void copyPixels(const uint8_t *__restrict rgba, uint8_t *__restrict out, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i)
        store(out + i * 4, load(rgba + i * 4));
}

} // namespace

void Downscaler::buildTaps(std::vector<Tap> &taps, int sourceSize, int outSize)
{
    taps.resize(std::size_t(outSize));
    const double step = double(sourceSize) / double(outSize);
    for (int i = 0; i < outSize; ++i) {
        // the output pixel's centre, in source pixels
        const double centre = (i + 0.5) * step;
        Tap tap;
        if (step >= kMeanStep) {
            // Bilinear weights would fall near 0 and 1 here and pick single
            // pixels (shimmer on fine detail): take both neighbours alike,
            // close to the footprint of the output pixel.
            tap.first = int(std::floor(centre - 0.5));
            tap.weight = 128;
        } else {
            const double position = std::max(0.0, centre - 0.5);
            tap.first = int(position);
            tap.weight = uint32_t(std::lround((position - tap.first) * 256.0));
            if (tap.weight == 256) {
                ++tap.first;
                tap.weight = 0;
            }
        }
        tap.first = std::clamp(tap.first, 0, sourceSize - 1);
        tap.second = std::min(tap.first + 1, sourceSize - 1);
        taps[std::size_t(i)] = tap;
    }
}

bool Downscaler::scale(const uint8_t *rgba, int width, int height, uint8_t *out, int outWidth, int outHeight)
{
    if (!rgba || !out || width < 1 || height < 1 || outWidth < 1 || outHeight < 1 || outWidth > width
        || outHeight > height)
        return false;
    if (outWidth == width && outHeight == height) {
        copyPixels(rgba, out, std::size_t(width) * std::size_t(height));
        return true;
    }
    if (width != m_width || outWidth != m_outWidth) {
        buildTaps(m_columns, width, outWidth);
        m_width = width;
        m_outWidth = outWidth;
    }
    if (height != m_height || outHeight != m_outHeight) {
        buildTaps(m_rows, height, outHeight);
        m_height = height;
        m_outHeight = outHeight;
    }
    const bool means = double(width) / outWidth >= kMeanStep && double(height) / outHeight >= kMeanStep;
    if (means && double(height) / outHeight >= kSingleRowStep)
        scaleByRowMeans(rgba, width, height, out, outWidth, outHeight);
    else if (means)
        scaleByMeans(rgba, width, out, outWidth, outHeight);
    else
        scaleBilinear(rgba, width, out, outWidth, outHeight);
    return true;
}

void Downscaler::scaleBilinear(const uint8_t *rgba, int width, uint8_t *out, int outWidth, int outHeight)
{
    const std::size_t stride = std::size_t(width) * 4;
    m_blendedRow.resize(stride);
    for (int y = 0; y < outHeight; ++y) {
        const Tap &row = m_rows[std::size_t(y)];
        const uint8_t *upper = rgba + std::size_t(row.first) * stride;
        const uint8_t *lower = rgba + std::size_t(row.second) * stride;
        // Down first, over whole rows (a plain loop the compiler vectorizes),
        // then across, one blend per output pixel.
        const uint8_t *source = upper;
        if (row.weight != 0) {
            blendRows(upper, lower, m_blendedRow.data(), stride, row.weight);
            source = m_blendedRow.data();
        }
        uint8_t *target = out + std::size_t(y) * std::size_t(outWidth) * 4;
        for (int x = 0; x < outWidth; ++x) {
            const Tap &column = m_columns[std::size_t(x)];
            store(target + std::size_t(x) * 4,
                  blend(load(source + std::size_t(column.first) * 4), load(source + std::size_t(column.second) * 4),
                        column.weight));
        }
    }
}

void Downscaler::scaleByMeans(const uint8_t *rgba, int width, uint8_t *out, int outWidth, int outHeight) const
{
    const std::size_t stride = std::size_t(width) * 4;
    for (int y = 0; y < outHeight; ++y) {
        const Tap &row = m_rows[std::size_t(y)];
        const uint8_t *upper = rgba + std::size_t(row.first) * stride;
        const uint8_t *lower = rgba + std::size_t(row.second) * stride;
        uint8_t *target = out + std::size_t(y) * std::size_t(outWidth) * 4;
        for (int x = 0; x < outWidth; ++x) {
            const std::size_t left = std::size_t(m_columns[std::size_t(x)].first) * 4;
            // with steps this large, the second pixel is always the next one
            const uint32_t top = meanDown(load(upper + left), load(upper + left + 4));
            const uint32_t bottom = meanDown(load(lower + left), load(lower + left + 4));
            store(target + std::size_t(x) * 4, meanUp(top, bottom));
        }
    }
}

void Downscaler::scaleByRowMeans(const uint8_t *rgba, int width, int height, uint8_t *out, int outWidth,
                                 int outHeight) const
{
    const std::size_t stride = std::size_t(width) * 4;
    const double step = double(height) / double(outHeight);
    for (int y = 0; y < outHeight; ++y) {
        const int nearest = std::min(int((y + 0.5) * step), height - 1);
        const uint8_t *row = rgba + std::size_t(nearest) * stride;
        uint8_t *target = out + std::size_t(y) * std::size_t(outWidth) * 4;
        for (int x = 0; x < outWidth; ++x) {
            const std::size_t left = std::size_t(m_columns[std::size_t(x)].first) * 4;
            store(target + std::size_t(x) * 4, meanUp(load(row + left), load(row + left + 4)));
        }
    }
}
