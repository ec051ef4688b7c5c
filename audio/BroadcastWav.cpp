/*
 * Builds the bext and iXML chunks that mark a take's WAV file with its session, take, channel,
 * frame rate and time stamp. Each builder assembles a body and hands it to chunk(), which adds the
 * four-byte id, the little-endian size and any padding. The bext body places fixed-width ASCII
 * fields at fixed offsets through putAscii, followed by a coding-history line. The iXML body is
 * text built from element(), which escapes its content. description() gives both chunks the same
 * text.
 */
#include "audio/BroadcastWav.h"

#include <algorithm>
#include <cstring>

namespace {

// Writes v little-endian, byte i holding bits 8i to 8i+7, so 0x01020304 becomes 04 03 02 01; out
// must already hold at + 4 bytes.
void put32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// A fixed-size ASCII field: anything outside printable ASCII becomes "_",
// the rest of the field stays zero.
void putAscii(std::vector<uint8_t> &out, size_t at, size_t width, const std::string &text)
{
    // Text longer than width is cut at width with no terminator, and shorter text leaves the
    // field's tail as it was, so the buffer must start zeroed. Each byte of a multi-byte UTF-8
    // character becomes its own "_".
    for (size_t i = 0; i < width && i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out[at + i] = (c >= 0x20 && c < 0x7F) ? c : '_';
    }
}

std::vector<uint8_t> chunk(const char id[4], const std::string &body)
{
    // The size field holds the unpadded body length, and an odd body gets one zero byte after it:
    // a 5-byte body gives 8 + 5 + 1 = 14 bytes with size 5.
    std::vector<uint8_t> out(8 + body.size() + (body.size() % 2), 0);
    std::memcpy(out.data(), id, 4);
    put32(out, 4, uint32_t(body.size()));
    std::memcpy(out.data() + 8, body.data(), body.size());
    return out;
}

std::string xmlEscaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            // Tab and bytes from 0x20 up pass, including bytes 0x80 and above, so UTF-8 text
            // survives; newline, carriage return and other control bytes are dropped.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
        }
    }
    return out;
}

std::string element(const char *name, const std::string &text)
{
    return std::string("<") + name + ">" + xmlEscaped(text) + "</" + name + ">\n";
}

} // namespace

namespace BroadcastWav {

std::string description(const BroadcastWavLabels &labels)
{
    return "Session " + labels.project + ", " + labels.take + ", " + labels.channel;
}

std::vector<uint8_t> bextChunk(const BroadcastWavLabels &labels, int sampleRate, int channels)
{
    // One line ending in CR LF; 48000 Hz stereo gives "A=PCM,F=48000,W=16,M=stereo,T=" plus the
    // originator. Any count other than 1 or 2 is "multichannel".
    const std::string history = "A=PCM,F=" + std::to_string(sampleRate) + ",W=16,M="
                                + (channels == 1 ? "mono" : channels == 2 ? "stereo" : "multichannel")
                                + ",T=" + kOriginator + "\r\n";
    // Zero-filled, so unset fields, the UMID and the reserved bytes read as zero, and the history
    // follows the fixed part directly.
    std::vector<uint8_t> body(size_t(kBextFixedBytes) + history.size(), 0);
    putAscii(body, 0, 256, description(labels));
    putAscii(body, 256, 32, kOriginator);
    // The 32-byte reference field carries the take and channel, such as "Take_01 Master".
    putAscii(body, 288, 32, labels.take + " " + labels.channel);
    putAscii(body, 320, 10, labels.originationDate);
    putAscii(body, 330, 8, labels.originationTime);
    // The 64-bit time reference is stored as its low 32-bit word, then its high word: 2^32 + 5
    // gives low 5, high 1.
    put32(body, 338, uint32_t(labels.timeReference & 0xFFFFFFFFu));
    put32(body, 342, uint32_t(labels.timeReference >> 32));
    body[346] = 1; // version 1: UMID and reserved bytes stay zero
    std::memcpy(body.data() + kBextFixedBytes, history.data(), history.size());
    return chunk("bext", std::string(body.begin(), body.end()));
}

std::vector<uint8_t> ixmlChunk(const BroadcastWavLabels &labels, int sampleRate, int channels)
{
    // The frame rate as an exact fraction, such as "30000/1001", written unchanged to all three
    // speed fields.
    const std::string rate = std::to_string(labels.rateNumerator) + "/" + std::to_string(labels.rateDenominator);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML>\n";
    xml += element("IXML_VERSION", "2.10");
    xml += element("PROJECT", labels.project);
    xml += element("TAKE", labels.take);
    xml += element("NOTE", description(labels));
    xml += "<SPEED>\n";
    xml += element("MASTER_SPEED", rate);
    xml += element("CURRENT_SPEED", rate);
    xml += element("TIMECODE_RATE", rate);
    xml += element("TIMECODE_FLAG", labels.dropFrame ? "DF" : "NDF");
    xml += element("FILE_SAMPLE_RATE", std::to_string(sampleRate));
    xml += element("AUDIO_BIT_DEPTH", "16");
    xml += element("DIGITIZER_SAMPLE_RATE", std::to_string(sampleRate));
    // The same time reference as the bext chunk, split into high and low 32-bit halves written as
    // decimal.
    xml += element("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI", std::to_string(labels.timeReference >> 32));
    xml += element("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", std::to_string(labels.timeReference & 0xFFFFFFFFu));
    xml += element("TIMESTAMP_SAMPLE_RATE", std::to_string(sampleRate));
    xml += "</SPEED>\n<TRACK_LIST>\n";
    xml += element("TRACK_COUNT", std::to_string(channels));
    for (int i = 1; i <= channels; ++i) {
        // Stereo tracks are named "<channel> L" and "<channel> R", and any other count uses the
        // index: "<channel> 1", "<channel> 2" and so on.
        const std::string side = channels == 2 ? (i == 1 ? " L" : " R") : " " + std::to_string(i);
        xml += "<TRACK>\n";
        xml += element("CHANNEL_INDEX", std::to_string(i));
        xml += element("INTERLEAVE_INDEX", std::to_string(i));
        xml += element("NAME", labels.channel + side);
        xml += "</TRACK>\n";
    }
    xml += "</TRACK_LIST>\n</BWFXML>\n";
    return chunk("iXML", xml);
}

} // namespace BroadcastWav
