// An output file written in large blocks, for the writers of this directory.
//
// Text is appended to an in-memory block and handed to the file stream a
// megabyte at a time, so a writer makes no stream call per number. The first
// failing open, write, flush or close prints the writer's one ERROR line;
// later writes are skipped and finish() returns false.
#ifndef TESK_BLOCKFILE_H
#define TESK_BLOCKFILE_H

#include <cstddef>
#include <fstream>
#include <iostream>
#include <string>

namespace writers {

class BlockFile {
public:
    static constexpr std::size_t blockSize = std::size_t(1) << 20;

    // Opens (creates or truncates) the file; on failure prints
    // "ERROR: could not open <name>" and leaves the object failed.
    explicit BlockFile(const std::string& name);
    ~BlockFile();

    bool failed() const { return failed_; }

    // The pending block: append to it, then call spill().
    std::string& block() { return block_; }
    // Writes the pending block once it holds a full block size or more.
    void spill() {
        if (block_.size() >= blockSize) drain();
    }
    // Writes whatever is pending, so that direct stream writes follow it.
    void drain();
    // The stream itself, for writers that put binary values one by one.
    std::ofstream& stream() { return out_; }
    // Notes a failure of a direct stream write, if there was one.
    void check();

    // Writes the rest and closes; true when every byte reached the file.
    bool finish();

private:
    void fail();

    std::string name_;
    std::ofstream out_;
    std::string block_;
    bool failed_ = false;
};

// Console text goes out in large pieces too: writes the pending text once it
// reaches the block size, or at once with all set (then flushes).
inline void spillToStdout(std::string& text, bool all = false) {
    if (all || text.size() >= BlockFile::blockSize) {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
        if (all) std::cout.flush();
    }
}

}  // namespace writers

#endif
