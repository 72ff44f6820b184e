// The programs' configurations and the presets as Options values.
#include "trellin/trellin.h"
// After the public header: the core's Program() would hide its enum.
#include "api/internal.h"
#include "core/run/presets.h"
#include "core/run/programs.h"
#include "core/run/resolve.h"

namespace trellin {

// Turns the public program and preset values into the core's configurations and into ready
// Options. ConfigOf checks a program value and translates it by position, so its array must follow
// the order of the public enum; the functions that take a program go through it. For gives a
// program's own defaults, and Preset lays a preset over them. An unknown program or preset is an
// error, not a fallback to a default.
const ProgramConfig& ConfigOf(ProgramChoice choice) {
  const ProgramId ids[] = {ProgramId::kTrellin, ProgramId::kTrellinUnbounded, ProgramId::kTrellinIx,
                           ProgramId::kTrellinIxUnbounded};
  const int i = static_cast<int>(choice);
  if (i < 0 || i > 3) throw Error(ErrorKind::kUsage, "trellin: no such program", 2);
  return Program(ids[i]);
}

const char* Version() { return TRELLIN_VERSION; }

const char* ProgramName(ProgramChoice program) { return ConfigOf(program).name; }

Options Options::For(ProgramChoice program) {
  const ProgramConfig& config = ConfigOf(program);
  Options o;
  o.program = program;
  o.iterations = config.iterations;
  o.replicates = config.replicates;
  return o;
}

Options Options::Preset(const std::string& name, ProgramChoice program) {
  const ProgramConfig& config = ConfigOf(program);
  const PresetSettings* preset = FindPreset(name);
  if (preset == nullptr) throw Refused(config, "--preset", name, PresetsAccepted());
  // Starting from For keeps the program's own iterations and replicates, which the preset does not
  // change.
  Options o = For(program);
  o.preset = preset->name;
  o.intercept = preset->intercept;
  o.standardize = preset->standardize;
  o.modelPrior = preset->modelPrior;
  // The bayes preset's window was measured with its passes and starts.
  if (config.offers.windowPasses) {
    o.window = preset->window;
    o.swapPass = preset->swapPass;
  }
  // Left at the default without a run list, since SettingsOf refuses more than one start there.
  if (config.offers.runList) o.starts = preset->starts;
  return o;
}

std::vector<std::string> Options::PresetNames() {
  std::vector<std::string> names;
  for (const PresetSettings& p : Presets()) names.push_back(p.name);
  return names;
}

std::string Options::PresetExpansion(const std::string& name, ProgramChoice program) {
  const ProgramConfig& config = ConfigOf(program);
  const PresetSettings* preset = FindPreset(name);
  if (preset == nullptr) throw Refused(config, "--preset", name, PresetsAccepted());
  std::string text;
  // Joined with plain spaces, without the quoting that SettingsOf applies when it records the same
  // arguments.
  for (const std::string& arg : PresetArguments(config, *preset))
    text += (text.empty() ? "" : " ") + arg;
  return text;
}

std::vector<std::string> Pips::columns() const {
  std::vector<std::string> names = {"variable", "name", "pip"};
  // The extra columns follow the three fixed ones in their stored order.
  for (const auto& column : extra) names.push_back(column.first);
  return names;
}

}  // namespace trellin
