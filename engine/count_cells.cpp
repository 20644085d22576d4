// Count tables whose untouched cells cost no memory.
#include "count_cells.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

// From here on a table is mapped (1 MiB): below it, its pages would all be
// touched soon anyway and the heap serves it faster.
constexpr size_t mappedFrom = size_t{1} << 17;

}  // namespace

CountCells::~CountCells() { release(); }

void CountCells::release() {
#if defined(__unix__)
    if (mapped_) munmap(cells_, size_ * sizeof(int64_t));
    else
#endif
        std::free(cells_);
    // Back to the empty state only after munmap has used size_; a later release then finds a null
    // pointer with mapped_ false, and free does nothing.
    cells_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

void CountCells::reset(size_t cells) {
    // Released before the new table is requested, so the two are never held together; if the
    // allocation throws, the object is left empty and can still be destroyed.
    release();
    if (cells == 0) return;
#if defined(__unix__)
    if (cells >= mappedFrom) {
        void* memory = mmap(nullptr, cells * sizeof(int64_t), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        cells_ = static_cast<int64_t*>(memory);
        size_ = cells;
        mapped_ = true;
        return;
    }
#endif
    cells_ = static_cast<int64_t*>(std::calloc(cells, sizeof(int64_t)));
    if (!cells_) throw std::bad_alloc();
    size_ = cells;
}

void CountCells::addInto(std::vector<int64_t>& total) const {
#if defined(__unix__)
    if (mapped_) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t bytes = size_ * sizeof(int64_t), pages = (bytes + page - 1) / page;
        std::vector<unsigned char> resident(pages);
        // When mincore fails, control falls through to the plain loop at the end, which also
        // serves tables from the heap.
        if (mincore(cells_, bytes, resident.data()) == 0) {
            const size_t perPage = page / sizeof(int64_t);
            for (size_t p = 0; p < pages; ++p) {
                if (!(resident[p] & 1)) continue;  // never written: all zero
                // The last page may be partly used: with 4096-byte pages, 131074 cells fill 256
                // pages of 512 and put 2 in page 256, so end stops at size_.
                const size_t end = std::min(size_, (p + 1) * perPage);
                for (size_t k = p * perPage; k < end; ++k) total[k] += cells_[k];
            }
            return;
        }
    }
#endif
    for (size_t k = 0; k < size_; ++k) total[k] += cells_[k];
}
