// One worker's counts by line length or recurrence time: Nemb + 2 cells, of
// which a sweep touches few, since nearly all lines and times are short. A
// large table is mapped from the system's zero pages, which become memory only
// where a count lands, so each thread holds a few pages instead of Nemb cells
// per table (at 10^7 vectors on 15 threads, four full tables per thread were
// most of the sweep's memory). The cells read and add as a plain array.
#ifndef TESK_COUNT_CELLS_H
#define TESK_COUNT_CELLS_H

#include <cstddef>
#include <cstdint>
#include <vector>

class CountCells {
public:
    CountCells() = default;
    ~CountCells();
    CountCells(const CountCells&) = delete;
    CountCells& operator=(const CountCells&) = delete;

    // cells cells, all 0; the earlier ones are given back.
    void reset(size_t cells);

    int64_t* data() { return cells_; }
    const int64_t* data() const { return cells_; }
    size_t size() const { return size_; }
    int64_t& operator[](size_t k) { return cells_[k]; }
    int64_t operator[](size_t k) const { return cells_[k]; }

    // Adds every cell into total[k] (as large or larger). Pages of a mapped
    // table that no count reached are skipped without being read.
    void addInto(std::vector<int64_t>& total) const;

private:
    void release();

    int64_t* cells_ = nullptr;
    size_t size_ = 0;
    bool mapped_ = false;
};

#endif
