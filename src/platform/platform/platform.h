#pragma once
// The whole port: one reference per service of the platform the station runs
// on. A back end (the simulated machine, later a real system) fills it in;
// nothing above the port knows which back end it talks to.
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/device_io.h"
#include "platform/device_setup.h"
#include "platform/files.h"
#include "platform/libraries.h"
#include "platform/named_mutex.h"
#include "platform/processes.h"
#include "platform/services.h"
#include "platform/system_info.h"

namespace vk::platform {

struct Platform {
  Clock& clock;
  DeviceIo& devices;
  DeviceSetup& setup;
  SystemInfo& system;
  Services& services;
  Processes& processes;
  Libraries& libraries;
  Files& files;
  DebugOutput& debug;
  Synchronization& sync;
};

}  // namespace vk::platform
