#include "jpeg/jpeg_page.h"

#include "jpeg/jpeg_codec.h"
#include "jpeg/jpeg_markers.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace im {

namespace {

constexpr std::uint8_t kJpegGray = 1;
constexpr std::uint8_t kJpegYCbCr = 2;
constexpr std::uint8_t kJpegCmyk = 3;
constexpr std::uint8_t kJpegYcck = 4;
constexpr std::uint8_t kApp2 = 0xE2;

bool IsIccChunk(const TImJpegMarker& marker) {
    return marker.Marker == kApp2 && StartsWith(marker.Data, "ICC_PROFILE");
}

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

// Hides the record's profile and the ICC chunks of its segment list while a page is written
// whose data the profile does not describe; both are back afterwards, whatever happens.
class TForeignProfileScope {
public:
    explicit TForeignProfileScope(TIOParams& params)
        : params_(params), profile_(std::move(params.InputProfile)),
          markers_(std::move(params.JpegMarkers)) {
        params.InputProfile.reset();
        params.JpegMarkers.clear();
        std::copy_if(markers_.begin(), markers_.end(), std::back_inserter(params.JpegMarkers),
                     [](const TImJpegMarker& marker) { return !IsIccChunk(marker); });
    }
    ~TForeignProfileScope() {
        params_.InputProfile = std::move(profile_);
        params_.JpegMarkers = std::move(markers_);
    }
    TForeignProfileScope(const TForeignProfileScope&) = delete;
    TForeignProfileScope& operator=(const TForeignProfileScope&) = delete;

private:
    TIOParams& params_;
    std::unique_ptr<TImICC> profile_;
    std::vector<TImJpegMarker> markers_;
};

// The colour space a page stream is written in: four components become YCbCr.
std::uint8_t PageColorSpace(std::uint8_t asked) {
    return asked == kJpegCmyk || asked == kJpegYcck ? kJpegYCbCr : asked;
}

} // namespace

std::int32_t JpegPageComponents(std::uint8_t color_space) {
    return color_space == kJpegGray ? 1 : 3;
}

const TImICC* JpegPageProfile(const TIOParams& params) {
    const TImICC* profile = params.InputProfile.get();
    if (profile == nullptr || profile->IsEmpty() || params.InputProfileApplied) { return nullptr; }
    const std::uint32_t wanted =
        JpegPageComponents(PageColorSpace(params.JpegColorSpace)) == 1 ? kIccGrayData : kIccRgbData;
    return profile->DataColourSpace() == wanted ? profile : nullptr;
}

void WithJpegPageRecord(TIOParams& params, const std::function<void()>& write) {
    const bool foreign_profile =
        JpegPageProfile(params) == nullptr &&
        ((params.InputProfile && !params.InputProfile->IsEmpty()) ||
         std::any_of(params.JpegMarkers.begin(), params.JpegMarkers.end(), IsIccChunk));
    std::unique_ptr<TForeignProfileScope> hidden;
    if (foreign_profile) { hidden = std::make_unique<TForeignProfileScope>(params); }
    const TJpegColorSpaceScope scope(params, PageColorSpace(params.JpegColorSpace));
    write();
}

void WriteJpegPageStream(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                         IOProgress& progress) {
    WithJpegPageRecord(params, [&] { WriteJpegStream(stream, bitmap, params, progress); });
}

} // namespace im
