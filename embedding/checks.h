// What every estimate of the embedding folder asks of its input, and the
// threads it works on. Internal to the folder.
#ifndef TESK_EMBEDDING_CHECKS_H
#define TESK_EMBEDDING_CHECKS_H

#include <cstdint>
#include <functional>
#include <vector>

#include "embedding.h"

namespace embedding {
namespace detail {

// Refuses ncols < 1, a length that is not a whole number of rows, fewer than
// `fewest` data points, and a value that is not finite (naming its row and column).
void checkSeries(const std::vector<float>& x, int ncols, int64_t fewest);
void checkSettings(const EmbeddingSettings& s);

// Worker threads for settings.threads (0: every core), never more than tasks.
int threadsFor(int wanted, int64_t tasks);

// task(k) for k = 0 .. tasks-1, handed out one at a time to `threads`
// threads; the first exception stops the others and is rethrown. progress
// (may be empty) hears the tasks done, from the calling thread.
void forTasks(int64_t tasks, int threads, const std::function<void(int64_t)>& task,
              const recurrence::Progress& progress = {});

// Population standard deviation of all values, in double.
double spread(const std::vector<float>& x);

}  // namespace detail
}  // namespace embedding

#endif
