// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_adobe_rgb.h"

#include <memory>

#include <lcms2.h>

namespace im {

namespace {

struct TProfileCloser {
    void operator()(cmsHPROFILE profile) const { cmsCloseProfile(profile); }
};
struct TCurveFreer {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
struct TMluFreer {
    void operator()(cmsMLU* mlu) const { cmsMLUfree(mlu); }
};

bool SetText(cmsHPROFILE profile, cmsTagSignature tag, const char* text) {
    const std::unique_ptr<cmsMLU, TMluFreer> mlu(cmsMLUalloc(nullptr, 1));
    return mlu && cmsMLUsetASCII(mlu.get(), "en", "US", text) &&
           cmsWriteTag(profile, tag, mlu.get());
}

std::vector<std::uint8_t> BuildAdobeRgbProfile() {
    // Published primaries (x, y) and white point D65 of the Adobe RGB (1998) colour space.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{
        {0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
    const std::unique_ptr<cmsToneCurve, TCurveFreer> gamma(cmsBuildGamma(nullptr, 563.0 / 256.0));
    if (!gamma) { return {}; }
    cmsToneCurve* curves[3] = {gamma.get(), gamma.get(), gamma.get()};
    const std::unique_ptr<void, TProfileCloser> profile(
        cmsCreateRGBProfile(&white, &primaries, curves));
    if (!profile) { return {}; }
    cmsSetProfileVersion(profile.get(), 2.1);
    cmsSetDeviceClass(profile.get(), cmsSigDisplayClass);
    if (!SetText(profile.get(), cmsSigProfileDescriptionTag, "Adobe RGB (1998)") ||
        !SetText(profile.get(), cmsSigCopyrightTag, "No copyright, use freely")) {
        return {};
    }
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size < 128) { return {}; }
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) { return {}; }
    bytes.resize(size);
    // The header's creation date (bytes 24..35, six big-endian 16-bit numbers) is the moment
    // of saving; fix it so the profile is the same bytes every time.
    constexpr std::uint8_t kDate[12] = {0x07, 0xCE, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0}; // 1998-01-01
    for (std::size_t i = 0; i < sizeof kDate; ++i) {
        bytes[24 + i] = kDate[i];
    }
    return bytes;
}

} // namespace

const std::vector<std::uint8_t>& AdobeRgbProfile() {
    static const std::vector<std::uint8_t> profile = BuildAdobeRgbProfile();
    return profile;
}

} // namespace im
