#pragma once

#include "app/recording/TakeCollaborators.h"
#include "encoding/IEncoder.h"

// The encoder settings of one camera of a take: the take's size and rate
// (every camera is fitted into that size and placed on that rate's grid) and
// the recording properties ("CBR" 0, "VBR" 1, "CQP" 2, any other text 0).
EncoderSettings takeEncoderSettings(const RecordingQuality &quality, const QString &outputPath, int takeWidth,
                                    int takeHeight, FrameRate takeRate, const std::string &speedPreset);
