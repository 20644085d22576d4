// What other source files of the compiled module share with the one that
// defines tesk.Result.
#ifndef TESK_PYTHON_RESULT_H
#define TESK_PYTHON_RESULT_H

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

#include "tesk.h"

// A tesk.Result of a run that the library made without an object (a finished
// partial sweep, say): the settings of p (whose series need not be there), N
// data points, the measures of run at l_min and v_min; no estimators and no
// points. Call with the interpreter lock held.
pybind11::object resultOfAnalysis(const recurrence::Parameters& p, int64_t N, recurrence::Result run, long l_min,
                                  long v_min);

// The library's parameters of a call's series and settings, checked and
// converted as every analysis of the module takes them (ValueError and
// TypeError for what it refuses). Call with the interpreter lock held.
recurrence::Parameters parametersOfCall(pybind11::object x, pybind11::object y, int m, int t, int64_t w,
                                        const std::string& norm, pybind11::object kind, int threads);

#endif
