#pragma once

#include "frames/CompressedPicture.h"

#include <cstdint>
#include <memory>

class CompressedPictureDecoder;
class DecodeControl;
class FrameStore;

// One compressed picture from a camera into its store, on the capture thread:
// the picture is decoded as much as control plans for this frame (whole, at a
// reduced size, or not at all), counted there, and the frame is published
// with the compressed picture beside whatever was decoded. A JPEG that does
// not decode is dropped (the previous frame stays the newest); an H.264
// picture is kept without a decoded picture, its bytes still count for a file.
// control null: every picture is decoded whole. False when the frame was dropped.
bool deliverCompressedFrame(FrameStore &store, DecodeControl *control, CompressedPictureDecoder &decoder,
                            std::shared_ptr<const CompressedPicture> picture, int64_t captureNs);
