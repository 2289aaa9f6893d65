#pragma once
// The faults armed on one disk and how often each has matched. Each fault
// counts every request it matches; the first one whose window is open
// (past `after`, fewer than `times` applied) answers the request.
#include <mutex>
#include <optional>
#include <vector>

#include "sim/fault.h"

namespace vk::sim {

class FaultPlan {
 public:
  explicit FaultPlan(std::vector<Fault> faults = {});
  void Add(Fault fault);
  // The fault that answers this request, if any. `opcode` is -1 for requests
  // without one.
  std::optional<Fault> Take(RequestKind kind, int opcode);
  // The Garble fault that spoils this reply, if any. `route` is Miniport or
  // PassThrough: the request that carries the reply.
  std::optional<Fault> TakeGarble(Garble garble, RequestKind route);

 private:
  struct Armed {
    Fault fault;
    std::uint32_t seen = 0;
    std::uint32_t applied = 0;
  };
  // Counts the match and tells whether the fault answers it.
  static bool Applies(Armed& armed, bool answered);

  std::mutex mutex_;
  std::vector<Armed> armed_;
};

// Whether the fault's effect means anything for that kind of request: a SCSI
// status only for pass-through, an NVMe status only for miniport requests; a
// garble never answers a request (TakeGarble finds it).
bool EffectFits(FaultEffect effect, RequestKind kind);

}  // namespace vk::sim
