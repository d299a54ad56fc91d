// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where a document kind becomes its writer, and the writers' clock.
#pragma once

#include "params/document_writer.h"

#include <memory>

namespace im {

// A writer of `kind` documents, with no document open.
std::unique_ptr<TImDocumentWriter> MakeDocumentWriter(TImDocumentKind kind);

// SOURCE_DATE_EPOCH (seconds, UTC) fixes the creation date of both document kinds, so that a
// document can be made again byte for byte; unset, empty or not a number, nothing changes.
void ApplySourceDateEpoch();

} // namespace im
