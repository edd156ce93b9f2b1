// The SCPI error queue drained as a client reads it: each entry as
// SYSTem:ERRor? answers ("-113,\"Undefined header\""), oldest first.
#pragma once

#include <string>
#include <vector>

#include "scpi/scpi_format.h"
#include "scpi/scpi_status.h"

// Every error waiting in status, which is left with none.
inline std::vector<std::string> DrainErrors(ScpiStatus& status) {
  std::vector<std::string> errors;
  while (status.ErrorCount() > 0) {
    std::string text;
    AppendError(text, status.PopError());
    errors.push_back(text);
  }
  return errors;
}
