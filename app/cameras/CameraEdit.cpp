/*
 * Runs one edit of a channel's camera as a transaction: the constructor captures the channel's
 * assignment, whether the model showed video and whether a source ran. apply may be called many
 * times to try choices live; commit names the channel and rollback restores the captured state.
 * Either one calls finish, after which every call does nothing.
 */
#include "app/cameras/CameraEdit.h"

#include "app/InputChannelsModel.h"
#include "app/cameras/CameraAssignments.h"

CameraEdit::CameraEdit(CameraAssignments &cameras, InputChannelsModel *model, int channelId, QObject *parent)
    : QObject(parent)
    , m_cameras(cameras)
    , m_model(model)
    , m_channelId(channelId)
    , m_link(cameras.getCameraLinkForChannel(channelId))
    , m_width(cameras.getCameraWidthForChannel(channelId))
    , m_height(cameras.getCameraHeightForChannel(channelId))
    , m_framerate(cameras.getCameraFramerateForChannel(channelId))
    , m_colorRange(cameras.getCameraColorRangeForChannel(channelId))
    , m_formatName(cameras.getCameraFormatNameForChannel(channelId))
    , m_recordAs(cameras.getRecordAsForChannel(channelId))
    , m_hadVideo(model && model->hasActiveVideo(channelId))
    , m_wasRunning(cameras.isCameraRunningForChannel(channelId))
{
}

void CameraEdit::apply(const QString &link, int width, int height, double framerate, const QString &colorRange,
                       const QString &formatName, const QString &recordAs)
{
    if (m_finished)
        return;
    m_cameras.setCameraForChannel(m_channelId, link, width, height, float(framerate), colorRange, formatName);
    // a camera that did not open keeps the channel's earlier choice
    if (!recordAs.isEmpty() && m_cameras.cameraSourceForChannel(m_channelId))
        m_cameras.setRecordAsForChannel(m_channelId, recordAs);
    if (m_model) // a camera that did not open shows no video
        m_model->setHasActiveVideo(m_channelId, m_cameras.cameraSourceForChannel(m_channelId) != nullptr);
}

void CameraEdit::commit(const QString &name)
{
    if (m_finished)
        return;
    const QString trimmed = name.trimmed();
    if (m_model)
        m_model->setChannelName(m_channelId, trimmed.isEmpty() ? QStringLiteral("CAM %1").arg(m_channelId) : trimmed);
    finish();
}

void CameraEdit::rollback()
{
    if (m_finished)
        return;
    // The channel had no camera before the edit, so whatever apply put there is removed.
    if (m_link.isEmpty()) {
        m_cameras.removeCameraFromChannel(m_channelId);
        if (m_model)
            m_model->setHasActiveVideo(m_channelId, false);
    } else {
        // A camera that ran is reopened with its earlier settings; its record-as is put back only
        // when that open succeeds.
        if (m_wasRunning) {
            m_cameras.setCameraForChannel(m_channelId, m_link, m_width, m_height, m_framerate, m_colorRange,
                                          m_formatName);
            if (m_cameras.cameraSourceForChannel(m_channelId))
                m_cameras.setRecordAsForChannel(m_channelId, m_recordAs);
        } else { // the channel only remembered a camera: put the choice back without opening it
            m_cameras.restoreStaleCameraForChannel(m_channelId, m_link, m_width, m_height, m_framerate, m_colorRange,
                                                   m_formatName, m_recordAs);
        }
        // The model's video flag goes back to the captured value rather than to whatever the
        // reopen produced.
        if (m_model)
            m_model->setHasActiveVideo(m_channelId, m_hadVideo);
    }
    finish();
}

void CameraEdit::finish()
{
    // Marks the edit finished before emitting, so a slot that calls back into this object finds
    // every call ignored.
    m_finished = true;
    emit finishedChanged();
}
