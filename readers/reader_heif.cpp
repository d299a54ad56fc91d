// HEIF pictures (HEIC from phones, and AVIF where libheif has a decoder for it) through
// libheif; image 0 is the primary image, the other top-level images follow.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace im {

namespace {

struct TContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct THandleFree {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct TImageFree {
    void operator()(heif_image* image) const { heif_image_release(image); }
};

} // namespace

bool ReadHeif(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    using readers::Fail;
    std::vector<std::uint8_t> bytes;
    if (!readers::ReadAllBytes(input, bytes) || bytes.empty()) { return Fail(progress); }
    const std::unique_ptr<heif_context, TContextFree> context(heif_context_alloc());
    if (!context) { return Fail(progress); }
    // libheif's own size guard limits each side on its own: a picture one pixel high may be as
    // wide as our pixel limit, which SizeAllowed checks below, before anything is decoded.
    heif_context_set_maximum_image_size_limit(
        context.get(), static_cast<int>(std::clamp<std::int64_t>(GlobalSettings().MaxImagePixels, 1,
                                                                 2'000'000'000)));
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                   nullptr)
            .code != heif_error_Ok) {
        return Fail(progress);
    }
    const int count = heif_context_get_number_of_top_level_images(context.get());
    const int index = std::max(0, params.ImageIndex);
    if (count < 1 || index >= count) { return Fail(progress); }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif_context_get_list_of_top_level_image_IDs(context.get(), ids.data(), count);
    // Image 0 is the primary image (what viewers show), the others follow in file order.
    heif_item_id primary = 0;
    if (heif_context_get_primary_image_ID(context.get(), &primary).code == heif_error_Ok) {
        const auto at = std::find(ids.begin(), ids.end(), primary);
        if (at != ids.end()) { std::rotate(ids.begin(), at, at + 1); }
    }
    heif_image_handle* raw_handle = nullptr;
    if (heif_context_get_image_handle(context.get(), ids[static_cast<std::size_t>(index)],
                                      &raw_handle)
            .code != heif_error_Ok) {
        return Fail(progress);
    }
    const std::unique_ptr<heif_image_handle, THandleFree> handle(raw_handle);
    if (!readers::SizeAllowed(heif_image_handle_get_width(handle.get()),
                              heif_image_handle_get_height(handle.get()))) {
        return Fail(progress);
    }
    const bool has_alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* raw_image = nullptr;
    if (heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                          has_alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr)
            .code != heif_error_Ok) {
        return Fail(progress);
    }
    const std::unique_ptr<heif_image, TImageFree> image(raw_image);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
    const int pixel_bytes = has_alpha ? 4 : 3;
    if (plane == nullptr || stride < w * pixel_bytes ||
        !readers::AllocateImage(bitmap, w, h, pf24RGB)) {
        return Fail(progress);
    }
    readers::SetImageInfo(params, w, h, 8, pixel_bytes, count);
    readers::TAlphaWriter alpha;
    if (has_alpha && !alpha.Create(bitmap)) { return Fail(progress); }
    // The alpha channel goes with straight colour; a premultiplied picture is divided out.
    const bool premultiplied = has_alpha && heif_image_is_premultiplied_alpha(image.get()) != 0;
    readers::StartRows(progress, h);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* in =
            plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
        std::uint8_t* out = bitmap.GetRow(y);
        std::uint8_t* alpha_row = has_alpha ? alpha.Row(y) : nullptr;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* pixel = in + static_cast<std::ptrdiff_t>(x) * pixel_bytes;
            for (int c = 0; c < 3; ++c) {
                const std::uint32_t value = pixel[2 - c];
                out[3 * x + c] = static_cast<std::uint8_t>(
                    premultiplied ? readers::Unpremultiply(value, pixel[3], 255) : value);
            }
            if (alpha_row != nullptr) { alpha_row[x] = pixel[3]; }
        }
        if (alpha_row != nullptr) { alpha.Written(alpha_row, w); }
        progress.Advance();
        if (progress.Aborted()) { return false; }
    }
    alpha.Finish();
    std::vector<std::uint8_t> profile;
    const heif_color_profile_type profile_type =
        heif_image_handle_get_color_profile_type(handle.get());
    if (profile_type == heif_color_profile_type_prof ||
        profile_type == heif_color_profile_type_rICC) {
        profile.resize(heif_image_handle_get_raw_color_profile_size(handle.get()));
        if (profile.empty() ||
            heif_image_handle_get_raw_color_profile(handle.get(), profile.data()).code !=
                heif_error_Ok) {
            profile.clear();
        }
    }
    readers::SetPictureProfile(bitmap, params, std::move(profile));
    return true;
}

} // namespace im
