// An output file written in large blocks; see blockfile.h.
#include "blockfile.h"

#include <cerrno>
#include <cstring>
#include <iostream>

namespace writers {

BlockFile::BlockFile(const std::string& name) : name_(name) {
    out_.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out_) {
        failed_ = true;
        std::cerr << "ERROR: could not open " << name << std::endl;
        return;
    }
    block_.reserve(blockSize + 4096);
    errno = 0;
}

BlockFile::~BlockFile() = default;

void BlockFile::drain() {
    if (!failed_ && !block_.empty()) {
        errno = 0;
        out_.write(block_.data(), static_cast<std::streamsize>(block_.size()));
        check();
    }
    block_.clear();
}

void BlockFile::check() {
    if (!failed_ && !out_) fail();
}

// errno still holds the cause of the failed system call; the stream keeps
// no code of its own.
void BlockFile::fail() {
    const int cause = errno != 0 ? errno : EIO;
    failed_ = true;
    std::cerr << "ERROR: could not write " << name_ << ": " << std::strerror(cause) << std::endl;
}

bool BlockFile::finish() {
    if (!out_.is_open()) return false;
    drain();
    if (!failed_) {
        errno = 0;
        out_.flush();
        check();
    }
    if (!failed_) {
        errno = 0;
        out_.close();
        check();
    } else {
        out_.close();
    }
    return !failed_;
}

}  // namespace writers
