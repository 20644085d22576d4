// tesk-scan's table modes of the embedding: the delay and dimension curves,
// the suggested pair, and D2 and K2 per m; and the pair that -m auto and
// -t auto take.
#ifndef TESK_SCAN_EMBEDDING_TABLES_H
#define TESK_SCAN_EMBEDDING_TABLES_H

#include <string>
#include <vector>

#include "embedding.h"
#include "scan_options.h"
#include "table_writer.h"
#include "tesk.h"

namespace scan {

// The columns of a mode's table.
std::vector<std::string> embeddingColumns(EmbeddingTable mode);

// The rows of one input file: p holds its series (x, ncols), norm, threads.
void addEmbeddingRows(const ScanSettings& s, const std::string& file, const recurrence::Parameters& p,
                      ResultsTable& table);

// The settings of the embedding estimates from the command line.
embedding::EmbeddingSettings embeddingSettings(const ScanSettings& s, tesk::norm norm);

// -m auto and -t auto: the delays to run (the suggestion, or the -t list) and,
// per delay, the dimension (the suggestion at that delay, or the -m list).
struct AutoEmbedding {
    std::vector<int> t;
    std::vector<std::vector<int>> m;  // m[k] for t[k]
    std::string said;                 // one line for standard error: what was chosen and by which rule
};
AutoEmbedding autoEmbedding(const ScanSettings& s, const std::string& file, const recurrence::Parameters& p);

}  // namespace scan

#endif
