#include "app/recording/ProgramTrack.h"

#include <algorithm>

ProgramTrack::ProgramTrack(std::shared_ptr<IEncoder> encoder, const std::vector<int> &channels, int firstChannel)
    : m_encoder(std::move(encoder))
{
    for (int id : channels)
        m_channels[id];
    m_cuts.emplace_back(0, firstChannel);
}

int ProgramTrack::channelAtLocked(int64_t slot) const
{
    int channel = m_cuts.front().second;
    for (const auto &[first, id] : m_cuts) {
        if (first > slot)
            break;
        channel = id;
    }
    return channel;
}

bool ProgramTrack::readyLocked(int64_t slot) const
{
    if (m_end >= 0)
        return true;
    // A camera far ahead means the program is stuck (a GUI thread that does
    // not tick, a live camera that stalled): stop waiting for the rest.
    const bool overdue = m_newest >= slot + kMaxWaitSlots;
    if (slot >= m_settled)
        return overdue;
    const auto live = m_channels.find(channelAtLocked(slot));
    if (live == m_channels.end())
        return true; // a channel without a track: its slots repeat
    return live->second.reached >= slot || overdue;
}

void ProgramTrack::writeSlotLocked(int64_t slot)
{
    const int channel = channelAtLocked(slot);
    const auto live = m_channels.find(channel);
    if (live == m_channels.end())
        return;
    const auto &pictures = live->second.pictures;
    // The newest picture of the live camera at or before the slot.
    auto it = std::find_if(pictures.rbegin(), pictures.rend(), [&](const auto &p) { return p.first <= slot; });
    if (it == pictures.rend())
        return;
    // The camera's own picture for this slot, or (right after a cut to it)
    // the newest it had; otherwise the slot repeats the file's last picture.
    if (it->first != slot && channel == m_pictureChannel)
        return;
    VideoFrame frame;
    frame.image = it->second;
    frame.frameIndex = slot;
    m_encoder->pushFrame(std::move(frame));
    m_pictureChannel = channel;
}

void ProgramTrack::pruneLocked()
{
    for (auto &[id, channel] : m_channels) {
        while (channel.pictures.size() >= 2 && channel.pictures[1].first < m_next)
            channel.pictures.pop_front();
    }
}

void ProgramTrack::advanceLocked()
{
    while ((m_end < 0 || m_next < m_end) && readyLocked(m_next)) {
        writeSlotLocked(m_next);
        ++m_next;
    }
    pruneLocked();
}

void ProgramTrack::onPicture(int channelId, int64_t slot, std::shared_ptr<const SharedFrame> picture)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_channels.find(channelId);
    if (it == m_channels.end() || !picture || (m_end >= 0 && slot >= m_end))
        return;
    Channel &channel = it->second;
    if (slot < m_next && channelAtLocked(slot) == channelId)
        ++m_dropped; // the live camera's picture came after its slot was written
    if (channel.pictures.empty() || channel.pictures.back().first < slot)
        channel.pictures.emplace_back(slot, std::move(picture));
    channel.reached = std::max(channel.reached, slot);
    m_newest = std::max(m_newest, slot);
    advanceLocked();
}

void ProgramTrack::onRepeat(int channelId, int64_t slot)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const auto it = m_channels.find(channelId);
    if (it == m_channels.end())
        return;
    it->second.reached = std::max(it->second.reached, slot);
    m_newest = std::max(m_newest, slot);
    advanceLocked();
}

void ProgramTrack::addCut(int channelId, int64_t slot)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_end >= 0)
        return;
    if (slot < m_next) {
        ++m_late;
        slot = m_next;
    }
    slot = std::max(slot, m_cuts.back().first);
    if (m_cuts.back().first == slot)
        m_cuts.back().second = channelId; // the previous cut lasted less than a frame
    else
        m_cuts.emplace_back(slot, channelId);
    advanceLocked();
}

void ProgramTrack::settleBefore(int64_t slot)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (slot <= m_settled)
        return;
    m_settled = slot;
    advanceLocked();
}

void ProgramTrack::finish(int64_t frameCount)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_end >= 0)
        return;
    m_end = std::max<int64_t>(0, std::max(frameCount, m_next));
    advanceLocked();
    // The last picture repeats to the end, so the program is as long as
    // every camera file.
    if (m_pictureChannel != 0 && m_end > 0) {
        VideoFrame tail;
        tail.frameIndex = m_end - 1;
        tail.repeatOnly = true;
        m_encoder->pushFrame(std::move(tail));
    }
    for (auto &[id, channel] : m_channels)
        channel.pictures.clear(); // the cameras' buffers go back to them
}

ProgramTrackCounters ProgramTrack::counters() const
{
    const EncoderStats stats = m_encoder->stats();
    std::lock_guard<std::mutex> lock(m_lock);
    ProgramTrackCounters c;
    c.written = stats.framesEncoded;
    c.repeated = stats.framesRepeated;
    c.dropped = m_dropped + stats.framesDropped;
    c.queued = stats.queueDepth;
    c.late = m_late;
    return c;
}
