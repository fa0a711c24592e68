// A removed result card as the undo history keeps it.
#pragma once

#include <optional>
#include <string>

#include "app/controller/GenerationTypes.h"
#include "ui/shell/RowTypes.h"

namespace nimbral {

struct RemovedResultEntry {
  int index = 0;
  ui::ResultData row;
  std::optional<ResultRecord> record;
  std::string path;
};

}  // namespace nimbral
