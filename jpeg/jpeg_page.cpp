#include "jpeg/jpeg_page.h"

#include "jpeg/jpeg_codec.h"

namespace im {

namespace {

constexpr std::uint8_t kJpegGray = 1;
constexpr std::uint8_t kJpegYCbCr = 2;
constexpr std::uint8_t kJpegCmyk = 3;
constexpr std::uint8_t kJpegYcck = 4;

// Puts the record's JPEG colour space back when the page is written, whatever happens.
class TJpegColorSpaceScope {
public:
    TJpegColorSpaceScope(TIOParams& params, std::uint8_t color_space)
        : params_(params), saved_(params.JpegColorSpace) {
        params.JpegColorSpace = color_space;
    }
    ~TJpegColorSpaceScope() { params_.JpegColorSpace = saved_; }
    TJpegColorSpaceScope(const TJpegColorSpaceScope&) = delete;
    TJpegColorSpaceScope& operator=(const TJpegColorSpaceScope&) = delete;

private:
    TIOParams& params_;
    std::uint8_t saved_;
};

} // namespace

std::int32_t JpegPageComponents(std::uint8_t color_space) {
    return color_space == kJpegGray ? 1 : 3;
}

void WriteJpegPageStream(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                         IOProgress& progress) {
    const std::uint8_t asked = params.JpegColorSpace;
    const bool four_components = asked == kJpegCmyk || asked == kJpegYcck;
    const TJpegColorSpaceScope scope(params, four_components ? kJpegYCbCr : asked);
    WriteJpegStream(stream, bitmap, params, progress);
}

} // namespace im
