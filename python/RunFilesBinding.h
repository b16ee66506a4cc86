#pragma once

#include <pybind11/pybind11.h>

// frostbloom._frostbloom.run_files: the runner's work for a command line, files and all.
void BindRunFiles(pybind11::module_& module);
