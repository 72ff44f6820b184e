// The presets: named sets of options that a run starts from (--preset
// NAME on the command line, Options::Preset in the library), before the
// options given explicitly, which override them.
//
//   classic  the defaults
//   bayes    --intercept --standardize --model-prior beta-binomial, and
//            where the program offers them --window 1000 --swap-pass
//            --starts 4 (the settings that calibrated best at under 5x the
//            cost of one search, bench/calibration; docs/calibration.md)
#ifndef TRELLIN_CORE_RUN_PRESETS_H
#define TRELLIN_CORE_RUN_PRESETS_H

#include <string>
#include <vector>

#include "core/run/programs.h"

namespace trellin {

struct PresetSettings {
  const char* name;
  bool intercept;
  bool standardize;
  const char* modelPrior;
  double window;  // with the window's passes (10: the default)
  bool swapPass;  // where the program offers the window's passes
  int starts;     // where the program offers a run list
};

const std::vector<PresetSettings>& Presets();
// The preset of that name, or null.
const PresetSettings* FindPreset(const std::string& name);
// The preset as the program's options, in the order of the help.
std::vector<std::string> PresetArguments(const ProgramConfig& program, const PresetSettings& p);
// "accepted values are classic, bayes".
std::string PresetsAccepted();

}  // namespace trellin

#endif
