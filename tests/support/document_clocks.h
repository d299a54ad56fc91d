// SPDX-License-Identifier: GPL-3.0-or-later
// The document writers' clocks held still for the length of a test, so that a document is the
// same bytes whenever it is made: PDF dates say 2026-12-09 18:47:19, PostScript dates the start
// of 2026. The clocks that were in force come back when the object goes.
#pragma once

#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"

#include <ctime>
#include <utility>

namespace im::test {

class TFixedDocumentClocks {
public:
    TFixedDocumentClocks()
        : saved_pdf_(SetPdfClock([] { return TImDateTime{2026, 12, 9, 18, 47, 19}; })),
          saved_ps_(SetPsClock([] {
              std::tm time{};
              time.tm_year = 2026 - 1900;
              return time;
          })) {}
    ~TFixedDocumentClocks() {
        SetPdfClock(std::move(saved_pdf_));
        SetPsClock(std::move(saved_ps_));
    }
    TFixedDocumentClocks(const TFixedDocumentClocks&) = delete;
    TFixedDocumentClocks& operator=(const TFixedDocumentClocks&) = delete;

private:
    TImPdfClock saved_pdf_;
    TPsClock saved_ps_;
};

} // namespace im::test
