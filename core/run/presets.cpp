/*
 * Keeps the presets as one static table and turns a row of it into option strings. The strings
 * leave out what equals the default and what the given program does not offer, so one preset can
 * give different lists for different programs.
 */
#include "core/run/presets.h"

#include <cstdio>

namespace trellin {

const std::vector<PresetSettings>& Presets() {
  static const std::vector<PresetSettings> presets = {
      {"classic", false, false, "uniform", 10.0, false, 1},
      {"bayes", true, true, "beta-binomial", 1000.0, true, 4},
  };
  return presets;
}

const PresetSettings* FindPreset(const std::string& name) {
  for (const PresetSettings& p : Presets())
    if (name == p.name) return &p;
  return nullptr;
}

std::vector<std::string> PresetArguments(const ProgramConfig& program, const PresetSettings& p) {
  std::vector<std::string> args;
  if (p.intercept) args.push_back("--intercept");
  if (p.standardize) args.push_back("--standardize");
  // The prior is a char pointer, so it is made a string to compare its text and not its address.
  if (std::string(p.modelPrior) != "uniform") {
    args.push_back("--model-prior");
    args.push_back(p.modelPrior);
  }
  // The window was measured with the passes and the starts.
  if (program.offers.windowPasses) {
    if (p.window != 10.0) {
      char window[32];
      // %g writes 1000.0 as "1000", without trailing zeros.
      snprintf(window, sizeof window, "%g", p.window);
      args.push_back("--window");
      args.push_back(window);
    }
    if (p.swapPass) args.push_back("--swap-pass");
  }
  if (program.offers.runList && p.starts != 1) {
    args.push_back("--starts");
    args.push_back(std::to_string(p.starts));
  }
  return args;
}

std::string PresetsAccepted() {
  std::string accepted;
  for (const PresetSettings& p : Presets())
    accepted += (accepted.empty() ? "" : ", ") + std::string(p.name);
  return "accepted values are " + accepted;
}

}  // namespace trellin
