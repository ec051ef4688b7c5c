#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class CameraAssignments;
class InputChannelsModel;

// One visit of the source dialog to a channel, as a transaction: it notes
// what the channel had when the dialog opened, applies each choice live, and
// at the end either keeps the result (commit, which also names the channel)
// or puts the channel back exactly as it was (rollback): no camera, a
// camera choice that was not running (restored without opening it), or the
// running camera with its size, rate, colour range, format, "Record as"
// choice and video flag.
// Once committed or rolled back it does nothing more, so a second cancel
// cannot undo a later edit. GUI thread only; the model link is guarded.
class CameraEdit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int channelId READ channelId CONSTANT)
    Q_PROPERTY(bool finished READ finished NOTIFY finishedChanged)

public:
    CameraEdit(CameraAssignments &cameras, InputChannelsModel *model, int channelId, QObject *parent = nullptr);

    int channelId() const { return m_channelId; }
    bool finished() const { return m_finished; }

    // Puts this camera choice on the channel at once and marks it as having
    // video. formatName ("MJPEG") opens a format of that name (empty: by size
    // and rate); recordAs ("encode", "camera"; empty keeps the channel's)
    // is then set as CameraAssignments::setRecordAsForChannel allows.
    Q_INVOKABLE void apply(const QString &link, int width, int height, double framerate, const QString &colorRange,
                           const QString &formatName = QString(), const QString &recordAs = QString());
    // Keeps what was applied and names the channel: the trimmed name, or
    // "CAM " + the channel id when that is empty.
    Q_INVOKABLE void commit(const QString &name);
    // Restores what the channel had when the edit began.
    Q_INVOKABLE void rollback();

signals:
    void finishedChanged();

private:
    void finish();

    CameraAssignments &m_cameras;
    QPointer<InputChannelsModel> m_model;
    const int m_channelId;
    bool m_finished = false;

    // the channel when the edit began
    QString m_link;
    int m_width = 1920;
    int m_height = 1080;
    float m_framerate = 30.0f;
    QString m_colorRange;
    QString m_formatName;
    QString m_recordAs;
    bool m_hadVideo = false;
    bool m_wasRunning = false;
};
