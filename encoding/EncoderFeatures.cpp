/*
 * Derives what an FFmpeg encoder accepts beyond its rate from the form of its name alone. libx264
 * or an "h264_" prefix means H.264, libx265 or a "hevc_" prefix means HEVC, and the suffix decides
 * lookahead. encoderProfileOption goes through the same table, so it never names a profile the
 * encoder was not given.
 */
#include "encoding/EncoderFeatures.h"

#include <algorithm>

namespace {

bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isHevc(const std::string &encoderName)
{
    return encoderName == "libx265" || encoderName.rfind("hevc_", 0) == 0;
}

} // namespace

bool EncoderFeatures::offersProfile(const std::string &profile) const
{
    return std::find(profiles.begin(), profiles.end(), profile) != profiles.end();
}

EncoderFeatures encoderFeaturesFor(const std::string &encoderName)
{
    EncoderFeatures f;
    const bool hevc = isHevc(encoderName);
    const bool h264 = encoderName == "libx264" || encoderName.rfind("h264_", 0) == 0;
    // An unknown name such as "mpeg4" keeps every default: no profiles, so encoderProfileOption
    // returns "" for any profile.
    if (!hevc && !h264)
        return f;
    f.profiles = hevc ? std::vector<std::string>{"Main"} : std::vector<std::string>{"Baseline", "Main", "High"};
    f.bFrames = true;
    if (encoderName == "libx264" || encoderName == "libx265") {
        f.lookahead = true;
        // The x264 wrapper reconfigures the running encoder when the
        // context's rate changes; the x265 wrapper has no such path.
        f.liveBitrate = encoderName == "libx264";
    } else if (endsWith(encoderName, "_nvenc") || endsWith(encoderName, "_qsv")) {
        f.lookahead = true;
    }
    return f;
}

std::string encoderProfileOption(const std::string &encoderName, const std::string &profile)
{
    if (!encoderFeaturesFor(encoderName).offersProfile(profile))
        return {};
    // Example: ("h264_vaapi", "Baseline") gives "constrained_baseline", ("libx264", "High") gives
    // "high"; after the offersProfile check only Main and High can reach the last line.
    if (profile == "Baseline")
        return endsWith(encoderName, "_vaapi") || endsWith(encoderName, "_qsv") ? "constrained_baseline" : "baseline";
    return profile == "Main" ? "main" : "high";
}
