#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What makes a take's WAV file a Broadcast WAV an editor can sync by
// timecode: where its first sample lies on the day's clock, which take and
// channel it holds and the take's frame rate.
struct BroadcastWavLabels
{
    std::string project;        // the session
    std::string take;           // "Take_01"
    std::string channel;        // "Master", "Channel 1"
    uint64_t timeReference = 0; // samples since midnight at the file's first sample
    int64_t rateNumerator = 30; // the take's frame rate, exactly
    int64_t rateDenominator = 1;
    bool dropFrame = false;
    std::string originationDate; // "yyyy-mm-dd"
    std::string originationTime; // "hh:mm:ss"
};

// The chunks, each with its id, size and even padding, ready to sit between
// the format chunk and the data chunk.
namespace BroadcastWav {

inline constexpr char kOriginator[] = "Korvex Studio";
// Fixed part of a version 1 bext chunk (EBU Tech 3285) before the coding history.
inline constexpr int kBextFixedBytes = 602;

// Description "Session <project>, <take>, <channel>"; version 1, no UMID;
// coding history naming the PCM format.
std::vector<uint8_t> bextChunk(const BroadcastWavLabels &labels, int sampleRate, int channels);
// iXML naming the project, the take, the channel's tracks, the take's rate
// (MASTER_SPEED, TIMECODE_RATE, TIMECODE_FLAG) and the same time stamp.
std::vector<uint8_t> ixmlChunk(const BroadcastWavLabels &labels, int sampleRate, int channels);

std::string description(const BroadcastWavLabels &labels);

} // namespace BroadcastWav
