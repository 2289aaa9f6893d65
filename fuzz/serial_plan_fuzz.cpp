// The serial-number plan across runs, restarts and the operator's edits of
// the plan: every number handed out has the mask's length and fixed
// characters, the file holds the Begin in use after every number, a restart
// goes on where the station stopped, and no number is handed out twice until
// the counter wraps.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "console/edit_keys.h"
#include "console/main_form.h"
#include "console/serial_mask.h"
#include "console/settings_keys.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "memory_files.h"

namespace vk::fuzz {
namespace {

namespace keys = console::keys;

constexpr char kFolder[] = "/station/";
constexpr int kMaxSteps = 48;
const char* const kLineEnds[] = {"\r\n", "\n", "\r\r\n"};

std::string SettingsText(FuzzInput& in) {
  std::string text;
  const auto line = [&](std::string_view content) { text.append(content).append(kLineEnds[in.Choice(3)]); };
  line("[SYSTEM]");
  line(std::string("SN16=") + (in.Bit() ? "1" : "0"));
  line("[MP2]");
  line("SerialIndex=" + std::to_string(static_cast<int>(in.Choice(20)) - 2));
  line("MskSN=" + in.ShortText());
  line("BegSN=" + in.ShortText());
  line("EndSN=" + in.ShortText());
  return text;
}

std::unique_ptr<console::MainForm> Start(MemoryFiles& files) {
  console::MainFormPorts ports;
  ports.files = &files;
  ports.programFolder = kFolder;
  auto form = std::make_unique<console::MainForm>(std::move(ports));
  form->LoadSettings();
  return form;
}

std::string StoredBegin(console::MainForm& form) { return form.File().ReadString(keys::kMp2, keys::kBegSN, "\x01"); }

// The counting positions' digits, in order: they compare as the counter does.
std::string Counter(std::string_view serial, std::string_view mask) {
  std::string digits;
  for (std::size_t p = 0; p < serial.size() && p < mask.size(); ++p) {
    if (mask[p] == '#') digits.push_back(serial[p]);
  }
  return digits;
}

void CheckWellFormed(std::string_view serial, std::string_view mask, bool hex) {
  Check(!serial.empty() && serial.size() <= console::kMaxSerialLength, "a serial number of a bad length",
        serial);
  Check(serial.size() == mask.size(), "a serial number not as long as the mask", serial);
  for (std::size_t p = 0; p < mask.size(); ++p) {
    if (mask[p] == '#') {
      Check(console::IsCounterDigit(serial[p], hex), "a counting position without a digit", serial);
    } else {
      Check(serial[p] == mask[p], "a fixed character not the mask's", serial);
    }
  }
}

// The operator types into an edit: the key filter decides, backspace takes
// the last character, the edit's limit stops the rest.
void Type(console::EditControl& edit, std::string_view keysTyped,
          const std::function<std::optional<char>(char)>& filter) {
  for (const char key : keysTyped) {
    const auto passed = filter(key);
    if (!passed) continue;
    if (*passed == console::kKeyBackspace) {
      if (!edit.text.empty()) edit.text.pop_back();
    } else if (edit.maxLength == 0 || edit.text.size() < static_cast<std::size_t>(edit.maxLength)) {
      edit.text.push_back(*passed);
    }
  }
}

}  // namespace
}  // namespace vk::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vk::fuzz;
  FuzzInput in(data, size);
  MemoryFiles files;
  const bool withFile = in.Bit();
  const std::string text = SettingsText(in);
  if (withFile) files.files[std::string(kFolder) + keys::kSettingsFileName] = text;

  auto form = Start(files);
  const bool hex = form->Settings().SN16 != 0;
  // Numbers handed out since the plan last changed or the counter wrapped.
  std::set<std::string> handedOut;
  // The file holds the plan in use (the station saved it last).
  bool saved = false;

  for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
    switch (in.Choice(5)) {
      case 0: {  // a run
        const int drives = 1 + static_cast<int>(in.Choice(16));
        for (int slot = 0; slot < drives; ++slot) {
          const std::string begin = form->EDT_SerialBeg2.text;
          const std::string mask = form->EDT_SerialMask2.text;
          const auto job = form->AssignJobSerial(slot);
          if (!job) {
            Check(form->EDT_SerialBeg2.text == begin, "a refused number moved the plan", begin);
            continue;
          }
          Check(job->serial == begin && !job->keep, "the number handed out is not Begin", job->serial);
          CheckWellFormed(job->serial, mask, hex);
          Check(job->planSaved, "the plan could not be saved");
          Check(StoredBegin(*form) == form->EDT_SerialBeg2.text, "the file does not hold the Begin in use",
                form->EDT_SerialBeg2.text);
          Check(handedOut.insert(job->serial).second, "a number handed out twice before a wrap", job->serial);
          if (Counter(form->EDT_SerialBeg2.text, mask) <= Counter(job->serial, mask)) handedOut.clear();
          saved = true;
        }
        break;
      }
      case 1: {  // the station restarts
        const std::string inUse = form->EDT_SerialBeg2.text;
        const std::string mask = form->EDT_SerialMask2.text;
        form = Start(files);
        if (saved) {
          Check(form->EDT_SerialBeg2.text == inUse, "a restart does not go on with the Begin in use",
                inUse + " -> " + form->EDT_SerialBeg2.text);
          Check(form->EDT_SerialMask2.text == mask, "a restart changed the mask", mask);
        }
        break;
      }
      case 2:  // another length: the mask rule runs, nothing but the length is saved
        (void)form->SelectSerialLength(static_cast<int>(in.Choice(17)));
        handedOut.clear();
        saved = false;
        break;
      case 3: {  // a new mask, typed and left
        const std::string typed = in.ShortText();
        form->EditChanged(form->EDT_SerialMask2, typed);
        form->EDT_SerialMask2Exit();
        handedOut.clear();
        saved = true;
        break;
      }
      case 4: {  // Begin typed (after clearing it, or appended to) and left
        if (in.Bit()) form->EDT_SerialBeg2.text.clear();
        Type(form->EDT_SerialBeg2, in.ShortText(),
             [&](char key) { return form->EDT_SerialBeg2KeyPress(form->EDT_SerialBeg2, key); });
        form->EDT_SerialBeg2Exit(form->EDT_SerialBeg2);
        handedOut.clear();
        saved = true;
        break;
      }
    }
  }
  return 0;
}
