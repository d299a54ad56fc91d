// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/document_writers.h"

#include "pdf/pdf_document_writer.h"
#include "ps/ps_document_writer.h"

namespace im {

std::unique_ptr<TImDocumentWriter> MakeDocumentWriter(TImDocumentKind kind) {
    switch (kind) {
    case TImDocumentKind::Pdf:
        return std::make_unique<TImPdfDocumentWriter>();
    case TImDocumentKind::PostScript:
        return std::make_unique<TImPsDocumentWriter>();
    }
    return nullptr;
}

} // namespace im
