/*
 * Stands in for the recorder behind the remote control server. Its public fields are the state
 * that takeStatus, channelStatus and latestFrame report, and tests set them directly or call
 * runCamera to give a channel a running camera with a solid-colour RGBA frame. Each command from
 * the server appends a line to calls before it changes that state. The per-channel arrays hold
 * five slots so channels 1 to 4 index them directly, and valid keeps the command methods off slot
 * 0. modelLinked decides whether the channel model's name and active-video flag reach
 * channelStatus and whether setChannelName stores anything.
 */
#pragma once

#include "remote/IRemoteBackend.h"

#include <QStringList>

#include <array>

// A recorder stand-in for the remote control: four channels whose cameras
// can be made to run and deliver a frame, a take that starts and stops at
// once, a channel model that can be linked or not. Every command that
// reaches it is noted, in the words of the call.
class FakeRemoteBackend : public IRemoteBackend
{
public:
    // One channel's camera as channelStatus reports it; frameWidth and frameHeight describe frame
    // and are kept apart from width and height, which setCameraForChannel changes without touching
    // the frame.
    struct Camera
    {
        bool running = false;
        QString link, name, colorRange = QStringLiteral("Default");
        QString formatName, recordAs = QStringLiteral("encode");
        float framerate = 0;
        int width = 0, height = 0;
        std::vector<uint8_t> frame;
        int frameWidth = 0, frameHeight = 0;
    };

    int active = 0;
    bool recording = false, arming = false;
    int countdown = 0;
    double fps = 0, globalFps = 30, volume = 0.75;
    QString session = QStringLiteral("Session"), tc = QStringLiteral("00:00:00");
    // Indexed by channel number; index 0 keeps its defaults because valid accepts only 1 to 4.
    std::array<Camera, 5> cameras{};
    bool modelLinked = true;
    std::array<QString, 5> modelNames{};
    std::array<bool, 5> modelActive{};
    std::array<bool, 5> lost{}; // the channel's camera signal is lost
    // Every command in the order received, written as the call's name and its arguments, e.g.
    // "setActiveSourceId 2".
    QStringList calls;
    int dropped = 0;
    QString warning;
    QString notice;
    double diskSecondsLeft = -1.0;
    bool programRecording = false;
    std::array<CameraRecordingFigures, 5> recorded{};
    // What setCameraForChannel answers (the recorder's refusal); empty: it applies.
    QString refusal;
    QByteArray inventory = QByteArrayLiteral("{\"audioDevices\":[\"Default system input\"],\"videoDevices\":[]}");

    // A camera that runs and delivers a frame of one colour.
    void runCamera(int channel, int width, int height, QString name = {})
    {
        Camera &c = cameras[channel];
        c.running = true;
        c.link = QStringLiteral("/dev/video%1").arg(channel - 1);
        c.name = name.isEmpty() ? QStringLiteral("Virtual %1").arg(channel) : name;
        c.width = c.frameWidth = width;
        c.height = c.frameHeight = height;
        c.framerate = 30;
        // Four bytes per pixel, so a 1920 by 1080 camera gets 8,294,400 bytes.
        c.frame.assign(size_t(width) * height * 4, 0);
        for (size_t i = 0; i < c.frame.size(); i += 4) {
            // Red grows with the channel, e.g. 80 for channel 2 and 160 for channel 4, so each
            // channel's frame differs in its red byte; green, blue and alpha are the same for all.
            c.frame[i] = uint8_t(40 * channel);
            c.frame[i + 1] = 128;
            c.frame[i + 2] = 200;
            c.frame[i + 3] = 255;
        }
    }

    static bool valid(int ch) { return ch >= 1 && ch <= 4; }

