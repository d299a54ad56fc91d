// SPDX-License-Identifier: GPL-3.0-or-later
// HEIF pictures (HEIC from phones, and AVIF where libheif has a decoder for it) through
// libheif; image 0 is the primary image, the other top-level images follow.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include "bitmap/shared_library.h"

#include <libheif/heif.h>
#include <libheif/heif_version.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace im {

namespace {

// libheif's functions, resolved in the library when the first HEIF picture is read: loading it
// and its decoders at start would cost every run of the programs several milliseconds.
struct THeifLibrary {
    // Each member has the exact type of the heif.h function of the same name, so calls through it
    // are type-checked like direct calls.
    decltype(&heif_context_get_primary_image_ID) context_get_primary_image_ID;
    decltype(&heif_context_get_list_of_top_level_image_IDs) context_get_list_of_top_level_image_IDs;
    decltype(&heif_context_alloc) context_alloc;
    decltype(&heif_context_free) context_free;
    decltype(&heif_context_get_image_handle) context_get_image_handle;
    decltype(&heif_context_get_number_of_top_level_images) context_get_number_of_top_level_images;
    decltype(&heif_context_read_from_memory_without_copy) context_read_from_memory_without_copy;
    decltype(&heif_context_set_maximum_image_size_limit) context_set_maximum_image_size_limit;
    decltype(&heif_decode_image) decode_image;
    decltype(&heif_image_get_height) image_get_height;
    decltype(&heif_image_get_plane_readonly) image_get_plane_readonly;
    decltype(&heif_image_get_width) image_get_width;
    decltype(&heif_image_handle_get_color_profile_type) image_handle_get_color_profile_type;
    decltype(&heif_image_handle_get_height) image_handle_get_height;
    decltype(&heif_image_handle_get_raw_color_profile) image_handle_get_raw_color_profile;
    decltype(&heif_image_handle_get_raw_color_profile_size) image_handle_get_raw_color_profile_size;
    decltype(&heif_image_handle_get_width) image_handle_get_width;
    decltype(&heif_image_handle_has_alpha_channel) image_handle_has_alpha_channel;
    decltype(&heif_image_handle_release) image_handle_release;
    decltype(&heif_image_is_premultiplied_alpha) image_is_premultiplied_alpha;
    decltype(&heif_image_release) image_release;
};

// The shared object's name carries the major version, so this build must be against major version
// 1.
static_assert(LIBHEIF_NUMERIC_VERSION >> 24 == 1, "the library's file name below is version 1's");

// The library, or nothing when it is missing or lacks one of the functions.
const THeifLibrary* LoadHeif() {
    // A function-local static, initialised once even with concurrent callers. A failed load is
    // cached as nullptr and not retried.
    static const THeifLibrary* const loaded = []() -> const THeifLibrary* {
        // Static, so the library stays loaded for as long as the resolved pointers may be called.
        static const TImSharedLibrary library("libheif.so.1");
        static THeifLibrary f;
        // The && chain stops at the first symbol that cannot be resolved, and the whole library is
        // then treated as missing.
        const bool complete =
            library.Resolve("heif_context_alloc", f.context_alloc) &&
            library.Resolve("heif_context_get_primary_image_ID", f.context_get_primary_image_ID) &&
            library.Resolve("heif_context_get_list_of_top_level_image_IDs",
                            f.context_get_list_of_top_level_image_IDs) &&
            library.Resolve("heif_context_free", f.context_free) &&
            library.Resolve("heif_context_get_image_handle", f.context_get_image_handle) &&
            library.Resolve("heif_context_get_number_of_top_level_images",
                            f.context_get_number_of_top_level_images) &&
            library.Resolve("heif_context_read_from_memory_without_copy",
                            f.context_read_from_memory_without_copy) &&
            library.Resolve("heif_context_set_maximum_image_size_limit",
                            f.context_set_maximum_image_size_limit) &&
            library.Resolve("heif_decode_image", f.decode_image) &&
            library.Resolve("heif_image_get_height", f.image_get_height) &&
            library.Resolve("heif_image_get_plane_readonly", f.image_get_plane_readonly) &&
            library.Resolve("heif_image_get_width", f.image_get_width) &&
            library.Resolve("heif_image_handle_get_color_profile_type",
                            f.image_handle_get_color_profile_type) &&
            library.Resolve("heif_image_handle_get_height", f.image_handle_get_height) &&
            library.Resolve("heif_image_handle_get_raw_color_profile",
                            f.image_handle_get_raw_color_profile) &&
            library.Resolve("heif_image_handle_get_raw_color_profile_size",
                            f.image_handle_get_raw_color_profile_size) &&
            library.Resolve("heif_image_handle_get_width", f.image_handle_get_width) &&
            library.Resolve("heif_image_handle_has_alpha_channel",
                            f.image_handle_has_alpha_channel) &&
            library.Resolve("heif_image_handle_release", f.image_handle_release) &&
            library.Resolve("heif_image_is_premultiplied_alpha", f.image_is_premultiplied_alpha) &&
            library.Resolve("heif_image_release", f.image_release);
        // Returns the table only when every function resolved.
        return complete ? &f : nullptr;
    }();
    return loaded;
}

struct TContextFree {
    // These deleters reach the library through LoadHeif's cached result. They only run for objects
    // created after LoadHeif returned non-null.
    void operator()(heif_context* context) const { LoadHeif()->context_free(context); }
};
struct THandleFree {
    void operator()(heif_image_handle* handle) const { LoadHeif()->image_handle_release(handle); }
};
struct TImageFree {
    void operator()(heif_image* image) const { LoadHeif()->image_release(image); }
};

} // namespace

