#include "core/run/presets.h"

namespace trellin {

const std::vector<PresetSettings>& Presets() {
  static const std::vector<PresetSettings> presets = {
      {"classic", false, false, "uniform", false, 1},
      {"bayes", true, true, "beta-binomial", true, 4},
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
  if (std::string(p.modelPrior) != "uniform") {
    args.push_back("--model-prior");
    args.push_back(p.modelPrior);
  }
  if (program.offers.windowPasses && p.swapPass) args.push_back("--swap-pass");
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
