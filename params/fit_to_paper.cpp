#include "params/fit_to_paper.h"

#include <limits>

namespace im {

namespace {

std::int32_t TruncatedProduct(std::int32_t side, double factor) {
    // long double is the x87 80-bit format on x86-64: the 64-bit significand the rule needs.
    static_assert(std::numeric_limits<long double>::digits == 64,
                  "FitToPaper needs the 64-bit significand of x87 extended precision");
    const long double product = static_cast<long double>(side) * static_cast<long double>(factor);
    const auto printed = static_cast<std::int32_t>(product);
    return printed == 0 ? 1 : printed;
}

} // namespace

TPrintedSize FitToPaper(std::int32_t w, std::int32_t h, std::int32_t paper_w,
                        std::int32_t paper_h) {
    if (w == 0 || h == 0) { return {}; }
    const double a = static_cast<double>(paper_w) / w;
    const double b = static_cast<double>(paper_h) / h;
    const double f = a < b ? a : b;
    return {TruncatedProduct(w, f), TruncatedProduct(h, f)};
}

} // namespace im