    RemoteTakeStatus takeStatus() const override
    {
        return {.activeSourceId = active, .isRecording = recording, .isArming = arming, .countdownSeconds = countdown,
                .timecode = tc, .sessionName = session, .currentFps = fps, .droppedFrames = dropped,
                .recordingWarning = warning, .recordingNotice = notice, .diskSecondsLeft = diskSecondsLeft,
                .programRecording = programRecording,
                .masterVolume = volume, .selectedGlobalFps = globalFps};
    }
    RemoteChannelStatus channelStatus(int ch) const override
    {
        // Channels outside 1 to 4 get a default-constructed status.
        if (!valid(ch))
            return {};
        const Camera &c = cameras[ch];
        return {.cameraRunning = c.running, .cameraLink = c.link, .cameraName = c.name, .colorRange = c.colorRange,
                .framerate = c.framerate, .width = c.width, .height = c.height, .formatName = c.formatName,
                .recordAs = c.recordAs,
                .channelName = modelLinked ? modelNames[ch] : QString(),
                .hasActiveVideo = modelLinked && modelActive[ch], .recorded = recorded[ch], .signalLost = lost[ch]};
    }
    bool latestFrame(int ch, std::vector<uint8_t> &rgba, int &w, int &h) const override
    {
        // Only a running camera on a valid channel delivers; on false, rgba, w and h are left as
        // they were.
        if (!valid(ch) || !cameras[ch].running)
            return false;
        rgba = cameras[ch].frame;
        w = cameras[ch].frameWidth;
        h = cameras[ch].frameHeight;
        return true;
    }
    QByteArray deviceInventoryJson() const override { return inventory; }

    void setActiveSourceId(int id) override { calls << QStringLiteral("setActiveSourceId %1").arg(id); active = id; }
    void startRecording() override { calls << QStringLiteral("startRecording"); recording = true; }
    void stopRecording() override { calls << QStringLiteral("stopRecording"); recording = false; }
    // Noted as "setCameraForChannel <ch> "<link>" <w> <h> <fps> "<range>"", followed
    // by " format "<name>"" and " recordAs "<choice>"" when the request named them.
    QString setCameraForChannel(int ch, const RemoteCameraChoice &choice) override
    {
        QString call = QStringLiteral("setCameraForChannel %1 \"%2\" %3 %4 %5 \"%6\"")
                           .arg(ch)
                           .arg(choice.link)
                           .arg(choice.width)
                           .arg(choice.height)
                           .arg(double(choice.framerate))
                           .arg(choice.colorRange);
        // The optional parts are appended only when non-empty, so the noted line shows whether the
        // request named them.
        if (!choice.formatName.isEmpty())
            call += QStringLiteral(" format \"%1\"").arg(choice.formatName);
        if (!choice.recordAs.isEmpty())
            call += QStringLiteral(" recordAs \"%1\"").arg(choice.recordAs);
        // The call is noted before the channel and refusal checks, so a refused request still
        // appears in calls.
        calls << call;
        // A non-empty refusal is handed back and the camera keeps its settings.
        if (!valid(ch) || !refusal.isEmpty())
            return refusal;
        Camera &c = cameras[ch];
        c.link = choice.link;
        c.width = choice.width;
        c.height = choice.height;
        c.framerate = choice.framerate;
        c.colorRange = choice.colorRange;
        c.formatName = choice.formatName;
        // formatName is overwritten even when empty, but an empty recordAs keeps the previous
        // choice, which starts as "encode".
        if (!choice.recordAs.isEmpty())
            c.recordAs = choice.recordAs;
        // An empty link counts as no camera, so running turns false.
        c.running = !choice.link.isEmpty();
        return {};
    }
    void removeCameraFromChannel(int ch) override
    {
        calls << QStringLiteral("removeCameraFromChannel %1").arg(ch);
        // Replaces the whole camera, so colour range and recordAs return to their defaults too.
        if (valid(ch))
            cameras[ch] = Camera{};
    }
    void setChannelName(int ch, const QString &name) override
    {
        calls << QStringLiteral("setChannelName %1 \"%2\"").arg(ch).arg(name);
        // Without a linked model the name is dropped, matching channelStatus, which then reports
        // no channel name.
        if (modelLinked && valid(ch))
            modelNames[ch] = name;
    }
};