bool ReadHeif(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    using readers::Fail;
    // Declared before the context, so it is destroyed after it. The context reads this buffer
    // without copying it.
    std::vector<std::uint8_t> bytes;
    // An empty stream fails before the library is even loaded.
    if (!readers::ReadAllBytes(input, bytes) || bytes.empty()) { return Fail(progress); }
    const THeifLibrary* library = LoadHeif();
    if (library == nullptr) { return Fail(progress); }
    const THeifLibrary& heif = *library;
    const std::unique_ptr<heif_context, TContextFree> context(heif.context_alloc());
    if (!context) { return Fail(progress); }
    // libheif's own size guard limits each side on its own: a picture one pixel high may be as
    // wide as our pixel limit, which SizeAllowed checks below, before anything is decoded.
    heif.context_set_maximum_image_size_limit(
        context.get(), static_cast<int>(std::clamp<std::int64_t>(GlobalSettings().MaxImagePixels, 1,
                                                                 2'000'000'000)));
    if (heif.context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                   nullptr)
            .code != heif_error_Ok) {
        return Fail(progress);
    }
    const int count = heif.context_get_number_of_top_level_images(context.get());
    const int index = std::max(0, params.ImageIndex);
    // A negative index reads image 0. An index at or past the count fails.
    if (count < 1 || index >= count) { return Fail(progress); }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    heif.context_get_list_of_top_level_image_IDs(context.get(), ids.data(), count);
    // Image 0 is the primary image (what viewers show), the others follow in file order.
    heif_item_id primary = 0;
    if (heif.context_get_primary_image_ID(context.get(), &primary).code == heif_error_Ok) {
        const auto at = std::find(ids.begin(), ids.end(), primary);
        // Moves the primary ID to the front while keeping the others in order: IDs a, b, c with
        // primary c become c, a, b.
        if (at != ids.end()) { std::rotate(ids.begin(), at, at + 1); }
    }
    heif_image_handle* raw_handle = nullptr;
    if (heif.context_get_image_handle(context.get(), ids[static_cast<std::size_t>(index)],
                                      &raw_handle)
            .code != heif_error_Ok) {
        return Fail(progress);
    }
    const std::unique_ptr<heif_image_handle, THandleFree> handle(raw_handle);
    // Checked on the handle's stated size, before any pixels are decoded.
    if (!readers::SizeAllowed(heif.image_handle_get_width(handle.get()),
                              heif.image_handle_get_height(handle.get()))) {
        return Fail(progress);
    }
    const bool has_alpha = heif.image_handle_has_alpha_channel(handle.get()) != 0;
    heif_image* raw_image = nullptr;
    // Decodes to 8-bit interleaved RGB, with a fourth byte per pixel when the handle has alpha.
    if (heif.decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                          has_alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr)
            .code != heif_error_Ok) {
        return Fail(progress);
    }
    const std::unique_ptr<heif_image, TImageFree> image(raw_image);
    int stride = 0;
    const std::uint8_t* plane =
        heif.image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    // Width and height come from the decoded image, which sets the loop bounds together with the
    // stride check below.
    const int w = heif.image_get_width(image.get(), heif_channel_interleaved);
    const int h = heif.image_get_height(image.get(), heif_channel_interleaved);
    const int pixel_bytes = has_alpha ? 4 : 3;
    // The stride check ensures every row holds at least w pixels, so the reads in the loop stay
    // inside each row.
    if (plane == nullptr || stride < w * pixel_bytes ||
        !readers::AllocateImage(bitmap, w, h, pf24RGB)) {
        return Fail(progress);
    }
    // The count of top-level images is passed on as the image count.
    readers::SetImageInfo(params, w, h, 8, pixel_bytes, count);
    readers::TAlphaWriter alpha;
    if (has_alpha && !alpha.Create(bitmap)) { return Fail(progress); }
    // The alpha channel goes with straight colour; a premultiplied picture is divided out.
    const bool premultiplied = has_alpha && heif.image_is_premultiplied_alpha(image.get()) != 0;
    readers::StartRows(progress, h);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* in =
            plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(y);
        std::uint8_t* out = bitmap.GetRow(y);
        std::uint8_t* alpha_row = has_alpha ? alpha.Row(y) : nullptr;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* pixel = in + static_cast<std::ptrdiff_t>(x) * pixel_bytes;
            for (int c = 0; c < 3; ++c) {
                // libheif stores red, green, blue, and pixel[2 - c] writes them blue first into
                // the bitmap's byte order.
                const std::uint32_t value = pixel[2 - c];
                out[3 * x + c] = static_cast<std::uint8_t>(
                    premultiplied ? readers::Unpremultiply(value, pixel[3], 255) : value);
            }
            if (alpha_row != nullptr) { alpha_row[x] = pixel[3]; }
        }
        if (alpha_row != nullptr) { alpha.Written(alpha_row, w); }
        progress.Advance();
        // Returns without calling Fail, since the abort is already recorded in progress.
        if (progress.Aborted()) { return false; }
    }
    alpha.Finish();
    // An ICC profile is kept only for the prof and rICC types. Other types, or a failed read,
    // leave the profile empty.
    std::vector<std::uint8_t> profile;
    const heif_color_profile_type profile_type =
        heif.image_handle_get_color_profile_type(handle.get());
    if (profile_type == heif_color_profile_type_prof ||
        profile_type == heif_color_profile_type_rICC) {
        // The buffer is sized from the library's reported profile size before the bytes are copied
        // into it.
        profile.resize(heif.image_handle_get_raw_color_profile_size(handle.get()));
        if (profile.empty() ||
            heif.image_handle_get_raw_color_profile(handle.get(), profile.data()).code !=
                heif_error_Ok) {
            profile.clear();
        }
    }
    // The profile is stored only after every row has been decoded.
    readers::SetPictureProfile(bitmap, params, std::move(profile));
    return true;
}

} // namespace im
