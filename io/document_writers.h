// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where a document kind becomes its writer.
#pragma once

#include "params/document_writer.h"

#include <memory>

namespace im {

// A writer of `kind` documents, with no document open.
std::unique_ptr<TImDocumentWriter> MakeDocumentWriter(TImDocumentKind kind);

} // namespace im
