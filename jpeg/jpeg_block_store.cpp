// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_block_store.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <jerror.h>

namespace im {

namespace {

// Rows of blocks start on cache lines.
constexpr std::size_t kAlignment = 64;

// The library's way out of a call that cannot go on: its error manager does not return.
void Fail(j_common_ptr info, J_MESSAGE_CODE code) {
    // msg_code is set first, so the error exit reports this code and not one left from an earlier
    // message.
    info->err->msg_code = static_cast<int>(code);
    (*info->err->error_exit)(info);
}

} // namespace

void TImJpegBlockStore::BindReader(jpeg_decompress_struct& reader) {
    jpeg_memory_mgr& mem = *reader.mem;
    // The library's three functions are kept before they are replaced, so arrays this store does
    // not hold can still be handed back to them.
    reader_request_ = mem.request_virt_barray;
    reader_realize_ = mem.realize_virt_arrays;
    reader_access_ = mem.access_virt_barray;
    mem.request_virt_barray = Request;
    mem.realize_virt_arrays = Realize;
    mem.access_virt_barray = ReaderAccess;
    // client_data is how the static callbacks find this store again (Of), so it must point here
    // for as long as the decompressor is used.
    reader.client_data = this;
    // Only the bookkeeping is reset: blocks_ and row_pointers_ keep their memory, and the next
    // Realize reuses it when it is large enough.
    arrays_ = {};
    array_count_ = 0;
    realised_ = false;
}

void TImJpegBlockStore::BindWriter(jpeg_compress_struct& writer) {
    // The writer is given the reader's array handles, so only access needs diverting; Find tells
    // this store's handles from the library's.
    writer_access_ = writer.mem->access_virt_barray;
    writer.mem->access_virt_barray = WriterAccess;
    writer.client_data = this;
}

bool TImJpegBlockStore::SetFirstRead(jvirt_barray_ptr array, TImJpegRowsHook hook, void* context) {
    TArray* ours = Find(array);
    if (ours == nullptr) { return false; }
    ours->Hook = hook;
    ours->HookContext = context;
    // Starting at zero makes the hook's first call begin at the array's first row.
    ours->HookedRows = 0;
    return true;
}

TImJpegBlockStore& TImJpegBlockStore::Of(j_common_ptr info) {
    return *static_cast<TImJpegBlockStore*>(info->client_data);
}

TImJpegBlockStore::TArray* TImJpegBlockStore::Find(jvirt_barray_ptr handle) {
    // The handle is only compared as an address. It counts as ours when it points at one of the
    // first array_count_ slots; otherwise the caller hands it to the library's function.
    auto* const array = reinterpret_cast<TArray*>(handle);
    const auto first = arrays_.data();
    const auto last = arrays_.data() + array_count_;
    return std::find_if(first, last, [&](const TArray& a) { return &a == array; }) != last
               ? array
               : nullptr;
}

jvirt_barray_ptr TImJpegBlockStore::Request(j_common_ptr info, int pool, boolean pre_zero,
                                            JDIMENSION blocks_per_row, JDIMENSION rows,
                                            JDIMENSION max_access) {
    TImJpegBlockStore& store = Of(info);
    // A full table of 2 × MAX_COMPONENTS slots also sends the request to the library.
    if (store.realised_ || store.array_count_ == store.arrays_.size()) {
        // An array asked for after the others were laid out (the library never does this
        // in a transcode) is the library's own.
        return (*store.reader_request_)(info, pool, pre_zero, blocks_per_row, rows, max_access);
    }
    TArray& array = store.arrays_[store.array_count_++];
    // Clearing the slot drops the row pointers, defined rows and hook a previous transcode left in
    // it. pool is not used for this store's arrays, which last until the next BindReader.
    array = {};
    array.BlocksPerRow = blocks_per_row;
    array.Rows = rows;
    array.MaxAccess = max_access;
    array.PreZero = pre_zero != FALSE;
    // No memory is set aside yet: the handle is the slot's address, and rows get their memory only
    // in Realize.
    return reinterpret_cast<jvirt_barray_ptr>(&array);
}

bool TImJpegBlockStore::Reserve(std::size_t blocks, std::size_t rows) {
    // Memory only grows, so a picture that needs fewer blocks reuses it as it is. The byte count
    // is rounded up to whole 64-byte lines, so 100 bytes would become 128.
    if (blocks > capacity_) {
        // Whole cache lines, as aligned_alloc wants a multiple of the alignment.
        const std::size_t bytes =
            (blocks * sizeof(JBLOCK) + kAlignment - 1) / kAlignment * kAlignment;
        // The old memory is freed before the new is asked for, and the capacity drops to zero. A
        // failed allocation then leaves an empty store that the next call tries again, not a stale
        // size.
        blocks_.reset();
        capacity_ = 0;
        blocks_.reset(static_cast<JCOEF*>(std::aligned_alloc(kAlignment, bytes)));
        if (!blocks_) { return false; }
        capacity_ = blocks;
    }
    if (rows > row_capacity_) {
        row_pointers_.reset();
        row_capacity_ = 0;
        row_pointers_.reset(new (std::nothrow) JBLOCKROW[rows]);
        if (!row_pointers_) { return false; }
        row_capacity_ = rows;
    }
    return true;
}

void TImJpegBlockStore::Realize(j_common_ptr info) {
    TImJpegBlockStore& store = Of(info);
    (*store.reader_realize_)(info); // the library's own arrays, if any
    // Only the first call lays the arrays out; the library's own realize still runs on every call,
    // for its own arrays.
    if (store.realised_) { return; }
    std::size_t blocks = 0;
    std::size_t rows = 0;
    // For example, arrays of 10 × 4 and 5 × 2 blocks need 50 blocks and 6 row pointers.
    for (std::size_t a = 0; a < store.array_count_; ++a) {
        const TArray& array = store.arrays_[a];
        blocks += std::size_t{array.BlocksPerRow} * array.Rows;
        rows += array.Rows;
    }
    if (!store.Reserve(blocks, rows)) {
        Fail(info, JERR_OUT_OF_MEMORY);
        return;
    }
    // The arrays sit one after another. In that example array 0's rows start at blocks 0, 10, 20
    // and 30, and array 1's rows, from row pointer 4 on, start at blocks 40 and 45.
    auto* block = reinterpret_cast<JBLOCKROW>(store.blocks_.get());
    JBLOCKROW* row = store.row_pointers_.get();
    for (std::size_t a = 0; a < store.array_count_; ++a) {
        TArray& array = store.arrays_[a];
        array.RowPointers = row;
        for (JDIMENSION r = 0; r < array.Rows; ++r) {
            *row++ = block;
            block += array.BlocksPerRow;
        }
    }
    // From here on, Request hands any new array to the library.
    store.realised_ = true;
}

JBLOCKARRAY TImJpegBlockStore::Access(j_common_ptr info, TArray& array, JDIMENSION start,
                                      JDIMENSION count, bool writable) {
    const JDIMENSION end = start + count;
    // end < start catches start + count wrapping around JDIMENSION. MaxAccess is the most rows the
    // library said it would ask for at once.
    if (end < start || end > array.Rows || count > array.MaxAccess ||
        array.RowPointers == nullptr) {
        Fail(info, JERR_BAD_VIRTUAL_ACCESS);
        return nullptr;
    }
    // Rows never written hold whatever the previous picture left: they are zeroed as they are
    // first reached, and only a writer that goes on row after row may define them.
    if (array.FirstUndefinedRow < end) {
        JDIMENSION undefined = array.FirstUndefinedRow;
        // There is a gap of undefined rows before start. A write there would leave rows behind it
        // undefined, so it fails; a read simply begins at start.
        if (undefined < start) {
            if (writable) {
                Fail(info, JERR_BAD_VIRTUAL_ACCESS);
                return nullptr;
            }
            undefined = start;
        }
        // Only a write defines rows. Example: with FirstUndefinedRow at 3, a write of rows 3..4
        // moves it to 5. A read of rows 6..7 leaves it at 5, and those rows are zeroed again on
        // every such read.
        if (writable) { array.FirstUndefinedRow = end; }
        // Without pre-zeroing, an undefined row would show the previous picture's data, so reading
        // it fails.
        if (!array.PreZero) {
            if (!writable) {
                Fail(info, JERR_BAD_VIRTUAL_ACCESS);
                return nullptr;
            }
        } else {
            const std::size_t bytes = std::size_t{array.BlocksPerRow} * sizeof(JBLOCK);
            for (JDIMENSION r = undefined; r < end; ++r) {
                std::memset(array.RowPointers[r], 0, bytes);
            }
        }
    }
    return array.RowPointers + start;
}

JBLOCKARRAY TImJpegBlockStore::ReaderAccess(j_common_ptr info, jvirt_barray_ptr handle,
                                            JDIMENSION start, JDIMENSION count, boolean writable) {
    TImJpegBlockStore& store = Of(info);
    TArray* array = store.Find(handle);
    // Arrays this store does not hold go to the function BindReader saved.
    if (array == nullptr) { return (*store.reader_access_)(info, handle, start, count, writable); }
    return store.Access(info, *array, start, count, writable != FALSE);
}

JBLOCKARRAY TImJpegBlockStore::WriterAccess(j_common_ptr info, jvirt_barray_ptr handle,
                                            JDIMENSION start, JDIMENSION count, boolean writable) {
    TImJpegBlockStore& store = Of(info);
    TArray* array = store.Find(handle);
    // Arrays this store does not hold go to the writer's own function, saved by BindWriter.
    if (array == nullptr) { return (*store.writer_access_)(info, handle, start, count, writable); }
    // Access fails through the error manager on a bad request, so the hook below only ever sees
    // rows from an access that passed its checks.
    JBLOCKARRAY rows = store.Access(info, *array, start, count, writable != FALSE);
    // Rows the writer reads for the first time, in order: earlier rows it skipped included.
    const JDIMENSION end = start + count;
    // The hook runs only once every row it would see has been written, starting from HookedRows.
    // Example: with HookedRows at 0, an access of rows 8..15 gives one call of 16 rows from row 0;
    // a later access of rows 0..7 gives no call.
    if (array->Hook != nullptr && array->HookedRows < end && end <= array->FirstUndefinedRow) {
        (*array->Hook)(array->HookContext, array->RowPointers + array->HookedRows,
                       end - array->HookedRows, array->BlocksPerRow);
        array->HookedRows = end;
    }
    return rows;
}

} // namespace im
