// What other source files of the compiled module share with the one that
// defines tesk.Result.
#ifndef TESK_PYTHON_RESULT_H
#define TESK_PYTHON_RESULT_H

#include <pybind11/pybind11.h>

#include "tesk.h"

// A tesk.Result of a run that the library made without an object (a finished
// partial sweep, say): the settings of p, the measures of run at l_min and
// v_min; no estimators and no points. Call with the interpreter lock held.
pybind11::object resultOfAnalysis(const recurrence::Parameters& p, recurrence::Result run, long l_min, long v_min);

#endif
