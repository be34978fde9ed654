// The number of the NumberedError a call raises, or 0 when it raises none.
#pragma once

#include "platform/numbered_error.h"

namespace vortella {

template <typename Call>
int RaisedError(Call&& call) {
  try {
    call();
  } catch (const NumberedError& error) {
    return error.number;
  }
  return 0;
}

}  // namespace vortella
