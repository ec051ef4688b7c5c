#include "frames/TestPictures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace TestPictures {

namespace {

constexpr std::size_t kCacheBytesPerCamera = std::size_t(128) << 20;
constexpr int kMaxCycle = 8;
constexpr int kNoise = 10; // +-10 of 255 on every channel

std::vector<uint8_t> render(int camera, int width, int height, int index, int cycle)
{
    static const uint8_t bars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                                       {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {40, 40, 40}};
    std::vector<uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    // The bars travel a whole width per cycle; the band travels the height.
    const int shift = int(int64_t(width) * index / cycle);
    const double bandCentre = double(height) * index / cycle;
    uint64_t state = 0x9E3779B97F4A7C15ull ^ (uint64_t(camera) << 32) ^ uint64_t(index * 7919 + width);
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int y = 0; y < height; ++y) {
        double d = std::fabs(double(y) - bandCentre);
        d = std::min(d, double(height) - d);
        const int band = int(60.0 * std::exp(-d * d / (2.0 * (height / 12.0) * (height / 12.0))));
        uint8_t *row = rgba.data() + std::size_t(y) * std::size_t(width) * 4;
        uint64_t bits = 0;
        int left = 0;
        for (int x = 0; x < width; ++x) {
            const int bar = ((((x + shift) % width) * 8 / width) + camera - 1) % 8;
            for (int c = 0; c < 3; ++c) {
                if (left == 0) {
                    bits = next();
                    left = 8;
                }
                const int noise = int(bits & 0xFF) % (2 * kNoise + 1) - kNoise;
                bits >>= 8;
                --left;
                row[4 * x + c] = uint8_t(std::clamp(bars[bar][c] - band + noise, 0, 255));
            }
            row[4 * x + 3] = 255;
        }
    }
    return rgba;
}

} // namespace

int cycleLength(int width, int height)
{
    const std::size_t bytes = std::max<std::size_t>(1, std::size_t(width) * std::size_t(height) * 4);
    return int(std::clamp<std::size_t>(kCacheBytesPerCamera / bytes, 2, kMaxCycle));
}

std::vector<uint8_t> rendered(int camera, int width, int height, int index)
{
    if (width < 1 || height < 1)
        return {};
    const int cycle = cycleLength(width, height);
    return render(camera, width, height, ((index % cycle) + cycle) % cycle, cycle);
}

std::shared_ptr<const std::vector<uint8_t>> picture(int camera, int width, int height, int index)
{
    if (width < 1 || height < 1)
        return std::make_shared<const std::vector<uint8_t>>();
    const int cycle = cycleLength(width, height);
    index = ((index % cycle) + cycle) % cycle;
    // One size per camera is kept: opening the camera in another size lets
    // the old pictures go once their last frame is done with them.
    struct CameraPictures
    {
        int width = 0;
        int height = 0;
        std::vector<std::shared_ptr<const std::vector<uint8_t>>> pictures;
    };
    // Made once and never destroyed: a camera thread may still be copying a
    // picture while the process runs its exit handlers (a camera owned by an
    // object that outlives main()), and a cache destroyed under it would crash.
    struct Cache
    {
        std::mutex lock;
        std::map<int, CameraPictures> cameras;
    };
    static Cache &shared = *new Cache;
    std::mutex &lock = shared.lock;
    std::map<int, CameraPictures> &cache = shared.cameras;
    {
        std::lock_guard<std::mutex> guard(lock);
        CameraPictures &entry = cache[camera];
        if (entry.width != width || entry.height != height) {
            entry = CameraPictures{width, height, {}};
            entry.pictures.resize(std::size_t(cycle));
        }
        if (entry.pictures[std::size_t(index)])
            return entry.pictures[std::size_t(index)];
    }
    // Rendered outside the lock: two cameras may render their own pictures at once.
    auto rendered = std::make_shared<const std::vector<uint8_t>>(render(camera, width, height, index, cycle));
    std::lock_guard<std::mutex> guard(lock);
    CameraPictures &entry = cache[camera];
    if (entry.width == width && entry.height == height) {
        if (!entry.pictures[std::size_t(index)])
            entry.pictures[std::size_t(index)] = rendered;
        return entry.pictures[std::size_t(index)];
    }
    return rendered;
}

} // namespace TestPictures
