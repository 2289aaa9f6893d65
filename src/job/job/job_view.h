#pragma once
// What a job shows: its row's status text and gauge, and the identity it read
// back. Called on the user-interface thread only (the job waits for it).
#include <string>

namespace vk::job {

enum class ProgressColour { Blue, Red };

class JobView {
 public:
  virtual ~JobView() = default;
  // The row's "Status" cell becomes `message`; its gauge takes `percent` and
  // `colour`.
  virtual void ShowProgress(int row, int percent, const std::string& message, ProgressColour colour) = 0;
  // The row's "Model Name", "Serial Number" and "FW Rev." cells.
  virtual void ShowIdentity(int row, const std::string& modelName, const std::string& serialNumber,
                            const std::string& fwRevision) = 0;
};

}  // namespace vk::job
