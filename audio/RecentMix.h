#pragma once

#include "audio/AudioMixer.h"

#include <cstdint>
#include <deque>
#include <vector>

// The last few seconds of the mix, kept as the files of a take would get
// them: the master block and every channel's block, by mix frame. A take
// whose start instant the mix has already passed when the files open (the
// files start at the take's start, and starting the take's other parts
// takes time) begins from here.
//
// Threads: GUI thread only (the audio tick and the take's start).
class RecentMix
{
public:
    struct Entry
    {
        int64_t firstFrame = 0;
        int64_t frames = 0;
        std::vector<float> master;            // empty: silence
        AudioMixer::ChannelBlocks channels;   // a channel without block: silence
    };

    explicit RecentMix(int64_t keepFrames)
        : m_keepFrames(keepFrames)
    {
    }

    // Keeps a copy of one mix's blocks; the oldest go once more than the
    // frames to keep are held (the newest entry always stays).
    const Entry &add(const AudioMixer::MixSpan &span, const std::vector<float> &master,
                     const AudioMixer::ChannelBlocks &channels)
    {
        m_entries.push_back(Entry{span.firstFrame, span.frames, master, channels});
        m_frames += span.frames;
        while (m_entries.size() > 1 && m_frames - m_entries.front().frames >= m_keepFrames) {
            m_frames -= m_entries.front().frames;
            m_entries.pop_front();
        }
        return m_entries.back();
    }

    const std::deque<Entry> &entries() const { return m_entries; }

private:
    int64_t m_keepFrames;
    int64_t m_frames = 0;
    std::deque<Entry> m_entries;
};
