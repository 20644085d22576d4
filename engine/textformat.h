// Number formatting that never depends on the host's locale: the library may be
// linked into a program that has set a numeric locale of its own.
#ifndef TESK_TEXTFORMAT_H
#define TESK_TEXTFORMAT_H

#include <charconv>
#include <cstdint>
#include <string>

namespace textformat {

// The C conversion %.<digits>g of a value (a float widened to double gives the
// same text as the stream output of the float).
inline void appendGeneral(std::string& out, double v, int digits = 6) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    out.append(buf, r.ptr);
}

inline std::string general(double v, int digits = 6) {
    std::string s;
    appendGeneral(s, v, digits);
    return s;
}

// The shortest text that reads back to the same value (of its own type).
template <class T>
std::string shortest(T v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// The C conversion %<width>.<precision>f.
inline void appendFixed(std::string& out, double v, int precision, int width = 0) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
    int len = static_cast<int>(r.ptr - buf);
    if (len < width) out.append(static_cast<size_t>(width - len), ' ');
    out.append(buf, r.ptr);
}

inline std::string fixed(double v, int precision, int width = 0) {
    std::string s;
    appendFixed(s, v, precision, width);
    return s;
}

inline void appendInteger(std::string& out, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

inline std::string integer(long long v) {
    std::string s;
    appendInteger(s, v);
    return s;
}

}  // namespace textformat

#endif
