#pragma once

#include <QString>

#include <string>

// The ffmpeg program encoding exactly what a take's virtual cameras deliver
// (their pictures with the marks strip, RGBA, written raw to memory first),
// with a take's encoder settings, every camera at once and as fast as it can:
// what this machine can do with the same work.
namespace FfmpegReference {

struct Setup
{
    int cameras = 1;
    int width = 1920;
    int height = 1080;
    int fps = 30;
    int frames = 300; // per camera
    std::string preset = "veryfast";
    int bitrateKbps = 16000; // CBR
    int gopFrames = 60;
    int bFrames = 2;
    QString outputFolder; // the encoded files go here and are removed afterwards
};

struct Figures
{
    QString error; // empty when measured
    double wallSeconds = 0.0;
    double speed = 0.0;                  // times real time, all cameras together
    double cpuSecondsPerFrame = 0.0;     // encoding, less reading the raw frames
    double readCpuSecondsPerFrame = 0.0; // ffmpeg reading the raw frames alone
};

// Writes the frames to memory files (refused, with the reason in
// Figures::error, when memory is short), runs ffmpeg reading them alone and
// then encoding them, removes every file and reports.
Figures measure(const Setup &setup);

} // namespace FfmpegReference
