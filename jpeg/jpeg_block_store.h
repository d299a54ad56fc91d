// SPDX-License-Identifier: GPL-3.0-or-later
// Memory for the coefficient arrays of a transcode, kept from one transcode to the next: a batch
// of photos of one size reads each photo's blocks into the memory the previous photo used,
// instead of having the library allocate (and the kernel fault in and zero) a fresh array of
// tens of megabytes for every photo.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <jpeglib.h>

namespace im {

// Called once for every row of blocks of an array, when the compressor first reads the row:
// `rows` points at `count` rows of `blocks_per_row` blocks.
using TImJpegRowsHook = void (*)(void* context, JBLOCKARRAY rows, JDIMENSION count,
                                 JDIMENSION blocks_per_row);

class TImJpegBlockStore {
public:
    TImJpegBlockStore() = default;
    TImJpegBlockStore(const TImJpegBlockStore&) = delete;
    TImJpegBlockStore& operator=(const TImJpegBlockStore&) = delete;

    // From now on every block array `reader` is asked for (the arrays jpeg_read_coefficients
    // reads into, and those a caller requests through its memory manager) lives in this store,
    // until the next BindReader. The arrays of the previous binding are gone. Takes the
    // decompressor's client_data.
    void BindReader(jpeg_decompress_struct& reader);
    // Lets `writer` (jpeg_write_coefficients) read the arrays. Takes its client_data.
    void BindWriter(jpeg_compress_struct& writer);
    // `hook` runs on the rows of `array` (one of this store's) as the writer first reads them,
    // once each, however many passes the writer makes. False for an array not of this store.
    bool SetFirstRead(jvirt_barray_ptr array, TImJpegRowsHook hook, void* context);

    // The blocks the store holds memory for (it grows to the largest picture, never shrinks).
    std::size_t Capacity() const { return capacity_; }

private:
    // One array as the library sees it: the handle it is given points at one of these.
    struct TArray {
        JDIMENSION BlocksPerRow = 0;
        JDIMENSION Rows = 0;
        JDIMENSION MaxAccess = 0;
        bool PreZero = false;
        JBLOCKARRAY RowPointers = nullptr; // null until realised
        JDIMENSION FirstUndefinedRow = 0;  // rows from here on were never written
        JDIMENSION HookedRows = 0;         // rows the first-read hook has seen
        TImJpegRowsHook Hook = nullptr;
        void* HookContext = nullptr;
    };
    struct TFree {
        void operator()(void* memory) const { std::free(memory); }
    };

    static jvirt_barray_ptr Request(j_common_ptr info, int pool, boolean pre_zero,
                                    JDIMENSION blocks_per_row, JDIMENSION rows,
                                    JDIMENSION max_access);
    static void Realize(j_common_ptr info);
    static JBLOCKARRAY ReaderAccess(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION start,
                                    JDIMENSION count, boolean writable);
    static JBLOCKARRAY WriterAccess(j_common_ptr info, jvirt_barray_ptr handle, JDIMENSION start,
                                    JDIMENSION count, boolean writable);
    static TImJpegBlockStore& Of(j_common_ptr info);
    TArray* Find(jvirt_barray_ptr handle);
    JBLOCKARRAY Access(j_common_ptr info, TArray& array, JDIMENSION start, JDIMENSION count,
                       bool writable);
    bool Reserve(std::size_t blocks, std::size_t rows);

    // The library's own functions, for the arrays that are not this store's.
    decltype(jpeg_memory_mgr::request_virt_barray) reader_request_ = nullptr;
    decltype(jpeg_memory_mgr::realize_virt_arrays) reader_realize_ = nullptr;
    decltype(jpeg_memory_mgr::access_virt_barray) reader_access_ = nullptr;
    decltype(jpeg_memory_mgr::access_virt_barray) writer_access_ = nullptr;

    std::array<TArray, 2 * MAX_COMPONENTS> arrays_{};
    std::size_t array_count_ = 0;
    bool realised_ = false;
    // Every array's blocks, one after another, and their row pointers; never zeroed as a whole
    // (an array's rows are zeroed as the library first touches them, as its own manager does).
    std::unique_ptr<JCOEF, TFree> blocks_;
    std::unique_ptr<JBLOCKROW[]> row_pointers_;
    std::size_t capacity_ = 0;
    std::size_t row_capacity_ = 0;
};

} // namespace im
