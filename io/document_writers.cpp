// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/document_writers.h"

#include "pdf/pdf_document_writer.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_document_writer.h"
#include "ps/ps_writer.h"

#include <cstdlib>
#include <ctime>

namespace im {

std::unique_ptr<TImDocumentWriter> MakeDocumentWriter(TImDocumentKind kind) {
    switch (kind) {
    case TImDocumentKind::Pdf:
        return std::make_unique<TImPdfDocumentWriter>();
    case TImDocumentKind::PostScript:
        return std::make_unique<TImPsDocumentWriter>();
    }
    // Reached only when `kind` is none of the listed enumerators; the caller then gets null.
    return nullptr;
}

void ApplySourceDateEpoch() {
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (text == nullptr || *text == '\0') { return; }
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    // Trailing characters or a negative count leave both clocks unchanged: for "12x", strtoll
    // stops at 'x', so *end is not the terminator.
    if (*end != '\0' || seconds < 0) { return; }
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    if (::gmtime_r(&when, &utc) == nullptr) { return; }
    // Both clocks capture the broken-down UTC time by value, so every document gets the same date,
    // however late it is written.
    SetPsClock([utc] { return utc; });
    SetPdfClock([utc] {
        // struct tm counts years from 1900 and months from 0: an epoch of 0 gives tm_year 70 and
        // tm_mon 0, which becomes 1970-01.
        return TImDateTime{utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                           utc.tm_hour,        utc.tm_min,     utc.tm_sec};
    });
}

} // namespace im
