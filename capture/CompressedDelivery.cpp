/*
 * Turns one compressed camera picture into a published frame. It picks a decode plan, decodes or
 * skips the picture, then writes the compressed bytes and any decoded RGBA into the store
 * together.
 */
#include "capture/CompressedDelivery.h"

#include "capture/CompressedPictureDecoder.h"
#include "capture/DecodeControl.h"
#include "capture/FrameStore.h"

bool deliverCompressedFrame(FrameStore &store, DecodeControl *control, CompressedPictureDecoder &decoder,
                            std::shared_ptr<const CompressedPicture> picture, int64_t captureNs)
{
    if (!picture || picture->bytes.empty())
        return false;
    // Without a control, the plan is always the whole source size, because chooseDecodePlan()
    // returns at once when the full picture is needed.
    const DecodePlan plan = control ? control->planFrame(store.width(), store.height())
                                    : chooseDecodePlan(store.width(), store.height(), true, 0, 0);
    int width = 0, height = 0;
    if (plan.decode) {
        const CompressedPictureDecoder::Result result =
            decoder.decode(picture->bytes.data(), picture->bytes.size(), picture->keyFrame, plan.reduction);
        if (result == CompressedPictureDecoder::Result::Decoded) {
            width = plan.width;
            height = plan.height;
            if (control)
                control->countDecoded();
        } else if (result == CompressedPictureDecoder::Result::Failed && picture->codec == CompressedCodec::Mjpeg) {
            return false;
        }
    } else {
        decoder.skip();
        if (control)
            control->countSkipped();
    }
    bool written = false;
    store.writeCompressed(
        std::move(picture), width, height,
        [&](uint8_t *rgba) {
            written = decoder.toRgba(rgba, width, height);
            return written;
        },
        captureNs);
    // With width 0 there was no picture to convert, so the frame counts as delivered. Otherwise
    // the result is whether the conversion callback succeeded.
    return width == 0 || written;
}
