// image_io: the raster formats of the allow-list through GraphicsMagick.
//
// GraphicsMagick is handed the bytes together with the coder our signature
// test chose ("BMP:" and so on): an explicit coder is never replaced by one
// guessed from the content, and the name of the file never reaches it. It
// is started once, on first use (Magick++'s InitializeMagick), with resource
// limits equal to ours and a gate that refuses every URL and every program
// to run. Headers are pinged and pages decoded through its C interface,
// which reports by records rather than exceptions and hands out any frame
// of a list; no exception leaves this file.
#include <Magick++.h>
#include <magick/confirm_access.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/image_io/image_io_readers.h"

namespace image_io::detail {

namespace {

std::once_flag started;

extern "C" MagickPassFail refuseOutside(const MagickLib::ConfirmAccessMode mode, const char*,
                                                   MagickLib::ExceptionInfo* exception) {
    switch (mode) {
    case MagickLib::FileReadConfirmAccessMode:
    case MagickLib::FileWriteConfirmAccessMode:
        // Coders without memory support go through a temporary file of
        // GraphicsMagick's own.
        return MagickPass;
    default:
        MagickLib::ThrowException(exception, MagickLib::OptionError, "access refused", nullptr);
        return MagickFail;
    }
}

void start() {
    std::call_once(started, [] {
        Magick::InitializeMagick(nullptr);
        MagickLib::MagickSetConfirmAccessHandler(refuseOutside);
    });
    const Limits l = limits();
    MagickLib::SetMagickResourceLimit(MagickLib::WidthResource, l.max_side);
    MagickLib::SetMagickResourceLimit(MagickLib::HeightResource, l.max_side);
    MagickLib::SetMagickResourceLimit(MagickLib::PixelsResource, static_cast<MagickLib::magick_int64_t>(l.max_pixels));
}

// Pings every frame: their count, and the first frame's header.
Result ping(Bytes bytes, Coder coder, Info* info) {
    MagickLib::ImageInfo* image_info = MagickLib::CloneImageInfo(nullptr);
    if (!image_info) return {Outcome::IoError, "out of memory"};
    std::snprintf(image_info->filename, sizeof image_info->filename, "%s:", coderName(coder));
    std::snprintf(image_info->magick, sizeof image_info->magick, "%s", coderName(coder));
    image_info->affirm = MagickTrue;
    MagickLib::ExceptionInfo exception;
    MagickLib::GetExceptionInfo(&exception);
    MagickLib::Image* images = MagickLib::PingBlob(image_info, bytes.data, bytes.size, &exception);
    Result result;
    if (!images || exception.severity >= MagickLib::ErrorException) {
        result = {exception.severity == MagickLib::ResourceLimitError ? Outcome::TooLarge : Outcome::Damaged,
                  exception.reason ? exception.reason : "the data cannot be read"};
    } else {
        info->width = static_cast<std::uint32_t>(images->columns);
        info->height = static_cast<std::uint32_t>(images->rows);
        info->pages = static_cast<std::uint32_t>(MagickLib::GetImageListLength(images));
        // A Photo CD file holds its picture at six sizes, chosen as pages.
        if (coder == Coder::Pcd) info->pages = 6;
        info->colour = images->colorspace == MagickLib::CMYKColorspace ? ColourSpace::Cmyk
                       : images->colorspace == MagickLib::GRAYColorspace ? ColourSpace::Grey
                                                                         : ColourSpace::Rgb;
        info->has_alpha = images->matte != 0;
        if (images->x_resolution > 0.0) {
            if (images->units == MagickLib::PixelsPerInchResolution) info->resolution = images->x_resolution;
            if (images->units == MagickLib::PixelsPerCentimeterResolution)
                info->resolution = images->x_resolution * 2.54;
        }
    }
    if (images) MagickLib::DestroyImageList(images);
    MagickLib::DestroyExceptionInfo(&exception);
    MagickLib::DestroyImageInfo(image_info);
    return result;
}

}  // namespace

Result magickInfo(Bytes bytes, Coder coder, Info* info) {
    try {
        start();
        return ping(bytes, coder, info);
    } catch (const std::exception& failure) {
        return {Outcome::Damaged, failure.what()};
    } catch (...) {
        return {Outcome::Damaged, "the data cannot be read"};
    }
}

Result magickLoad(Bytes bytes, Coder coder, std::uint32_t page, Image* image) {
    try {
        start();
        // The header first: nothing is decoded beyond the limits.
        Info info;
        Result header = ping(bytes, coder, &info);
        if (!header.ok()) return header;
        header = checkSize(info.width, info.height);
        if (!header.ok()) return header;

        MagickLib::ImageInfo* image_info = MagickLib::CloneImageInfo(nullptr);
        if (!image_info) return {Outcome::IoError, "out of memory"};
        std::snprintf(image_info->filename, sizeof image_info->filename, "%s:", coderName(coder));
        std::snprintf(image_info->magick, sizeof image_info->magick, "%s", coderName(coder));
        image_info->affirm = MagickTrue;
        if (coder == Coder::Pcd) {
            // Photo CD's sizes, from 192 x 128 up, are chosen by the frame
            // number.
            image_info->subimage = page + 1;
            image_info->subrange = 1;
        }
        MagickLib::ExceptionInfo exception;
        MagickLib::GetExceptionInfo(&exception);
        MagickLib::Image* images = MagickLib::BlobToImage(image_info, bytes.data, bytes.size, &exception);
        Result result;
        MagickLib::Image* frame = nullptr;
        if (!images || exception.severity >= MagickLib::ErrorException ||
            exception.severity == MagickLib::CorruptImageWarning) {
            result = {exception.severity == MagickLib::ResourceLimitError ? Outcome::TooLarge : Outcome::Damaged,
                      exception.reason ? exception.reason : "the data cannot be read"};
        } else {
            const std::uint32_t count = static_cast<std::uint32_t>(MagickLib::GetImageListLength(images));
            frame = MagickLib::GetImageFromList(images, coder == Coder::Pcd ? 0 : std::min(page, count - 1));
            if (!frame) result = {Outcome::Damaged, "the page is missing"};
        }
        Image out;
        if (result.ok()) result = checkSize(frame->columns, frame->rows);
        if (result.ok() && frame->colorspace != MagickLib::RGBColorspace)
            MagickLib::TransformColorspace(frame, MagickLib::RGBColorspace);
        if (result.ok()) {
            out.width = static_cast<std::uint32_t>(frame->columns);
            out.height = static_cast<std::uint32_t>(frame->rows);
            // 16-bit samples, rounded to 8 bits (v / 257 to the nearest, as
            // libpng scales 16-bit PNG samples); 8-bit files come back
            // exactly, deeper ones are not truncated.
            const std::size_t samples = std::size_t{out.width} * out.height * 4;
            std::vector<std::uint16_t> wide(samples);
            out.rgba.resize(samples);
            if (MagickLib::DispatchImage(frame, 0, 0, out.width, out.height, "RGBA", MagickLib::ShortPixel,
                                         wide.data(), &exception) != MagickPass) {
                result = {Outcome::Damaged, exception.reason ? exception.reason : "the pixels cannot be read"};
            } else {
                for (std::size_t i = 0; i < samples; ++i)
                    out.rgba[i] = static_cast<std::uint8_t>((std::uint32_t{wide[i]} + 128) / 257);
                if (!frame->matte)
                    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
            }
        }
        if (images) MagickLib::DestroyImageList(images);
        MagickLib::DestroyExceptionInfo(&exception);
        MagickLib::DestroyImageInfo(image_info);
        if (!result.ok()) return result;
        *image = std::move(out);
        return {};
    } catch (const Magick::Exception& failure) {
        return {Outcome::Damaged, failure.what()};
    } catch (const std::bad_alloc&) {
        return {Outcome::TooLarge, "out of memory"};
    } catch (const std::exception& failure) {
        return {Outcome::Damaged, failure.what()};
    } catch (...) {
        return {Outcome::Damaged, "the data cannot be read"};
    }
}

}  // namespace image_io::detail
