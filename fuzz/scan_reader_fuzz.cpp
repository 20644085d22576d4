// Fuzz target for tesk-scan's table reader: header detection, delimiters and
// column picks.
//
// Input: byte 0 picks the delimiter (detected or given) and the header rule,
// byte 1 the columns asked for; the rest is the file text. The reader either
// returns a consistent table or refuses with one line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch.h"
#include "table_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    scan::ReadRequest request;
    request.delimiter = static_cast<scan::Delimiter>(data[0] % 5);
    request.header = static_cast<scan::HeaderMode>((data[0] / 5) % 3);
    static const char* const picks[] = {"1", "2", "1,2", "3,1", "x", "y,1", "0", "99999999999999999999"};
    if (data[1] & 0x80) {
        for (int k = 0; k < 3; ++k)
            if (data[1] & (1 << k)) request.columns.push_back(picks[(data[1] >> (3 + k)) % 8]);
    }
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    try {
        scan::Table table = scan::readTable("fuzz.txt", text, request);
        if (table.ncols < 1 || table.values.size() % static_cast<size_t>(table.ncols) != 0)
            fuzzing::fault("a table whose values do not fill its columns");
        if (!request.columns.empty() && static_cast<size_t>(table.ncols) != request.columns.size())
            fuzzing::fault("a table with other columns than those asked for");
        for (float v : table.values)
            if (!std::isfinite(v)) fuzzing::fault("a value that is not finite");
    } catch (const scan::InputError& refused) {
        const std::string message = refused.what();
        if (message.empty() || message.find('\n') != std::string::npos || message.find('\r') != std::string::npos)
            fuzzing::fault("a refusal that is not one line");
    }
    return 0;
}
