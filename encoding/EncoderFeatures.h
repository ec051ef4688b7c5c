#pragma once

#include <string>
#include <vector>

// What an FFmpeg encoder of the encoder list can be told beyond its rate:
// the profiles it offers (as the settings window names them), whether it
// takes a lookahead and B-frames, and whether its bit rate can change while
// it records.
struct EncoderFeatures
{
    std::vector<std::string> profiles; // "Baseline", "Main", "High"; HEVC "Main"
    bool lookahead = false;
    bool bFrames = false;
    bool liveBitrate = false;

    bool offersProfile(const std::string &profile) const;
};

// The features of an encoder by its FFmpeg name; an unknown encoder offers
// nothing beyond its rate.
EncoderFeatures encoderFeaturesFor(const std::string &encoderName);

// The profile name an encoder's "profile" option takes for a profile of the
// settings window ("Baseline" is "constrained_baseline" for VAAPI, "baseline"
// elsewhere); empty when the encoder does not offer it.
std::string encoderProfileOption(const std::string &encoderName, const std::string &profile);
