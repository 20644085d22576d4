// Count tables whose untouched cells cost no memory.
#include "count_cells.h"

#include <cstdlib>
#include <new>

#if defined(__unix__)
#include <sys/mman.h>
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
    cells_ = nullptr;
    size_ = 0;
    mapped_ = false;
}

void CountCells::reset(size_t cells) {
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
